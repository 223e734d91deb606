#pragma once
// The statistics window's timeline of tries, drawn with Qt Charts. Qt Charts
// (and the Qt OpenGL it brings) is the module libzorvak-charts.so, loaded when
// the statistics window first opens instead of at every start (modules.h).
// The window works out what to draw; the chart only draws it, so the module
// needs nothing of the game.
#include <QPointF>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QGraphicsSimpleTextItem;
class QWidget;

struct TimelinePlot {
    // The reasons a try failed, each drawn in a shape and a colour of its own.
    enum Reason { Wall, Hazard, Release, Timeout, Reasons };

    std::vector<QPointF> clears; // (try, seconds) of every timed clear, in order
    bool clearPointsShown = true; // each clear's point marked (when there are few)
    std::optional<double> best;   // the best time, seconds
    std::array<QString, Reasons> reasonNames;
    std::array<std::vector<QPointF>, Reasons> failures;
    // Both axes run from 0 to their top and tick on round numbers.
    double triesTop = 1, triesInterval = 1;
    double secondsTop = 1, secondsInterval = 1;
    int secondsDecimals = 0;
};

class TimelineChart {
public:
    virtual ~TimelineChart() = default;
    // The chart's view: a child of the widget it was made for.
    virtual QWidget* view() = 0;
    virtual QChart* chart() = 0;
    // The seconds axis' title, upright above its labels.
    virtual QGraphicsSimpleTextItem* secondsTitle() = 0;
    // Replaces what is drawn.
    virtual void show(const TimelinePlot& plot) = 0;
};

// The module's entry: a chart whose view is a new child of `parent`.
using MakeTimelineChart = TimelineChart*(QWidget* parent);
inline constexpr const char* MakeTimelineChartEntry = "zorvakMakeTimelineChart";

// A chart from the module in `modules` (the program's module folder when
// empty), or null with the reason in *why.
std::unique_ptr<TimelineChart> loadTimelineChart(QWidget* parent, const QString& modules, QString* why);
