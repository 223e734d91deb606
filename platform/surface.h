#pragma once
// The drawing surface of a window's client area: background colour, a picture
// shown unscaled at (0, 0), and whatever has been drawn over them. Drawings stay
// until clear() or a new picture removes them. Every operation is pixel-exact and
// clipped to the surface; the surface records the rectangle it changed so a
// window repaints only that.
#include "colour.h"

#include <QImage>
#include <QRect>

class Surface {
public:
    Surface(int width, int height, Colour background = Black);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    // Whole pixel for a fractional coordinate: rounded to the nearest, halves up.
    static int pix(double v);

    // The colour shown at (x, y); NoColour (-1) outside the surface.
    Colour colourAt(double x, double y) const;

    // The picture (converted to 32-bit) becomes the surface's picture; all
    // drawings are removed.
    void setPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    // The background shows wherever the picture does not reach. Drawings stay.
    void setBackground(Colour c);
    Colour background() const { return background_; }
    // Remove every drawing: only background and picture are left.
    void clear();

    void pset(int x, int y, Colour c);
    // Box between two corners, both included, in any order.
    void fillBox(int x1, int y1, int x2, int y2, Colour c);
    // Box at (x, y) by offsets: dx + 1 by dy + 1 pixels.
    void fillBoxBy(int x, int y, int dx, int dy, Colour c) { fillBox(x, y, x + dx, y + dy, c); }
    // Circle outline of the radius in the colour; with the solid fill style set,
    // the inside is filled with the fill colour (black).
    void circle(double cx, double cy, double radius, Colour outline);
    // A straight line of the current line width.
    void line(double x1, double y1, double x2, double y2, Colour c);
    // Copy the w x h pixels of the picture at (x, y) back onto the surface; parts
    // outside the picture or the surface are left out.
    void restore(double x, double y, int w, int h);
    // As restore, but where the rectangle lies beyond the picture (over the side
    // panel) the background comes back too, so nothing drawn there stays.
    void erase(double x, double y, int w, int h);

    void setFillSolid(bool solid) { fillSolid_ = solid; }
    bool fillSolid() const { return fillSolid_; }
    void setLineWidth(int w) { lineWidth_ = w < 1 ? 1 : w; }
    int lineWidth() const { return lineWidth_; }

    // What is shown, background + picture + drawings (Format_RGB32).
    const QImage& image() const { return image_; }

    // The rectangle changed since the last takeDirty(); empty when nothing changed.
    QRect dirty() const { return dirty_; }
    QRect takeDirty();

private:
    void compose(const QRect& r);
    void touch(const QRect& r);
    void span(int x1, int x2, int y, QRgb v);
    void dot(int x, int y, QRgb v);
    void disc(int cx, int cy, int r, QRgb v);
    void brush(int cx, int cy, int w, QRgb v);

    QImage image_;
    QImage picture_;
    Colour background_;
    bool fillSolid_ = false;
    int lineWidth_ = 1;
    QRect dirty_;
};
