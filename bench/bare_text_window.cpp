// The bare window (bare_window.cpp) with the text the game's first frame
// draws: a menu bar with the game's six captions and the side panel's two
// captions and its clock, in a Japanese font at the game's sizes. Beside the
// bare window it shows what the toolkit alone costs to put that text on screen
// the first time; tools/perf/beside_bare.py times the game's start-up against
// both.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

namespace {
const QStringList Families = {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};

class Area : public QWidget {
public:
    Area()
    {
        setFixedSize(618, 360);
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

// Bold at a size in pixels, as the panel's texts are.
void addLabel(QWidget* parent, const QString& text, QRect geometry, int pixels, QColor colour)
{
    QFont font;
    font.setFamilies(Families);
    font.setPixelSize(pixels);
    font.setBold(true);
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    // The menus in the same font, at the desktop's size.
    QFont menus = QApplication::font();
    menus.setFamilies(Families);
    QApplication::setFont(menus, "QMenuBar");
    QApplication::setFont(menus, "QMenu");

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zorvak bare window"));
    auto* area = new Area;
    window.setCentralWidget(area);
    for (const char* caption : {"ファイル(&F)", "設定(&S)", "色を見る(&C) F2", "表示(&V)", "記録(&R)", "ヘルプ(&H)"})
        window.menuBar()->addMenu(QString::fromUtf8(caption));
    addLabel(area, QStringLiteral("0.00"), QRect(488, 8, 129, 73), 64, Qt::yellow);
    addLabel(area, QStringLiteral("制限時間"), QRect(488, 192, 105, 25), 24, Qt::white);
    addLabel(area, QStringLiteral("最高記録"), QRect(488, 256, 105, 25), 24, Qt::white);
    window.show();
    return app.exec();
}
