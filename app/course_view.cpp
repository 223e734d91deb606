#include "course_view.h"

#include "look.h"
#include "pointer.h"
#include "surface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

namespace {

// The markers: a ring of this radius around the pixel the run tests; the
// rival's diamond reaches this far from it along x and y.
constexpr int MarkerRadius = 6;
constexpr int DiamondReach = 8;

QRect markerRect(const std::optional<QPointF>& at, bool diamond = false)
{
    if (!at)
        return QRect();
    const QPoint c(qRound(at->x()), qRound(at->y()));
    // The shape with its dark rim (2 px beyond the line's middle) and a pixel to spare.
    const int reach = (diamond ? DiamondReach : MarkerRadius) + 3;
    return QRect(c - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
}

enum class Marker { Replay, Ghost, Rival };

// The replay's marker: a white ring with a black rim and a red centre. The own
// ghost: a cyan ring with a faint dark rim; the rival's:
// an orange diamond likewise. All are painted over the course, never into the
// surface the run reads.
void paintMarker(QPainter& painter, const QRect& r, Marker kind)
{
    if (r.isNull())
        return;
    const QPointF c = QRectF(r).center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
    case Marker::Ghost:
        painter.setPen(QPen(QColor(0, 0, 0, 120), 4));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(QPen(CourseView::ghostColour(false), 2));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        break;
    case Marker::Rival: {
        const QPointF diamond[4] = {c + QPointF(0, -DiamondReach), c + QPointF(DiamondReach, 0),
                                    c + QPointF(0, DiamondReach), c + QPointF(-DiamondReach, 0)};
        painter.setPen(QPen(QColor(0, 0, 0, 150), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPolygon(diamond, 4);
        painter.setPen(QPen(CourseView::ghostColour(true), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawPolygon(diamond, 4);
        break;
    }
    case Marker::Replay:
        painter.setPen(QPen(Qt::black, 4));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(c, MarkerRadius, MarkerRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawEllipse(c, 2, 2);
        break;
    }
    painter.restore();
}

// The failure mark: a red ring with a dark rim around where the run ended, its
// reason in one word beside it, white on a dark outline so it reads on any
// course. Left of the ring when the right side would leave the course.
constexpr int FailureRadius = 7;
constexpr int FailureTextGap = 4;

struct FailureLayout {
    QPointF centre;
    QPointF textAt; // the baseline's start
    QRect bounds;
};

FailureLayout failureLayout(const GameView::FailureMark& mark)
{
    FailureLayout l;
    l.centre = QPointF(Surface::pix(mark.x), Surface::pix(mark.y));
    const QFontMetrics metrics(failureMarkFont());
    const QString word = outcomeWord(mark.why);
    const int width = metrics.horizontalAdvance(word);
    const bool left = l.centre.x() + FailureRadius + FailureTextGap + width > CourseWidth - 2;
    const double x = left ? l.centre.x() - FailureRadius - FailureTextGap - width
                          : l.centre.x() + FailureRadius + FailureTextGap;
    l.textAt = QPointF(x, l.centre.y() + (metrics.ascent() - metrics.descent()) / 2.0);
    const QRect ring(QPoint(int(l.centre.x()) - FailureRadius - 3, int(l.centre.y()) - FailureRadius - 3),
                     QSize(2 * FailureRadius + 7, 2 * FailureRadius + 7));
    const QRect text = QRect(QPoint(int(x) - 3, int(l.textAt.y()) - metrics.ascent() - 3),
                             QSize(width + 7, metrics.height() + 6));
    l.bounds = ring.united(text);
    return l;
}

void paintFailureMark(QPainter& painter, const GameView::FailureMark& mark)
{
    const FailureLayout l = failureLayout(mark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 200), 5));
    painter.drawEllipse(l.centre, FailureRadius, FailureRadius);
    painter.setPen(QPen(QColor(255, 40, 40), 2.5));
    painter.drawEllipse(l.centre, FailureRadius, FailureRadius);
    QPainterPath text;
    text.addText(l.textAt, failureMarkFont(), outcomeWord(mark.why));
    painter.setPen(QPen(QColor(0, 0, 0, 220), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(text);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(text);
    painter.restore();
}

} // namespace

CourseView::CourseView(const Surface& surface, QWidget* parent) : QWidget(parent), surface_(surface)
{
    setObjectName(QStringLiteral("CourseView"));
    setAccessibleName(QStringLiteral("コース"));
    setAccessibleDescription(QStringLiteral("ボタンを押したままポインターを通路に沿ってゴールまで動かします"));
    setFixedSize(GameAreaWidth, GameAreaHeight);
    setMouseTracking(true);
    // The area's mouse events end here: Qt neither hands them on to the main
    // window nor sends it a hover move for each pointer move.
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CourseView::setZoom(int zoom)
{
    if (zoom < 1 || zoom == zoom_)
        return;
    zoom_ = zoom;
    update();
}

QRect CourseView::zoomed(const QRect& surfaceRect) const
{
    return QRect(surfaceRect.topLeft() * zoom_, surfaceRect.size() * zoom_);
}

void CourseView::updateSurface(const QRect& surfaceRect)
{
    update(zoomed(surfaceRect));
}

QColor CourseView::ghostColour(bool rival)
{
    return rival ? QColor(230, 159, 0) : QColor(0, 255, 255);
}

void CourseView::updateMarkers(const std::optional<QPointF>& replay, const std::optional<QPointF>& ghost,
                               bool ghostIsRival)
{
    const QRect now[2] = {markerRect(replay), markerRect(ghost, ghostIsRival)};
    const bool kindChanged = ghostIsRival != ghostIsRival_;
    ghostIsRival_ = ghostIsRival;
    for (int i = 0; i < 2; ++i) {
        if (now[i] == markerRect_[i] && !(i == 1 && kindChanged))
            continue;
        update(zoomed(markerRect_[i]));
        update(zoomed(now[i]));
        markerRect_[i] = now[i];
    }
}

void CourseView::updateFailureMark(const std::optional<GameView::FailureMark>& mark)
{
    if (mark == failure_)
        return;
    update(zoomed(failureRect_));
    failure_ = mark;
    failureRect_ = mark ? failureLayout(*mark).bounds : QRect();
    update(zoomed(failureRect_));
}

void CourseView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // One surface pixel is zoom x zoom device-independent pixels, scaled
    // without smoothing; the markers are painted in surface pixels too.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(zoom_, zoom_);
    const QImage& image = surface_.image();
    for (const QRect& r : event->region()) {
        // The surface pixels the rectangle touches, whole.
        const QRect s(QPoint(r.left() / zoom_, r.top() / zoom_), QPoint(r.right() / zoom_, r.bottom() / zoom_));
        painter.drawImage(s, image, s);
    }
    if (failure_ && event->rect().intersects(zoomed(failureRect_)))
        paintFailureMark(painter, *failure_);
    paintMarker(painter, markerRect_[1], ghostIsRival_ ? Marker::Rival : Marker::Ghost);
    paintMarker(painter, markerRect_[0], Marker::Replay);
    emit painted();
}

void CourseView::mousePressEvent(QMouseEvent* event)
{
    underPointer_ = true;
    emit pressed(event->button(), pixelUnderPointer(*this, *event, zoom_));
}

void CourseView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second press is a press like any other.
    mousePressEvent(event);
}

void CourseView::mouseMoveEvent(QMouseEvent* event)
{
    underPointer_ = true;
    // While a button is held the moves keep coming from outside the area; their
    // positions go on as they are (the run reads no colour there).
    if (onMove)
        onMove(pixelUnderPointer(*this, *event, zoom_));
}

void CourseView::mouseReleaseEvent(QMouseEvent* event)
{
    emit released(event->button(), pixelUnderPointer(*this, *event, zoom_));
}

void CourseView::enterEvent(QEnterEvent* event)
{
    underPointer_ = true;
    QWidget::enterEvent(event);
}

void CourseView::leaveEvent(QEvent* event)
{
    underPointer_ = false;
    QWidget::leaveEvent(event);
}

bool CourseView::takeWindowMove(const QMouseEvent& event)
{
    if (QApplication::activePopupWidget() || QWidget::mouseGrabber()) {
        // Qt delivers elsewhere now; afterwards it is Qt's to say where the pointer is.
        underPointer_ = false;
        return false;
    }
    if (!underPointer_ || !onMove || !isEnabled())
        return false;
    const QPointF position = event.scenePosition() - QPointF(placeInWindow(*this));
    if (!QRectF(rect()).contains(position))
        return false;
    onMove(pixelUnderPointer(position, devicePixelRatioF(), zoom_));
    return true;
}
