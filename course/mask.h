#pragma once
// A set of pixels of the 480 x 360 course area, one bit a pixel, each row held in
// 64-bit words, so that growing a set by a step in every direction costs a few
// shifts per word. The bits past x = 479 are always zero.
#include <QImage>
#include <QPoint>
#include <QRect>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

class Mask {
public:
    static constexpr int Width = 480;
    static constexpr int Height = 360;
    static constexpr int Words = (Width + 63) / 64;

    bool test(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < Width && y < Height && (row(y)[x >> 6] >> (x & 63) & 1u);
    }
    void set(int x, int y, bool on = true)
    {
        std::uint64_t& w = row(y)[x >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (x & 63);
        w = on ? (w | bit) : (w & ~bit);
    }
    void clearRect(const QRect& r);
    // Replace the bits of word w of row y that are set in `which` by those of `value`.
    void setBits(int y, int w, std::uint64_t value, std::uint64_t which)
    {
        std::uint64_t& word = row(y)[w];
        word = (word & ~which) | (value & which);
    }
    bool empty() const;
    // Calls f(x, y) for every pixel in the set, row by row.
    template <typename F>
    void forEach(F f) const
    {
        for (int y = 0; y < Height; ++y)
            for (int w = 0; w < Words; ++w)
                for (std::uint64_t v = row(y)[w]; v; v &= v - 1)
                    f(w * 64 + std::countr_zero(v), y);
    }
    bool intersects(const Mask& other) const;
    // Whether a pixel of this set is one of the eight neighbours of a pixel of
    // `other`, or the two share a pixel.
    bool touches(const Mask& other) const;
    int count() const;

    Mask& operator&=(const Mask& o);
    Mask& operator|=(const Mask& o);
    Mask minus(const Mask& o) const;

    // One 4-connected step: every pixel next to the set (or in it) that is also in
    // `within`.
    void grow(const Mask& within);

    // Pixels for which keep(x, y) holds, over the whole area or a rectangle
    // (the rest of the mask is left as it was).
    void assign(const std::function<bool(int, int)>& keep, QRect r = QRect(0, 0, Width, Height));

private:
    std::uint64_t* row(int y) { return &bits_[std::size_t(y) * Words]; }
    const std::uint64_t* row(int y) const { return &bits_[std::size_t(y) * Words]; }
    std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(std::size_t(Height) * Words, 0);
};

// Fewest 4-connected steps from any pixel of `from` to any pixel of `to`, moving
// only on `passable`; -1 when there is no such route.
int shortestRoute(const Mask& passable, const Mask& from, const Mask& to);

// Every pixel of `passable` that can be reached from a pixel of `from` (in
// `passable`) in 4-connected steps; with `to` and `route`, also the shortest
// route to a pixel of `to` (-1 none), in one search.
Mask reachableFrom(const Mask& passable, const Mask& from, const Mask* to = nullptr, int* route = nullptr);

// Widths are the sides of squares: a set is k wide somewhere when a k x k
// square (upright, of whole pixels, any size, even or odd) lies wholly in it
// there, so an upright corridor of w pixels measures exactly w.

// The best route from `from` to `to` over `passable`: one that keeps the
// widest square. `width` is the narrowest passage on it: the largest k such
// that a k x k square, moving a pixel at a time and always wholly on
// `passable`, can travel from a place where it covers a pixel of `from` to one
// where it covers a pixel of `to`. `square` is where the square that wide is
// tightest on that way (a place the squares that wide cannot go round), `at`
// the pixel at its centre (the upper left of the central four when k is even).
// `route` is a 4-connected way from a pixel of `from` through `at` to a pixel
// of `to`, along the centres of the travelling squares. Width 0 and no pixels
// when there is no route.
struct Passage {
    double width = 0;
    QPoint at{-1, -1};
    QRect square;
    std::vector<QPoint> route;
};
Passage bestRoute(const Mask& passable, const Mask& from, const Mask& to);

// The width of the narrowest passage on the best route; 0 when there is no route.
double narrowestPassage(const Mask& passable, const Mask& from, const Mask& to);

// The widest place of a set: the side of the largest square in it, and the
// centre pixel of one such square; 0 and (-1, -1) for an empty set.
double widestSpot(const Mask& area, QPoint* at = nullptr);

// The thinnest wall between two sets that no route joins: the fewest pixels
// outside both that a 4-connected line from one to the other crosses.
// `crossing` is such a line from a pixel of `from` to a pixel of `to`, `at` the
// middle one of the pixels it crosses. Thickness -1 and nothing else when
// either set is empty.
struct Gap {
    int thickness = -1;
    QPoint at{-1, -1};
    std::vector<QPoint> crossing;
};
Gap thinnestWall(const Mask& from, const Mask& to);
