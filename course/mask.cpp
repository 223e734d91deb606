#include "mask.h"

#include <algorithm>
#include <bit>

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

// For every pixel, the side of the largest square with its top-left corner
// there that lies wholly in the set; 0 outside it.
std::vector<int> squareSides(const Mask& set)
{
    std::vector<int> side(Pixels, 0);
    for (int y = Mask::Height - 1; y >= 0; --y)
        for (int x = Mask::Width - 1; x >= 0; --x) {
            if (!set.test(x, y))
                continue;
            const bool right = x + 1 < Mask::Width, below = y + 1 < Mask::Height;
            const int r = right ? side[std::size_t(indexOf(x + 1, y))] : 0;
            const int b = below ? side[std::size_t(indexOf(x, y + 1))] : 0;
            const int d = right && below ? side[std::size_t(indexOf(x + 1, y + 1))] : 0;
            side[std::size_t(indexOf(x, y))] = 1 + std::min({r, b, d});
        }
    return side;
}

// How many pixels of a set lie in any square, from running sums.
class PixelCounts {
public:
    explicit PixelCounts(const Mask& set) : sums_(std::size_t(Mask::Width + 1) * (Mask::Height + 1), 0)
    {
        for (int y = 0; y < Mask::Height; ++y)
            for (int x = 0; x < Mask::Width; ++x)
                sum(x + 1, y + 1) = (set.test(x, y) ? 1 : 0) + sum(x, y + 1) + sum(x + 1, y) - sum(x, y);
    }
    // Pixels of the set in the square of `side` with its top-left corner at (x, y).
    bool any(int x, int y, int side) const
    {
        const int x2 = std::min(x + side, int(Mask::Width)), y2 = std::min(y + side, int(Mask::Height));
        return sum(x2, y2) - sum(x, y2) - sum(x2, y) + sum(x, y) > 0;
    }

private:
    int& sum(int x, int y) { return sums_[std::size_t(y) * (Mask::Width + 1) + std::size_t(x)]; }
    int sum(int x, int y) const { return sums_[std::size_t(y) * (Mask::Width + 1) + std::size_t(x)]; }
    std::vector<int> sums_;
};

// The places a square of one size can stand, by its top-left corner: where it
// lies wholly on the passable pixels (`fits`), and of those where it covers a
// pixel of the start (`atStart`) or of the goal (`atGoal`). A square travels by
// stepping its corner to a neighbouring place where it fits.
struct SquarePlaces {
    Mask fits, atStart, atGoal;

    SquarePlaces(int size, const std::vector<int>& sides, const PixelCounts& from, const PixelCounts& to)
    {
        for (int y = 0; y < Mask::Height; ++y)
            for (int x = 0; x < Mask::Width; ++x) {
                if (sides[std::size_t(indexOf(x, y))] < size)
                    continue;
                fits.set(x, y);
                if (from.any(x, y, size))
                    atStart.set(x, y);
                if (to.any(x, y, size))
                    atGoal.set(x, y);
            }
    }
};

// Whether a square of `size` can travel from the start to the goal.
bool squareTravels(int size, const std::vector<int>& sides, const PixelCounts& from, const PixelCounts& to)
{
    const SquarePlaces places(size, sides, from, to);
    if (places.atStart.empty() || places.atGoal.empty())
        return false;
    Search s;
    return s.run(places.fits, places.atStart, &places.atGoal) >= 0;
}

