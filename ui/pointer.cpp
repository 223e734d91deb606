#include "pointer.h"

#include <cmath>

QPoint pixelUnderPointer(QPointF position, qreal devicePixelRatio)
{
    // A device pixel shows the picture pixel under its centre.
    const qreal half = 0.5 / (devicePixelRatio > 0 ? devicePixelRatio : 1.0);
    return {int(std::floor(position.x() + half)), int(std::floor(position.y() + half))};
}
