#pragma once
// The game's area in the window: paints the game's surface at the window's zoom
// (each surface pixel a block of zoom x zoom pixels, crisp), the replay's
// marker and the ghost over it, and tells the window of the mouse's presses,
// moves and releases as the surface pixels drawn under the pointer.
#include "game_view.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <functional>
#include <optional>
#include <QWidget>

class Surface;

class CourseView final : public QWidget {
    Q_OBJECT
public:
    // surface: what is painted (it outlives the view).
    CourseView(const Surface& surface, QWidget* parent);

    // The zoom (1 or more) the surface is painted at. The view's size and the
    // side panel follow the window's zoom (GameWindow::applyZoom).
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // Repaints the view over a rectangle of surface pixels.
    void updateSurface(const QRect& surfaceRect);

    // Where the replay's marker and the ghost are painted now, in surface
    // pixels (empty: not shown).
    QRect replayMarkerRect() const { return markerRect_[0]; }
    QRect ghostMarkerRect() const { return markerRect_[1]; }
    // Repaints where the markers were and now are. The ghost of the own best
    // run is a cyan ring, the rival's an orange diamond: apart in shape and in
    // a colour pair that the common colour blindnesses still tell apart.
    void updateMarkers(const std::optional<QPointF>& replay, const std::optional<QPointF>& ghost, bool ghostIsRival);
    // The colour of the own ghost's or the rival's marker.
    static QColor ghostColour(bool rival);
    // Where the failure mark (a ring and its one word) is painted now (empty: not shown).
    QRect failureMarkRect() const { return failureRect_; }
    // Repaints the failure mark where it was and now is.
    void updateFailureMark(const std::optional<GameView::FailureMark>& mark);

    // The pointer moved, at the surface pixel drawn under it. Called directly,
    // not through a signal: moves come by the hundred a second.
    std::function<void(QPoint pixel)> onMove;

    // A pointer move as the window received it (its position in the window),
    // taken here without Qt looking for the widget under the pointer and
    // mapping the position to it: when Qt would give it to this view and to
    // nothing else, that is while the pointer is over the view (Qt's last
    // mouse event went here, or it entered here, and has not left; and the
    // position is inside it) and no other widget takes the pointer (a popup,
    // a grab). True when taken; any other move is left to Qt, which also tells
    // the widgets it leaves and enters.
    bool takeWindowMove(const QMouseEvent& event);

signals:
    // A button pressed, a button let go, at the surface pixel drawn under the
    // pointer.
    void pressed(Qt::MouseButton button, QPoint pixel);
    void released(Qt::MouseButton button, QPoint pixel);
    // A frame has been painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // A rectangle of surface pixels as view pixels.
    QRect zoomed(const QRect& surfaceRect) const;

    const Surface& surface_;
    QRect markerRect_[2];
    bool ghostIsRival_ = false;
    std::optional<GameView::FailureMark> failure_;
    QRect failureRect_;
    int zoom_ = 1;
    bool underPointer_ = false; // Qt's last mouse event or Enter came here, and no Leave since
};
