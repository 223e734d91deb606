#pragma once
// Which picture pixel the pointer is on.
#include <QPoint>
#include <QPointF>

class QMouseEvent;
class QWidget;

// The pixel of a picture drawn at a whole zoom factor (zoom x zoom
// device-independent pixels per picture pixel, never smoothed) under the
// pointer, from the pointer's position in device-independent pixels on a screen
// of the given device pixel ratio: the pixel drawn on the device pixel whose
// corner the position names. On an ordinary screen at zoom 1 that is the
// position itself; positions outside the picture map the same way.
QPoint pixelUnderPointer(QPointF position, qreal devicePixelRatio, int zoom = 1);

// The pointer's position in the widget as the window system gave it, in
// fractional device-independent pixels. A widget's own mouse event carries its
// position rounded to whole logical pixels, which on a scaled screen is half a
// device pixel or more away from the pointer; the event's position in its
// window keeps the fraction.
QPointF pointerPosition(const QWidget& widget, const QMouseEvent& event);

// Where the widget's top-left corner lies in its window: the sum of its and its
// parents' places (no widget of the programs is transformed; QWidget::mapTo()
// goes through the screen and back, which costs a pointer move far more).
QPoint placeInWindow(const QWidget& widget);

// The picture pixel under the pointer of a mouse event on a widget that draws
// the picture from its top-left corner at the zoom factor.
QPoint pixelUnderPointer(const QWidget& widget, const QMouseEvent& event, int zoom = 1);
