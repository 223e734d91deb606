#pragma once
// Courses drawn in code: a box of one colour, both corners included.
#include "colour.h"

#include <QImage>

inline void paintBox(QImage& image, int x1, int y1, int x2, int y2, Colour c)
{
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            image.setPixel(x, y, toQRgb(c));
}
