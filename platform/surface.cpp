/*
 * Keeps background, picture and drawings together in one RGB32 image. Drawing calls go through
 * dot, span, disc and brush, which clip to the image and report each changed rectangle to touch.
 * touch grows dirty_ until takeDirty hands it to the window and empties it. compose and restore
 * rebuild pixels from picture_ and background_, so anything drawn over a rebuilt area is lost.
 */
#include "surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Surface::Surface(int width, int height, Colour background)
    : image_(width, height, QImage::Format_RGB32), background_(background)
{
    // A new surface starts wholly dirty, so the first repaint covers all of it.
    image_.fill(toQRgb(background_));
    dirty_ = image_.rect();
}

int Surface::pix(double v)
{
    // Halves round up for negative values too: -0.5 gives 0 and -1.5 gives -1.
    return static_cast<int>(std::floor(v + 0.5));
}

Colour Surface::colourAt(double x, double y) const
{
    const int px = pix(x), py = pix(y);
    if (px < 0 || py < 0 || px >= image_.width() || py >= image_.height())
        return NoColour;
    return fromQRgb(reinterpret_cast<const QRgb*>(image_.constScanLine(py))[px]);
}

void Surface::setPicture(const QImage& picture)
{
    // Stored as RGB32 so that compose and restore can copy scan lines as QRgb words.
    picture_ = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
    clear();
}

void Surface::setBackground(Colour c)
{
    background_ = c;
    const QRgb v = toQRgb(c);
    // Only the pixels outside the picture change; drawings there are covered.
    const int pw = std::min(picture_.width(), image_.width());
    const int ph = std::min(picture_.height(), image_.height());
    for (int y = 0; y < image_.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // Rows within the picture's height start at its right edge; rows below it start at column
        // 0.
        const int from = y < ph ? pw : 0;
        std::fill(row + from, row + image_.width(), v);
    }
    touch(image_.rect());
}

void Surface::clear()
{
    compose(image_.rect());
}

void Surface::compose(const QRect& r)
{
    const QRect area = r.intersected(image_.rect());
    if (area.isEmpty())
        return;
    const QRgb bg = toQRgb(background_);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // The picture's part of the row, then the background beyond it.
        int x = area.left();
        // Where the picture is shorter or narrower than the area, x stops at its edge and the fill
        // after the loop covers the rest of the row.
        if (y < picture_.height()) {
            const auto* src = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
            const int end = std::min(area.right() + 1, picture_.width());
            // The alpha byte is forced to opaque on each copied pixel.
            for (; x < end; ++x)
                row[x] = src[x] | 0xFF000000u;
        }
        std::fill(row + x, row + area.right() + 1, bg);
    }
    touch(area);
}

void Surface::touch(const QRect& r)
{
    // dirty_ is the bounding box of every change, growing until takeDirty resets it.
    const QRect c = r.intersected(image_.rect());
    if (!c.isEmpty())
        dirty_ = dirty_.isEmpty() ? c : dirty_.united(c);
}

QRect Surface::takeDirty()
{
    const QRect d = dirty_;
    dirty_ = QRect();
    return d;
}

void Surface::pset(int x, int y, Colour c)
{
    dot(x, y, toQRgb(c));
}

void Surface::dot(int x, int y, QRgb v)
{
    if (x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = v;
    touch(QRect(x, y, 1, 1));
}

void Surface::span(int x1, int x2, int y, QRgb v)
{
    if (y < 0 || y >= image_.height())
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, image_.width() - 1);
    if (x1 > x2)
        return;
    auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
    std::fill(row + x1, row + x2 + 1, v);
    touch(QRect(x1, y, x2 - x1 + 1, 1));
}

void Surface::fillBox(int x1, int y1, int x2, int y2, Colour c)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    const QRect r = QRect(QPoint(x1, y1), QPoint(x2, y2)).intersected(image_.rect());
    if (r.isEmpty())
        return;
    const QRgb v = toQRgb(c);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + r.left(), row + r.right() + 1, v);
    }
    touch(r);
}

void Surface::disc(int cx, int cy, int r, QRgb v)
{
    // Every pixel within radius r + 0.5 of the centre.
    const double rr = (r + 0.5) * (r + 0.5);
    for (int dy = -r; dy <= r; ++dy) {
        // Half-width of row dy on a circle of radius r + 0.5; for r = 2, dy = 0 gives 2 and dy =
        // ±2 gives floor(sqrt(6.25 - 4)) = 1.
        const int half = static_cast<int>(std::floor(std::sqrt(std::max(0.0, rr - double(dy) * dy))));
        span(cx - half, cx + half, cy + dy, v);
    }
}

