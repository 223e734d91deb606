/*
 * Implements the bit-packed Mask operations and the two route measures built on them. Each row is
 * Words 64-bit words, with pixel x at bit x % 64 of word x / 64, as grow's shifts assume.
 * shortestRoute is a breadth-first search over a passable mask. narrowestPassage first takes an
 * exact squared Euclidean distance transform of the passable area. It then binary-searches the
 * distinct distance values for the largest one whose thresholded area still links from to to.
 */
#include "mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

void Mask::clearRect(const QRect& r)
{
    // The rectangle is clipped to the mask first, so parts outside it are ignored.
    const QRect c = r.intersected(QRect(0, 0, Width, Height));
    for (int y = c.top(); y <= c.bottom(); ++y)
        for (int x = c.left(); x <= c.right(); ++x)
            set(x, y, false);
}

bool Mask::empty() const
{
    return std::all_of(bits_.begin(), bits_.end(), [](std::uint64_t w) { return w == 0; });
}

bool Mask::intersects(const Mask& other) const
{
    for (std::size_t i = 0; i < bits_.size(); ++i)
        if (bits_[i] & other.bits_[i])
            return true;
    return false;
}

int Mask::count() const
{
    int n = 0;
    for (std::uint64_t w : bits_)
        n += std::popcount(w);
    return n;
}

Mask& Mask::operator&=(const Mask& o)
{
    for (std::size_t i = 0; i < bits_.size(); ++i)
        bits_[i] &= o.bits_[i];
    return *this;
}

Mask& Mask::operator|=(const Mask& o)
{
    for (std::size_t i = 0; i < bits_.size(); ++i)
        bits_[i] |= o.bits_[i];
    return *this;
}

Mask Mask::minus(const Mask& o) const
{
    Mask m = *this;
    for (std::size_t i = 0; i < bits_.size(); ++i)
        m.bits_[i] &= ~o.bits_[i];
    return m;
}

// One 4-connected step: each set pixel spreads to its left, right, upper and lower neighbours. The
// result is then cut to within, so even pixels already set drop out where within is clear.
void Mask::grow(const Mask& within)
{
    // The step is written to a separate buffer so it reads only the old state; growing in place
    // would let a pixel spread several steps in one call.
    std::vector<std::uint64_t> next(bits_.size());
    for (int y = 0; y < Height; ++y) {
        const std::uint64_t* r = row(y);
        const std::uint64_t* up = y > 0 ? row(y - 1) : nullptr;
        const std::uint64_t* down = y + 1 < Height ? row(y + 1) : nullptr;
        const std::uint64_t* lim = within.row(y);
        for (int w = 0; w < Words; ++w) {
            std::uint64_t v = r[w] | (r[w] << 1) | (r[w] >> 1);
            // Carries across word boundaries: the last pixel of the previous word reaches bit 0,
            // and the first pixel of the next word reaches bit 63.
            if (w > 0)
                v |= r[w - 1] >> 63;
            if (w + 1 < Words)
                v |= r[w + 1] << 63;
            if (up)
                v |= up[w];
            if (down)
                v |= down[w];
            next[std::size_t(y) * Words + w] = v & lim[w];
        }
    }
    bits_.swap(next);
}

void Mask::assign(const std::function<bool(int, int)>& keep, QRect r)
{
    // Only pixels inside the clipped r are set from keep; the rest keep their bits.
    r = r.intersected(QRect(0, 0, Width, Height));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            set(x, y, keep(x, y));
}

namespace {

struct Grid {
    // -1 marks a pixel not yet reached.
    std::vector<int> dist = std::vector<int>(std::size_t(Mask::Width) * Mask::Height, -1);
    int& at(int x, int y) { return dist[std::size_t(y) * Mask::Width + x]; }
};

// Breadth-first search from `from` over `passable`; the number of steps to the
// first pixel of `to`, or -1.
int search(const Mask& passable, const Mask& from, const Mask& to)
{
    // Seeds are pixels in both from and passable. A seed already in to gives 0 steps.
    Grid g;
    std::vector<std::pair<int, int>> frontier;
    for (int y = 0; y < Mask::Height; ++y)
        for (int x = 0; x < Mask::Width; ++x)
            if (from.test(x, y) && passable.test(x, y)) {
                if (to.test(x, y))
                    return 0;
                g.at(x, y) = 0;
                frontier.push_back({x, y});
            }
    // Expands one whole layer per step, so the first pixel of to that is found is at the least
    // number of steps.
    for (int steps = 1; !frontier.empty(); ++steps) {
        std::vector<std::pair<int, int>> next;
        for (auto [x, y] : frontier) {
            const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : nb) {
                // The short-circuit reaches g.at only for neighbours that passable.test accepts. A
                // distance set on push keeps a pixel from being queued twice.
                if (!passable.test(n[0], n[1]) || g.at(n[0], n[1]) >= 0)
                    continue;
                if (to.test(n[0], n[1]))
                    return steps;
                g.at(n[0], n[1]) = steps;
                next.push_back({n[0], n[1]});
            }
        }
        frontier.swap(next);
    }
    return -1;
}

