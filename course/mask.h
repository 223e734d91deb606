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

// How wide a set is at a pixel: the diameter of the largest disc, centred on
// the pixel, that touches no pixel outside the set. Its radius is the Euclidean
// distance to the nearest pixel outside the set less half a pixel, so an
// upright corridor of odd width w measures w and one of even width w - 1.
// Outside the area counts as outside the set.
double widthFromSquaredDistance(double squaredDistance);

// The best route from `from` to `to` over `passable`: one that keeps the
// widest disc. `width` is the narrowest passage on it (the largest w such that
// a disc of width w travels the whole way), `at` the place where it is that
// narrow (a pixel without which the discs that wide find no way), `route` its
// pixels in order from a pixel of `from` through `at` to one of `to`,
// 4-connected, the shortest such. Width 0 and no pixels when there is no route.
struct Passage {
    double width = 0;
    QPoint at{-1, -1};
    std::vector<QPoint> route;
};
Passage bestRoute(const Mask& passable, const Mask& from, const Mask& to);

// The width of the narrowest passage on the best route; 0 when there is no route.
double narrowestPassage(const Mask& passable, const Mask& from, const Mask& to);

// The widest place of a set (the same measure) and a pixel where it is; 0 and
// (-1, -1) for an empty set.
double widestSpot(const Mask& area, QPoint* at = nullptr);
