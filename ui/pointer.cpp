#include "pointer.h"

#include <QMouseEvent>
#include <QWidget>
#include <cmath>

QPoint pixelUnderPointer(QPointF position, qreal devicePixelRatio, int zoom)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const qreal scale = zoom > 0 ? qreal(zoom) : 1.0;
    // A device pixel shows the picture pixel under its centre.
    const qreal half = 0.5 / ratio;
    return {int(std::floor((position.x() + half) / scale)), int(std::floor((position.y() + half) / scale))};
}

QPoint placeInWindow(const QWidget& widget)
{
    QPoint place;
    for (const QWidget* w = &widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
        place += w->pos();
    return place;
}

QPointF pointerPosition(const QWidget& widget, const QMouseEvent& event)
{
    // The scene position is the position in the widget's window, unrounded.
    const QPointF exact = event.scenePosition() - QPointF(placeInWindow(widget));
    // It lies within half a pixel of the rounded one. An event a program made
    // for the widget alone may carry no position in the window: its own stands.
    const QPointF rounded = event.position();
    if (qAbs(exact.x() - rounded.x()) > 0.5 || qAbs(exact.y() - rounded.y()) > 0.5)
        return rounded;
    return exact;
}

QPoint pixelUnderPointer(const QWidget& widget, const QMouseEvent& event, int zoom)
{
    return pixelUnderPointer(pointerPosition(widget, event), widget.devicePixelRatioF(), zoom);
}