// Squared Euclidean distance transform along one line (Felzenszwalb and
// Huttenlocher): d[i] = min over j of (i - j)^2 + f[j].
void distance1d(const std::vector<double>& f, std::vector<double>& d)
{
    // v holds the roots of the parabolas in the lower envelope, and z holds the boundaries where
    // each one takes over.
    const int n = int(f.size());
    std::vector<int> v(n);
    std::vector<double> z(n + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        // The x at which the parabola rooted at q meets the one rooted at p.
        auto meet = [&](int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p); };
        double s = meet(v[k]);
        // While the new parabola overtakes before the current boundary, the top parabola is hidden
        // and is popped.
        while (s <= z[k]) {
            --k;
            s = meet(v[k]);
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    d.assign(n, 0);
    // Each q is read off the parabola whose span holds it. Example: f = {0, 1e12, 0} gives d[1] =
    // 1.
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Squared distance from each pixel to the nearest impassable pixel; the area is
// framed by impassable pixels just outside it.
std::vector<double> squaredDistances(const Mask& passable)
{
    // A one-pixel impassable frame makes the area's edge count as wall. 1e12 exceeds any squared
    // distance across the framed grid.
    const int w = Mask::Width + 2, h = Mask::Height + 2;
    const double inf = 1e12;
    std::vector<double> g(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[std::size_t(y) * w + x] = passable.test(x - 1, y - 1) ? inf : 0;
    std::vector<double> f, d;
    // The transform is separable: columns first, then rows over the column results. Example: in a
    // 3-wide corridor the pixel beside the wall gets 1, and the centre gets 4.
    for (int x = 0; x < w; ++x) {
        f.resize(h);
        for (int y = 0; y < h; ++y)
            f[y] = g[std::size_t(y) * w + x];
        distance1d(f, d);
        for (int y = 0; y < h; ++y)
            g[std::size_t(y) * w + x] = d[y];
    }
    for (int y = 0; y < h; ++y) {
        f.assign(g.begin() + std::ptrdiff_t(y) * w, g.begin() + std::ptrdiff_t(y + 1) * w);
        distance1d(f, d);
        std::copy(d.begin(), d.end(), g.begin() + std::ptrdiff_t(y) * w);
    }
    std::vector<double> out(std::size_t(Mask::Width) * Mask::Height);
    for (int y = 0; y < Mask::Height; ++y)
        for (int x = 0; x < Mask::Width; ++x)
            out[std::size_t(y) * Mask::Width + x] = g[std::size_t(y + 1) * w + x + 1];
    return out;
}

} // namespace

int shortestRoute(const Mask& passable, const Mask& from, const Mask& to)
{
    return search(passable, from, to);
}

double narrowestPassage(const Mask& passable, const Mask& from, const Mask& to)
{
    // Higher thresholds keep a subset of pixels, so connectivity can only be lost as the level
    // rises. That makes the binary search over sorted distinct levels valid.
    const std::vector<double> d2 = squaredDistances(passable);
    std::vector<double> levels;
    for (int y = 0; y < Mask::Height; ++y)
        for (int x = 0; x < Mask::Width; ++x)
            if (passable.test(x, y))
                levels.push_back(d2[std::size_t(y) * Mask::Width + x]);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    auto connected = [&](double level) {
        Mask wide;
        wide.assign([&](int x, int y) { return d2[std::size_t(y) * Mask::Width + x] >= level; });
        wide &= passable;
        return search(wide, from, to) >= 0;
    };
    // The largest level at which a route still exists.
    int lo = 0, hi = int(levels.size()) - 1, best = -1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (connected(levels[mid])) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // Turns the centre's distance into a width. Example: a corridor 5 pixels wide has its centre 3
    // from each wall, so 2 * 3 - 1 = 5. With no connecting level, or no passable pixels, the
    // result is 0.
    return best < 0 ? 0.0 : 2.0 * std::sqrt(levels[best]) - 1.0;
}
