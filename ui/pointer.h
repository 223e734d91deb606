#pragma once
// Which picture pixel the pointer is on.
#include <QPoint>
#include <QPointF>

// The pixel of a picture drawn unscaled (one pixel per device-independent pixel,
// never smoothed) under the pointer, from the pointer's position in
// device-independent pixels on a screen of the given device pixel ratio: the
// pixel drawn on the device pixel whose corner the position names. On an
// ordinary screen that is the position itself; positions outside the picture
// map the same way.
QPoint pixelUnderPointer(QPointF position, qreal devicePixelRatio);
