#pragma once
// The game's area in the window: paints the game's surface at the window's zoom
// (each surface pixel a block of zoom x zoom pixels, crisp), the replay's
// marker and the ghost over it, and tells the window of the mouse's presses,
// moves and releases as the surface pixels drawn under the pointer.
#include "game_view.h"

#include <QPointF>
#include <QRect>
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
    // Repaints where the markers were and now are.
    void updateMarkers(const std::optional<QPointF>& replay, const std::optional<QPointF>& ghost);
    // Where the failure mark (a ring and its one word) is painted now (empty: not shown).
    QRect failureMarkRect() const { return failureRect_; }
    // Repaints the failure mark where it was and now is.
    void updateFailureMark(const std::optional<GameView::FailureMark>& mark);

signals:
    // A button pressed, the pointer moved, a button let go, at the surface
    // pixel drawn under the pointer.
    void pressed(Qt::MouseButton button, QPoint pixel);
    void moved(QPoint pixel);
    void released(Qt::MouseButton button, QPoint pixel);
    // A frame has been painted.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A rectangle of surface pixels as view pixels.
    QRect zoomed(const QRect& surfaceRect) const;

    const Surface& surface_;
    QRect markerRect_[2];
    std::optional<GameView::FailureMark> failure_;
    QRect failureRect_;
    int zoom_ = 1;
};
