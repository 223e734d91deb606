#pragma once
// What the statistics window draws for a stage, worked out from its
// statistics (run_statistics.h) apart from any widget: the timeline of its
// tries (each clear's time and each failure's, by reason), the density of
// failures over the course, and scales that tick on round numbers.
#include "run_statistics.h"

#include <QPointF>
#include <array>
#include <vector>

// A scale from 0 that ticks on round numbers (1, 2 or 5 times a power of
// ten): its top (a whole number of ticks, a little above the largest value)
// and its tick interval, and the decimals a tick's label needs.
struct RoundScale {
    double top = 1;
    double interval = 1;
    int decimals = 0;
};
// At most `mostTicks` intervals up to the top; an interval never below
// `smallest` (1 for counts).
RoundScale roundScale(double largest, int mostTicks = 5, double smallest = 0.01);

// A stage's tries in the order played, as points (try number, seconds): the
// timed clears, and the failures by reason (a failure before "Go!" at 0 s).
// A series of more than `most` points is thinned: each stretch of tries is
// drawn by its fastest and its slowest point, so the shape stays.
struct StageTimeline {
    std::vector<QPointF> clears;
    std::array<std::vector<QPointF>, RunOutcomeCount> failures; // by RunOutcome; Clear's stays empty
    int tries = 0;
    double longest = 0; // the longest time among all the points, seconds
};
StageTimeline stageTimeline(const StageStatistics& stats, int most = 2000);

// Where runs failed, smoothed over the course: every failure counts 1 at its
// place, fading with the distance (half at about 7 px, nothing beyond about
// 18 px), summed over all failures. So a value is about how many failures
// happened at that spot, and the largest value is the busiest spot's.
class FailureDensity {
public:
    static constexpr int Cell = 2;         // course pixels along each side of a cell
    static constexpr double SpreadPx = 6;  // the fading's standard deviation, in course pixels

    FailureDensity() = default;
    explicit FailureDensity(const std::vector<StageStatistics::Failure>& failures);

    // At a course pixel (0 outside the course).
    double at(int x, int y) const;
    double largest() const { return largest_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Row by row, a value for each cell.
    const std::vector<float>& values() const { return values_; }

private:
    int columns_ = 0, rows_ = 0;
    std::vector<float> values_;
    double largest_ = 0;
};
