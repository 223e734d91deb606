// The least a Qt window can do with pointer moves: an area the size of the
// game's (618 × 360) that keeps the position of every move, with or without a
// button held (mouse tracking, as the game's course area), on the game's event
// loop (Qt's own, not GLib's). tools/perf/beside_bare.py puts it beside the game
// under the same pointer moves, idle, and from exec to its first frame, so the
// game's figures can be read against what the toolkit alone costs.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace {
class Area : public QWidget {
public:
    Area()
    {
        setFixedSize(618, 360);
        setMouseTracking(true);
    }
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
