/*
 * Turns a stage's statistics into chart data without touching any widget. roundScale searches
 * 1-2-5 intervals from 0.01 upward for the first one that covers the largest value in few enough
 * ticks. stageTimeline converts hundredths to seconds, puts failures into one series per reason
 * and thins long series. FailureDensity counts failures in 2-pixel cells, then blurs the counts
 * with a Gaussian applied first along rows, then along columns. None of these functions keeps
 * state between calls.
 */
#include "stage_charts.h"

#include "course.h"

#include <algorithm>
#include <cmath>

RoundScale roundScale(double largest, int mostTicks, double smallest)
{
    // A zero, negative, NaN or infinite largest is replaced by smallest, or by 1 when smallest is
    // not positive, so the search below always has a finite target.
    if (!(largest > 0) || !std::isfinite(largest))
        largest = smallest > 0 ? smallest : 1;
    mostTicks = std::max(mostTicks, 1);
    // A little room above the largest value, so its point is not on the frame.
    const double wanted = largest * 1.04;
    RoundScale s;
    // Example: largest 23 and mostTicks 5 give wanted 23.92; intervals 1 and 2 need 24 and 12
    // ticks, so 5 wins, with top 25 and no decimals. Largest 0.3 gives 0.312 and stops at 0.1 with
    // 4 ticks, top 0.4 and one decimal.
    for (int exponent = -2;; ++exponent) {
        for (const double step : {1.0, 2.0, 5.0}) {
            const double interval = step * std::pow(10.0, exponent);
            // The small margin keeps an interval equal to smallest, computed through pow, from
            // being skipped by rounding.
            if (interval + 1e-12 < smallest)
                continue;
            // Subtracting 1e-9 keeps an exact multiple from rounding up to an extra tick.
            const double ticks = std::ceil(wanted / interval - 1e-9);
            // Beyond exponent 15 the current interval is taken whatever its tick count, so the
            // loop always ends.
            if (ticks <= mostTicks || exponent > 15) {
                s.interval = interval;
                s.top = std::max(1.0, ticks) * interval;
                s.decimals = exponent >= 0 ? 0 : -exponent;
                return s;
            }
        }
    }
}

