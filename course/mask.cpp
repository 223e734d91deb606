#include "mask.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {
// Word w of a row with every set pixel also setting its left and right
// neighbours, carried across the words' edges.
std::uint64_t widenedWord(const std::uint64_t* row, int w, int words)
{
    std::uint64_t v = row[w] | (row[w] << 1) | (row[w] >> 1);
    if (w > 0)
        v |= row[w - 1] >> 63;
    if (w + 1 < words)
        v |= row[w + 1] << 63;
    return v;
}
} // namespace

void Mask::clearRect(const QRect& r)
{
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

bool Mask::touches(const Mask& other) const
{
    for (int y = 0; y < Height; ++y) {
        const std::uint64_t* r = row(y);
        for (int dy = -1; dy <= 1; ++dy) {
            if (y + dy < 0 || y + dy >= Height)
                continue;
            const std::uint64_t* o = other.row(y + dy);
            for (int w = 0; w < Words; ++w)
                if (r[w] & widenedWord(o, w, Words))
                    return true;
        }
    }
    return false;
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

void Mask::grow(const Mask& within)
{
    std::vector<std::uint64_t> next(bits_.size());
    for (int y = 0; y < Height; ++y) {
        const std::uint64_t* r = row(y);
        const std::uint64_t* up = y > 0 ? row(y - 1) : nullptr;
        const std::uint64_t* down = y + 1 < Height ? row(y + 1) : nullptr;
        const std::uint64_t* lim = within.row(y);
        for (int w = 0; w < Words; ++w) {
            std::uint64_t v = widenedWord(r, w, Words);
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
    r = r.intersected(QRect(0, 0, Width, Height));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            set(x, y, keep(x, y));
}

namespace {

constexpr int Pixels = Mask::Width * Mask::Height;

int indexOf(int x, int y)
{
    return y * Mask::Width + x;
}

// Breadth-first search over `passable` from the pixels of `from`. Stops at the
// first pixel of `to` (when given) and returns it, else -1. `previous` receives,
// for every pixel reached, the pixel it was reached from (itself for a pixel of
// `from`, -1 for a pixel not reached); `steps` the steps to it.
struct Search {
    std::vector<int> previous = std::vector<int>(Pixels, -1);
    std::vector<int> steps = std::vector<int>(Pixels, -1);

    int run(const Mask& passable, const Mask& from, const Mask* to)
    {
        std::vector<int> queue;
        queue.reserve(4096);
        // Every pixel of `from` first, so the route found is the shortest from any.
        for (int y = 0; y < Mask::Height; ++y)
            for (int x = 0; x < Mask::Width; ++x)
                if (from.test(x, y) && passable.test(x, y)) {
                    const int i = indexOf(x, y);
                    previous[std::size_t(i)] = i;
                    steps[std::size_t(i)] = 0;
                    if (to && to->test(x, y))
                        return i;
                    queue.push_back(i);
                }
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int i = queue[head];
            const int x = i % Mask::Width, y = i / Mask::Width;
            const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : nb) {
                if (!passable.test(n[0], n[1]))
                    continue;
                const int j = indexOf(n[0], n[1]);
                if (previous[std::size_t(j)] >= 0)
                    continue;
                previous[std::size_t(j)] = i;
                steps[std::size_t(j)] = steps[std::size_t(i)] + 1;
                if (to && to->test(n[0], n[1]))
                    return j;
                queue.push_back(j);
            }
        }
        return -1;
    }

    // The pixels from a pixel of `from` to `end`, in order.
    std::vector<QPoint> routeTo(int end) const
    {
        std::vector<QPoint> route;
        for (int i = end;; i = previous[std::size_t(i)]) {
            route.push_back(QPoint(i % Mask::Width, i / Mask::Width));
            if (previous[std::size_t(i)] == i)
                break;
        }
        std::reverse(route.begin(), route.end());
        return route;
    }
};

// Squared Euclidean distance transform along one line (Felzenszwalb and
// Huttenlocher): d[i] = min over j of (i - j)^2 + f[j].
void distance1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int>& v, std::vector<double>& z)
{
    const int n = int(f.size());
    v.assign(std::size_t(n), 0);
    z.assign(std::size_t(n) + 1, 0);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q) {
        auto meet = [&](int p) { return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / (2.0 * q - 2.0 * p); };
        double s = meet(v[k]);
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
    d.assign(std::size_t(n), 0);
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        d[q] = double(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Squared distance from each pixel to the nearest pixel outside the set, as
// whole numbers (at most 481^2 + 361^2); 0 outside it. Only the rectangle that
// holds the set (one pixel wider each way, so framed by pixels outside it) is
// transformed: no pixel beyond is nearer.
std::vector<int> squaredDistances(const Mask& set)
{
    std::vector<int> out(Pixels, 0);
    int left = Mask::Width, right = -1, top = Mask::Height, bottom = -1;
    set.forEach([&](int x, int y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    });
    if (right < 0)
        return out;
    const int x0 = left - 1, y0 = top - 1;
    const int w = right - left + 3, h = bottom - top + 3;
    const double inf = 1e12;
    std::vector<double> g(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            g[std::size_t(y) * w + x] = set.test(x0 + x, y0 + y) ? inf : 0;
    std::vector<double> f, d, z;
    std::vector<int> v;
    for (int x = 0; x < w; ++x) {
        f.resize(h);
        for (int y = 0; y < h; ++y)
            f[y] = g[std::size_t(y) * w + x];
        distance1d(f, d, v, z);
        for (int y = 0; y < h; ++y)
            g[std::size_t(y) * w + x] = d[y];
    }
    for (int y = 0; y < h; ++y) {
        f.assign(g.begin() + std::ptrdiff_t(y) * w, g.begin() + std::ptrdiff_t(y + 1) * w);
        distance1d(f, d, v, z);
        std::copy(d.begin(), d.end(), g.begin() + std::ptrdiff_t(y) * w);
    }
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            out[std::size_t(indexOf(x, y))] = int(g[std::size_t(y - y0) * w + (x - x0)]);
    return out;
}

// Disjoint sets of pixels, each root knowing whether its set holds a pixel of
// the start (bit 0) and of the goal (bit 1).
struct Regions {
    std::vector<int> parent = std::vector<int>(Pixels, -1);
    std::vector<unsigned char> holds = std::vector<unsigned char>(Pixels, 0);

    int root(int i)
    {
        while (parent[std::size_t(i)] != i) {
            parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
            i = parent[std::size_t(i)];
        }
        return i;
    }
    bool added(int i) const { return parent[std::size_t(i)] >= 0; }
    // Joins the sets of i and j; true when the joined set holds start and goal.
    bool join(int i, int j)
    {
        int a = root(i), b = root(j);
        if (a != b) {
            parent[std::size_t(b)] = a;
            holds[std::size_t(a)] |= holds[std::size_t(b)];
        }
        return holds[std::size_t(a)] == 3;
    }
};

// The largest squared distance d such that the pixels at least d from outside
// `passable` still join `from` to `to` (-1 when none do), and the pixel that
// joins them: pixels are added from the widest down until a set holds both
// ends. That pixel is where the way is narrowest: every pixel wider than it was
// already in and did not make a way.
struct Level {
    int squared = -1;
    int pixel = -1;
};

Level widestLevel(const Mask& passable, const Mask& from, const Mask& to, const std::vector<int>& d2)
{
    // The passable pixels ordered from the widest down (a counting sort).
    int top = 0;
    passable.forEach([&](int x, int y) { top = std::max(top, d2[std::size_t(indexOf(x, y))]); });
    std::vector<int> first(std::size_t(top) + 2, 0);
    passable.forEach([&](int x, int y) { ++first[std::size_t(top - d2[std::size_t(indexOf(x, y))]) + 1]; });
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<int> order(std::size_t(first.back()));
    passable.forEach([&](int x, int y) {
        const int i = indexOf(x, y);
        order[std::size_t(first[std::size_t(top - d2[std::size_t(i)])]++)] = i;
    });

    Regions regions;
    for (int i : order) {
        const int x = i % Mask::Width, y = i / Mask::Width;
        regions.parent[std::size_t(i)] = i;
        regions.holds[std::size_t(i)] = (from.test(x, y) ? 1 : 0) | (to.test(x, y) ? 2 : 0);
        bool joined = regions.holds[std::size_t(i)] == 3;
        const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : nb)
            if (n[0] >= 0 && n[1] >= 0 && n[0] < Mask::Width && n[1] < Mask::Height
                && regions.added(indexOf(n[0], n[1])))
                joined = regions.join(i, indexOf(n[0], n[1])) || joined;
        if (joined)
            return {d2[std::size_t(i)], i};
    }
    return {};
}

} // namespace

double widthFromSquaredDistance(double squaredDistance)
{
    return squaredDistance <= 0 ? 0.0 : 2.0 * std::sqrt(squaredDistance) - 1.0;
}

int shortestRoute(const Mask& passable, const Mask& from, const Mask& to)
{
    Search s;
    const int end = s.run(passable, from, &to);
    return end < 0 ? -1 : s.steps[std::size_t(end)];
}

Mask reachableFrom(const Mask& passable, const Mask& from, const Mask* to, int* route)
{
    Search s;
    s.run(passable, from, nullptr);
    Mask m;
    int fewest = -1;
    for (int y = 0; y < Mask::Height; ++y)
        for (int x = 0; x < Mask::Width; ++x) {
            const int steps = s.steps[std::size_t(indexOf(x, y))];
            if (steps < 0)
                continue;
            m.set(x, y);
            if (to && to->test(x, y) && (fewest < 0 || steps < fewest))
                fewest = steps;
        }
    if (route)
        *route = fewest;
    return m;
}

Passage bestRoute(const Mask& passable, const Mask& from, const Mask& to)
{
    Passage p;
    const std::vector<int> d2 = squaredDistances(passable);
    const Level level = widestLevel(passable, from, to, d2);
    if (level.squared < 0)
        return p;
    p.width = widthFromSquaredDistance(level.squared);
    p.at = QPoint(level.pixel % Mask::Width, level.pixel / Mask::Width);
    // The route over the pixels at least that wide through the narrowest place:
    // the shortest way from the start to it, then on to the goal.
    Mask wide = passable;
    passable.forEach([&](int x, int y) {
        if (d2[std::size_t(indexOf(x, y))] < level.squared)
            wide.set(x, y, false);
    });
    Mask narrowest;
    narrowest.set(p.at.x(), p.at.y());
    Search in, out;
    const int reached = in.run(wide, from, &narrowest);
    const int end = out.run(wide, narrowest, &to);
    if (reached < 0 || end < 0)
        return p;
    p.route = in.routeTo(reached);
    const std::vector<QPoint> onwards = out.routeTo(end);
    p.route.insert(p.route.end(), onwards.begin() + 1, onwards.end());
    return p;
}

double narrowestPassage(const Mask& passable, const Mask& from, const Mask& to)
{
    const std::vector<int> d2 = squaredDistances(passable);
    return widthFromSquaredDistance(widestLevel(passable, from, to, d2).squared);
}

double widestSpot(const Mask& area, QPoint* at)
{
    const std::vector<int> d2 = squaredDistances(area);
    int best = 0;
    QPoint where(-1, -1);
    area.forEach([&](int x, int y) {
        if (d2[std::size_t(indexOf(x, y))] > best) {
            best = d2[std::size_t(indexOf(x, y))];
            where = QPoint(x, y);
        }
    });
    if (at)
        *at = where;
    return widthFromSquaredDistance(best);
}