// The largest square that travels from `from` to `to` over `passable`, 0 when
// none does. A square that travels has every smaller one travel too (each
// stays inside it, shifted by a pixel at most where it must cover an end), so
// the size is found by halving.
int widestTravellingSquare(const Mask& passable, const std::vector<int>& sides, const PixelCounts& from,
                           const PixelCounts& to)
{
    int widest = 0;
    passable.forEach([&](int x, int y) { widest = std::max(widest, sides[std::size_t(indexOf(x, y))]); });
    int lo = 0, hi = widest; // a square of lo travels (0: nothing), one above hi does not
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (squareTravels(mid, sides, from, to))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

// Disjoint sets of places, each root knowing whether its set holds a place at
// the start (bit 0) and at the goal (bit 1).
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

// The place where a square of `places`' size is tightest on its way: the
// places are added from the roomiest (largest square side) down until a set
// holds both ends. The place that joins them has room for no larger square
// (else the larger square would travel), and the squares that wide find no
// way without it.
int joiningPlace(const SquarePlaces& places, const std::vector<int>& sides)
{
    int top = 0;
    places.fits.forEach([&](int x, int y) { top = std::max(top, sides[std::size_t(indexOf(x, y))]); });
    std::vector<int> first(std::size_t(top) + 2, 0);
    places.fits.forEach([&](int x, int y) { ++first[std::size_t(top - sides[std::size_t(indexOf(x, y))]) + 1]; });
    for (std::size_t k = 1; k < first.size(); ++k)
        first[k] += first[k - 1];
    std::vector<int> order(std::size_t(first.back()));
    places.fits.forEach([&](int x, int y) {
        const int i = indexOf(x, y);
        order[std::size_t(first[std::size_t(top - sides[std::size_t(i)])]++)] = i;
    });

    Regions regions;
    for (int i : order) {
        const int x = i % Mask::Width, y = i / Mask::Width;
        regions.parent[std::size_t(i)] = i;
        regions.holds[std::size_t(i)] = (places.atStart.test(x, y) ? 1 : 0) | (places.atGoal.test(x, y) ? 2 : 0);
        bool joined = regions.holds[std::size_t(i)] == 3;
        const int nb[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : nb)
            if (n[0] >= 0 && n[1] >= 0 && n[0] < Mask::Width && n[1] < Mask::Height
                && regions.added(indexOf(n[0], n[1])))
                joined = regions.join(i, indexOf(n[0], n[1])) || joined;
        if (joined)
            return i;
    }
    return -1;
}

// Appends the pixels of a straight walk from `from` to `to`, across first and
// then down or up, `from` itself left out.
void walk(std::vector<QPoint>& route, QPoint from, QPoint to)
{
    QPoint p = from;
    while (p.x() != to.x()) {
        p.rx() += p.x() < to.x() ? 1 : -1;
        route.push_back(p);
    }
    while (p.y() != to.y()) {
        p.ry() += p.y() < to.y() ? 1 : -1;
        route.push_back(p);
    }
}

// The pixel of `set` inside `square` nearest to `to` (fewest steps), the first
// by rows of those as near.
QPoint nearestIn(const Mask& set, const QRect& square, QPoint to)
{
    QPoint best(-1, -1);
    int fewest = -1;
    for (int y = square.top(); y <= square.bottom(); ++y)
        for (int x = square.left(); x <= square.right(); ++x)
            if (set.test(x, y) && (fewest < 0 || (QPoint(x, y) - to).manhattanLength() < fewest)) {
                best = QPoint(x, y);
                fewest = (best - to).manhattanLength();
            }
    return best;
}

} // namespace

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
    const std::vector<int> sides = squareSides(passable);
    const PixelCounts fromCounts(from), toCounts(to);
    const int size = widestTravellingSquare(passable, sides, fromCounts, toCounts);
    if (size <= 0)
        return p;
    const SquarePlaces places(size, sides, fromCounts, toCounts);
    const int joining = joiningPlace(places, sides);
    if (joining < 0)
        return p;

    // The way of the squares: the shortest from the start to the joining place,
    // then on to the goal.
    const QPoint jointAt(joining % Mask::Width, joining / Mask::Width);
    Mask joint;
    joint.set(jointAt.x(), jointAt.y());
    Search in, out;
    const int reached = in.run(places.fits, places.atStart, &joint);
    const int end = out.run(places.fits, joint, &places.atGoal);
    if (reached < 0 || end < 0)
        return p;
    std::vector<QPoint> corners = in.routeTo(reached);
    const std::vector<QPoint> onwards = out.routeTo(end);
    corners.insert(corners.end(), onwards.begin() + 1, onwards.end());

    // The tightest place: the middle of the stretch of places, round the
    // joining one, where the square has no room to spare.
    const auto sideAt = [&](QPoint c) { return sides[std::size_t(indexOf(c.x(), c.y()))]; };
    const auto join = std::find(corners.begin(), corners.end(), jointAt);
    auto first = join, last = join;
    while (first != corners.begin() && sideAt(*(first - 1)) == size)
        --first;
    while (last + 1 != corners.end() && sideAt(*(last + 1)) == size)
        ++last;
    const QPoint tight = *(first + (last - first) / 2);
    const QPoint centre((size - 1) / 2, (size - 1) / 2);
    p.width = size;
    p.square = QRect(tight, QSize(size, size));
    p.at = tight + centre;

    // From a start pixel under the first square to its centre, along the
    // centres, and on to a goal pixel under the last: every pixel of a square
    // that fits is passable.
    const QPoint begin = nearestIn(from, QRect(corners.front(), QSize(size, size)), corners.front() + centre);
    p.route.push_back(begin);
    walk(p.route, begin, corners.front() + centre);
    for (std::size_t i = 1; i < corners.size(); ++i)
        p.route.push_back(corners[i] + centre);
    walk(p.route, corners.back() + centre,
         nearestIn(to, QRect(corners.back(), QSize(size, size)), corners.back() + centre));
    return p;
}

double narrowestPassage(const Mask& passable, const Mask& from, const Mask& to)
{
    const std::vector<int> sides = squareSides(passable);
    return widestTravellingSquare(passable, sides, PixelCounts(from), PixelCounts(to));
}

double widestSpot(const Mask& area, QPoint* at)
{
    const std::vector<int> sides = squareSides(area);
    int best = 0;
    QPoint where(-1, -1);
    area.forEach([&](int x, int y) {
        const int side = sides[std::size_t(indexOf(x, y))];
        if (side > best) {
            best = side;
            where = QPoint(x + (side - 1) / 2, y + (side - 1) / 2);
        }
    });
    if (at)
        *at = where;
    return best;
}

Gap thinnestWall(const Mask& from, const Mask& to)
{
    Gap g;
    if (from.empty() || to.empty())
        return g;
    // Out from `from` over every pixel, the first of `to` met is the nearest.
    Mask everywhere;
    everywhere.assign([](int, int) { return true; });
    Search s;
    const int end = s.run(everywhere, from, &to);
    if (end < 0)
        return g;
    g.crossing = s.routeTo(end);
    g.thickness = std::max(0, int(g.crossing.size()) - 2);
    g.at = g.thickness > 0 ? g.crossing[std::size_t(1 + (g.thickness - 1) / 2)] : g.crossing.back();
    return g;
}