namespace {

// Thins points in try order to at most `most`: beyond it, each stretch of
// tries keeps its lowest and its highest point, in their order.
std::vector<QPointF> thinned(std::vector<QPointF> points, int tries, int most)
{
    // A limit below two cannot hold a low and a high point, so the series is left as it is.
    if (int(points.size()) <= most || most < 2)
        return points;
    const int stretches = most / 2;
    // The width is tries over stretches, rounded up: most 2000 and 5000 tries give 1000 stretches
    // of 5 tries, so at most two points per stretch, and at most most points in all, remain.
    const int width = (tries + stretches - 1) / stretches;
    std::vector<QPointF> out;
    out.reserve(std::size_t(most));
    for (std::size_t i = 0; i < points.size();) {
        // Try numbers start at 1, hence the -1; the points must be in try order for each stretch
        // to be one run of consecutive entries.
        const int stretch = (int(points[i].x()) - 1) / width;
        std::size_t end = i;
        while (end < points.size() && (int(points[end].x()) - 1) / width == stretch)
            ++end;
        const auto [low, high] = std::minmax_element(points.begin() + std::ptrdiff_t(i),
                                                     points.begin() + std::ptrdiff_t(end),
                                                     [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
        // With a single point, low and high are the same; otherwise both are kept in try order,
        // and when all y values are equal these are the stretch's first and last points.
        if (low == high) {
            out.push_back(*low);
        } else {
            out.push_back(low < high ? *low : *high);
            out.push_back(low < high ? *high : *low);
        }
        i = end;
    }
    return out;
}

} // namespace

StageTimeline stageTimeline(const StageStatistics& stats, int most)
{
    StageTimeline t;
    t.tries = stats.tries;
    std::vector<QPointF> clears;
    clears.reserve(stats.clearTimes.size());
    // Clear tries and times are paired by index, up to the shorter list.
    for (std::size_t i = 0; i < stats.clearTimes.size() && i < stats.clearTries.size(); ++i)
        clears.emplace_back(stats.clearTries[i], stats.clearTimes[i] / 100.0);
    std::array<std::vector<QPointF>, RunOutcomeCount> failures;
    for (const StageStatistics::Failure& f : stats.failures)
        failures[std::size_t(f.why)].emplace_back(f.tryNumber, f.hundredths < 0 ? 0.0 : f.hundredths / 100.0);
    for (const auto& series : failures)
        for (const QPointF& p : series)
            t.longest = std::max(t.longest, p.y());
    for (const QPointF& p : clears)
        t.longest = std::max(t.longest, p.y());
    t.clears = thinned(std::move(clears), stats.tries, most);
    for (std::size_t i = 0; i < failures.size(); ++i)
        t.failures[i] = thinned(std::move(failures[i]), stats.tries, most);
    return t;
}

FailureDensity::FailureDensity(const std::vector<StageStatistics::Failure>& failures)
    : columns_(CourseWidth / Cell), rows_(CourseHeight / Cell),
      values_(std::size_t(columns_) * std::size_t(rows_), 0.0f)
{
    // With no failures every cell stays 0, and largest stays 0.
    if (failures.empty())
        return;
    // The failures counted in their cells (a run that ended off the course,
    // the pointer out of the window, counts at the course's edge) ...
    std::vector<float> counts(values_.size(), 0.0f);
    for (const StageStatistics::Failure& f : failures) {
        // Clamping puts an off-course position such as x -5 or 9999 into the first or last column.
        const int cx = std::clamp(int(f.x), 0, CourseWidth - 1) / Cell;
        const int cy = std::clamp(int(f.y), 0, CourseHeight - 1) / Cell;
        counts[std::size_t(cy) * std::size_t(columns_) + std::size_t(cx)] += 1.0f;
    }
    // ... then spread along the rows and along the columns with the same
    // fading, 1 at its own cell.
    const double spread = SpreadPx / Cell;
    // SpreadPx 6 over Cell 2 gives a spread of 3 cells and a reach of 9 cells on each side; the
    // weights are exp(-d²/18), 1 at d 0 and about 0.61 at d 3.
    const int reach = int(std::ceil(3 * spread));
    std::vector<float> weights(std::size_t(2 * reach + 1));
    for (int d = -reach; d <= reach; ++d)
        weights[std::size_t(d + reach)] = float(std::exp(-double(d * d) / (2 * spread * spread)));
    std::vector<float> across(values_.size(), 0.0f);
    for (int y = 0; y < rows_; ++y)
        for (int x = 0; x < columns_; ++x) {
            const float c = counts[std::size_t(y) * std::size_t(columns_) + std::size_t(x)];
            // Empty cells add nothing and are skipped; the loop bounds drop any weight that would
            // fall outside the grid, so cells at the edge spread less.
            if (c == 0.0f)
                continue;
            for (int d = std::max(-reach, -x); d <= reach && x + d < columns_; ++d)
                across[std::size_t(y) * std::size_t(columns_) + std::size_t(x + d)] += c * weights[std::size_t(d + reach)];
        }
    // This second pass spreads the row-spread values down the columns, and the two passes together
    // give one failure's two-dimensional fade.
    for (int x = 0; x < columns_; ++x)
        for (int y = 0; y < rows_; ++y) {
            const float c = across[std::size_t(y) * std::size_t(columns_) + std::size_t(x)];
            if (c == 0.0f)
                continue;
            for (int d = std::max(-reach, -y); d <= reach && y + d < rows_; ++d)
                values_[std::size_t(y + d) * std::size_t(columns_) + std::size_t(x)] += c * weights[std::size_t(d + reach)];
        }
    largest_ = *std::max_element(values_.begin(), values_.end());
}

double FailureDensity::at(int x, int y) const
{
    // A default-constructed density has no cells and reads 0 everywhere.
    if (values_.empty() || x < 0 || y < 0 || x >= CourseWidth || y >= CourseHeight)
        return 0;
    return values_[std::size_t(y / Cell) * std::size_t(columns_) + std::size_t(x / Cell)];
}
