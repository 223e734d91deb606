// The module libzorvak-charts.so: the statistics window's timeline in Qt Charts.
#include "timeline_chart.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>

namespace {

// How each failure shows: a shape and a colour of its own (apart in both for
// colour-blind players too), in the order of TimelinePlot::Reason.
struct FailureLook {
    QScatterSeries::MarkerShape shape;
    QColor colour;
};
const FailureLook FailureLooks[TimelinePlot::Reasons] = {
    {QScatterSeries::MarkerShapeRectangle, QColor(213, 94, 0)},
    {QScatterSeries::MarkerShapeTriangle, QColor(204, 121, 167)},
    {QScatterSeries::MarkerShapeRotatedRectangle, QColor(0, 158, 115)},
    {QScatterSeries::MarkerShapeStar, QColor(230, 159, 0)},
};
const QColor ClearColour(0, 114, 178);

class QtTimelineChart final : public TimelineChart {
public:
    explicit QtTimelineChart(QWidget* parent)
    {
        chart_ = new QChart;
        chart_->legend()->setAlignment(Qt::AlignBottom);
        chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
        // Small enough that every reason's word fits beside the others.
        QFont legendFont = chart_->legend()->font();
        legendFont.setPixelSize(11);
        chart_->legend()->setFont(legendFont);
        chart_->setTitle(QStringLiteral("挑戦ごとのタイム"));
        view_ = new QChartView(chart_, parent);
        view_->setObjectName(QStringLiteral("clearTimes"));
        view_->setRenderHint(QPainter::Antialiasing);
        // The seconds axis' title reads upright, above the axis' labels.
        secondsTitle_ = new QGraphicsSimpleTextItem(QStringLiteral("秒"), chart_);
        QObject::connect(chart_, &QChart::plotAreaChanged, chart_,
                         [chart = chart_, title = secondsTitle_] { placeSecondsTitle(*chart, *title); });
    }

    QWidget* view() override { return view_; }
    QChart* chart() override { return chart_; }
    QGraphicsSimpleTextItem* secondsTitle() override { return secondsTitle_; }

    void show(const TimelinePlot& plot) override
    {
        chart_->removeAllSeries();
        // A removed axis is no longer the chart's to delete.
        for (QAbstractAxis* axis : chart_->axes()) {
            chart_->removeAxis(axis);
            delete axis;
        }
        // Every timed clear, joined in the order played.
        auto* clears = new QLineSeries;
        clears->setName(QStringLiteral("クリア"));
        clears->setPen(QPen(ClearColour, 2));
        clears->setColor(ClearColour);
        clears->setPointsVisible(plot.clearPointsShown);
        clears->replace(QList<QPointF>(plot.clears.begin(), plot.clears.end()));
        chart_->addSeries(clears);
        // The best time across the whole timeline.
        auto* bestLine = new QLineSeries;
        bestLine->setName(QStringLiteral("ベスト"));
        bestLine->setPen(QPen(QColor(90, 90, 90), 1.5, Qt::DashLine));
        if (plot.best)
            bestLine->append({QPointF(0, *plot.best), QPointF(plot.triesTop, *plot.best)});
        chart_->addSeries(bestLine);
        // Each failure at its try and its time, by reason.
        for (int reason = 0; reason < TimelinePlot::Reasons; ++reason) {
            const std::vector<QPointF>& points = plot.failures[std::size_t(reason)];
            if (points.empty())
                continue;
            const FailureLook& look = FailureLooks[reason];
            auto* series = new QScatterSeries;
            series->setName(plot.reasonNames[std::size_t(reason)]);
            series->setMarkerShape(look.shape);
            series->setMarkerSize(look.shape == QScatterSeries::MarkerShapeStar ? 13 : 10);
            series->setColor(look.colour);
            series->setBorderColor(look.colour.darker(160));
            series->replace(QList<QPointF>(points.begin(), points.end()));
            chart_->addSeries(series);
        }

        // Both axes tick on round numbers from 0.
        auto* x = new QValueAxis;
        x->setTitleText(QStringLiteral("挑戦（回目）"));
        x->setLabelFormat(QStringLiteral("%d"));
        x->setTickType(QValueAxis::TicksDynamic);
        x->setTickAnchor(0);
        x->setTickInterval(plot.triesInterval);
        x->setMinorTickCount(0);
        x->setRange(0, plot.triesTop);
        auto* y = new QValueAxis;
        y->setTitleVisible(false); // upright above the labels instead (secondsTitle_)
        y->setLabelFormat(QStringLiteral("%.%1f").arg(plot.secondsDecimals));
        y->setTickType(QValueAxis::TicksDynamic);
        y->setTickAnchor(0);
        y->setTickInterval(plot.secondsInterval);
        y->setMinorTickCount(0);
        y->setRange(0, plot.secondsTop);
        chart_->addAxis(x, Qt::AlignBottom);
        chart_->addAxis(y, Qt::AlignLeft);
        for (QAbstractSeries* series : chart_->series()) {
            series->attachAxis(x);
            series->attachAxis(y);
        }
        secondsTitle_->setFont(y->labelsFont());
        secondsTitle_->setBrush(y->labelsBrush());
        placeSecondsTitle(*chart_, *secondsTitle_);
    }

private:
    static void placeSecondsTitle(const QChart& chart, QGraphicsSimpleTextItem& title)
    {
        const QRectF plot = chart.plotArea();
        const QRectF text = title.boundingRect();
        // Right-aligned with the axis' labels, a line above the top one.
        title.setPos(plot.left() - text.width() - 6, plot.top() - 1.5 * text.height() - 2);
    }

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QGraphicsSimpleTextItem* secondsTitle_ = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT TimelineChart* zorvakMakeTimelineChart(QWidget* parent)
{
    return new QtTimelineChart(parent);
}