void Surface::brush(int cx, int cy, int w, QRgb v)
{
    // A round brush exactly w pixels across, centred on the pixel (cx, cy) for an
    // odd width and on its top-left corner for an even one.
    const double r = w / 2.0;
    // An odd width shifts the sample points by half a pixel so that the middle pixel is the
    // centre.
    const double o = (w % 2) ? 0.5 : 0.0;
    const int lo = -(w / 2), hi = lo + w - 1;
    for (int dy = lo; dy <= hi; ++dy) {
        const double py = dy + 0.5 - o;
        const double half = std::sqrt(std::max(0.0, r * r - py * py));
        // Columns whose pixel centres lie inside the circle; for w = 2, rows and columns -1 and 0
        // are filled, a 2 x 2 square around the corner.
        const int x1 = static_cast<int>(std::ceil(-half - 0.5 + o));
        const int x2 = static_cast<int>(std::floor(half - 0.5 + o));
        span(cx + x1, cx + x2, cy + dy, v);
    }
}

void Surface::circle(double cxf, double cyf, double radius, Colour outline)
{
    const int cx = pix(cxf), cy = pix(cyf);
    const int r = std::max(0, pix(radius));
    const QRgb ov = toQRgb(outline);
    // The fill is drawn first, with radius r - 1, and in black whatever the outline colour is.
    if (fillSolid_ && r > 0)
        disc(cx, cy, r - 1, toQRgb(Black));
    // Midpoint circle: the outline one pixel wide.
    int x = r, y = 0, err = 1 - r;
    // Each step plots one point in all eight octants; for r = 1 only (±1, 0) and (0, ±1) are
    // plotted before x drops below y.
    while (x >= y) {
        dot(cx + x, cy + y, ov); dot(cx - x, cy + y, ov);
        dot(cx + x, cy - y, ov); dot(cx - x, cy - y, ov);
        dot(cx + y, cy + x, ov); dot(cx - y, cy + x, ov);
        dot(cx + y, cy - x, ov); dot(cx - y, cy - x, ov);
        ++y;
        if (err < 0) {
            err += 2 * y + 1;
        } else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

void Surface::line(double x1f, double y1f, double x2f, double y2f, Colour c)
{
    const QRgb v = toQRgb(c);
    // Clip to the surface (with a margin for the width) so that a line from a
    // point far outside costs no more than one across the surface.
    {
        const double m = lineWidth_ + 2;
        const double xmin = -m, ymin = -m, xmax = image_.width() - 1 + m, ymax = image_.height() - 1 + m;
        double t0 = 0, t1 = 1;
        const double ddx = x2f - x1f, ddy = y2f - y1f;
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        const double q[4] = {x1f - xmin, xmax - x1f, y1f - ymin, ymax - y1f};
        // Liang–Barsky clipping: an edge parallel to the line rejects it when the line lies
        // outside, and any other edge narrows [t0, t1]; t0 > t1 means the line misses the box.
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0)
                    return;
            } else {
                const double t = q[i] / p[i];
                if (p[i] < 0) t0 = std::max(t0, t);
                else t1 = std::min(t1, t);
            }
        }
        if (t0 > t1)
            return;
        const double ax = x1f + t0 * ddx, ay = y1f + t0 * ddy;
        const double bx = x1f + t1 * ddx, by = y1f + t1 * ddy;
        x1f = ax; y1f = ay; x2f = bx; y2f = by;
    }
    int x1 = pix(x1f), y1 = pix(y1f), x2 = pix(x2f), y2 = pix(y2f);
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    const int w = lineWidth_;
    // Points farther than the width beyond the image are skipped; dot and brush clip the rest.
    const QRect bounds = image_.rect().adjusted(-w, -w, w, w);
    // Bresenham's algorithm with dy kept negative, so one error term steps both axes in any
    // octant.
    int err = dx + dy;
    for (;;) {
        if (bounds.contains(x1, y1)) {
            if (w <= 1)
                dot(x1, y1, v);
            else
                brush(x1, y1, w, v);
        }
        if (x1 == x2 && y1 == y2)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x1 += sx; }
        if (e2 <= dx) { err += dx; y1 += sy; }
    }
}

void Surface::restore(double xf, double yf, int w, int h)
{
    const int x = pix(xf), y = pix(yf);
    // Only the overlap of picture and surface is copied; no background is painted here.
    const QRect r = QRect(x, y, w, h).intersected(image_.rect()).intersected(picture_.rect());
    if (r.isEmpty())
        return;
    for (int yy = r.top(); yy <= r.bottom(); ++yy) {
        const auto* src = reinterpret_cast<const QRgb*>(picture_.constScanLine(yy));
        auto* dst = reinterpret_cast<QRgb*>(image_.scanLine(yy));
        for (int xx = r.left(); xx <= r.right(); ++xx)
            dst[xx] = src[xx] | 0xFF000000u;
    }
    touch(r);
}

void Surface::erase(double xf, double yf, int w, int h)
{
    restore(xf, yf, w, h);
    const QRect r = QRect(pix(xf), pix(yf), w, h).intersected(image_.rect());
    if (r.isEmpty())
        return;
    const QRgb bg = toQRgb(background_);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        // restore has already brought the picture back, so background goes only right of the
        // picture, or across the whole row below it.
        const int from = y < picture_.height() ? std::max(r.left(), picture_.width()) : r.left();
        for (int x = from; x <= r.right(); ++x)
            row[x] = bg;
    }
    touch(r);
}
