/*
 * Holds one colour, fills its whole rectangle with it under a one-pixel black border, and repaints
 * only when setColour is given a different colour.
 */
#include "colour_swatch.h"

#include <QPainter>

ColourSwatch::ColourSwatch(QWidget* parent, Colour colour) : QWidget(parent), colour_(colour) {}

void ColourSwatch::setColour(Colour colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(colour_));
    painter.setPen(Qt::black);
    // Shrinking by one keeps the right and bottom edges of the one-pixel outline inside the
    // widget, since a drawn rectangle covers one pixel more than its width and height.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
