// The least a Qt window can do with pointer moves: a 480 × 360 area that keeps
// the last position of each move, with the game's event loop (Qt's own, not
// GLib's). tools/perf/perf.py puts it under the same pointer load as the game,
// so the game's figure can be read against what the toolkit alone costs.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {
class Area : public QWidget {
public:
    Area() { setFixedSize(480, 360); }
    QPointF last;

protected:
    void mouseMoveEvent(QMouseEvent* event) override { last = event->position(); }
};
} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    Area area;
    area.setWindowTitle(QStringLiteral("Zorvak bare window"));
    area.show();
    return app.exec();
}
