#include "statistics_window.h"

#include "course.h"
#include "game.h"
#include "look.h"
#include "numbertext.h"
#include "picture.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// The chart draws at most this many points: beyond it, each stretch of clears
// is drawn by its fastest and slowest time, so the shape stays and a log of a
// million clears still draws at once.
constexpr int MostChartPoints = 4000;

QString seconds(double hundredths)
{
    return QString::number(hundredths / 100.0, 'f', 2) + QStringLiteral("秒");
}

// A stage as the selector names it: a built-in stage by its name, a course by
// its file name (the full path is the item's tip).
QString selectorName(const QString& stage)
{
    if (builtinCourseNamed(stage))
        return stage;
    QString name = QFileInfo(stage).fileName();
    if (name.isEmpty())
        name = stage;
    name.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return name;
}

} // namespace

// ---- the heat map ------------------------------------------------------------------

FailureHeatMap::FailureHeatMap(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("failureHeatMap"));
    setFixedSize(CourseWidth + LegendWidth, CourseHeight);
}

void FailureHeatMap::show(const QImage& picture, const std::vector<StageStatistics::Point>& failures)
{
    picture_ = picture;
    const int columns = CourseWidth / Cell, rows = CourseHeight / Cell;
    counts_.assign(std::size_t(columns * rows), 0);
    largest_ = 0;
    for (const StageStatistics::Point& p : failures) {
        // A run that ended off the course (the pointer left the window) counts at its edge.
        const int cx = std::clamp(int(p.x), 0, CourseWidth - 1) / Cell;
        const int cy = std::clamp(int(p.y), 0, CourseHeight - 1) / Cell;
        largest_ = std::max(largest_, ++counts_[std::size_t(cy * columns + cx)]);
    }
    update();
}

int FailureHeatMap::countAt(int x, int y) const
{
    if (counts_.empty() || x < 0 || y < 0 || x >= CourseWidth || y >= CourseHeight)
        return 0;
    return counts_[std::size_t((y / Cell) * (CourseWidth / Cell) + x / Cell)];
}

QColor FailureHeatMap::colourOf(int count, int largest)
{
    // From a cool blue for one failure through yellow to red for the most.
    const double t = largest <= 1 ? 1.0 : double(count - 1) / double(largest - 1);
    const QColor cool(40, 90, 255), warm(255, 230, 0), hot(255, 0, 0);
    const auto mix = [](const QColor& a, const QColor& b, double f) {
        return QColor(int(a.red() + (b.red() - a.red()) * f), int(a.green() + (b.green() - a.green()) * f),
                      int(a.blue() + (b.blue() - a.blue()) * f), 200);
    };
    return t < 0.5 ? mix(cool, warm, t * 2) : mix(warm, hot, (t - 0.5) * 2);
}

void FailureHeatMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.fillRect(rect(), palette().window());
    const QRect course(0, 0, CourseWidth, CourseHeight);
    if (picture_.isNull())
        painter.fillRect(course, QColor(128, 128, 128));
    else
        painter.drawImage(QPoint(0, 0), picture_, course);
    // The course dimmed a little, so the squares stand out on any colours.
    painter.fillRect(course, QColor(0, 0, 0, 90));
    const int columns = CourseWidth / Cell;
    // Each square outlined in black, so it stands out on a course of the same colour.
    painter.setPen(QPen(Qt::black, 1));
    for (std::size_t i = 0; i < counts_.size(); ++i)
        if (counts_[i] > 0) {
            painter.setBrush(colourOf(counts_[i], largest_));
            painter.drawRect(QRect(int(i) % columns * Cell, int(i) / columns * Cell, Cell - 1, Cell - 1));
        }
    painter.setBrush(Qt::NoBrush);

    // The legend: the scale from one failure (bottom) to the most (top).
    const QRect bar(CourseWidth + 10, 24, 16, CourseHeight - 48);
    for (int y = 0; y < bar.height(); ++y) {
        const double f = 1.0 - double(y) / double(bar.height() - 1);
        const int count = largest_ <= 1 ? 1 : 1 + int(f * (largest_ - 1) + 0.5);
        QColor c = colourOf(count, std::max(largest_, 1));
        c.setAlpha(255);
        painter.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), c);
    }
    painter.setPen(palette().windowText().color());
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    painter.setFont(noticeFont());
    const QRect label(CourseWidth + 2, 0, LegendWidth - 2, 20);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("失敗の数"));
    painter.drawText(QRect(bar.right() + 4, bar.top() - 8, 36, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(std::max(largest_, 1)));
    painter.drawText(QRect(bar.right() + 4, bar.bottom() - 8, 36, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("1"));
}

// ---- the window ----------------------------------------------------------------------

StatisticsWindow::StatisticsWindow(const Game& game, QWidget* parent) : QWidget(parent, Qt::Window), game_(game)
{
    setObjectName(QStringLiteral("StatisticsWindow"));
    setWindowTitle(Caption);
    setFont(statisticsFont());

    selector_ = new QComboBox(this);
    selector_->setObjectName(QStringLiteral("stageSelector"));
    selector_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    selector_->setMinimumWidth(240);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setTextFormat(Qt::PlainText);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    chart_->setTitle(QStringLiteral("クリアタイム"));
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("clearTimes"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(440, CourseHeight + 40);

    heatMap_ = new FailureHeatMap(this);
    auto* heatTitle = new QLabel(QStringLiteral("失敗した場所"), this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ステージ:"), this));
    top->addWidget(selector_);
    top->addStretch();
    auto* heat = new QVBoxLayout;
    heat->addWidget(heatTitle);
    heat->addWidget(heatMap_);
    heat->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(chartView_, 1);
    middle->addLayout(heat);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(summary_);
    all->addLayout(middle, 1);
    all->addWidget(note_);

    connect(selector_, &QComboBox::currentIndexChanged, this, [this] { showStage(); });
}

void StatisticsWindow::follow(int runsLogged)
{
    if (runsLogged == runsSeen_)
        return;
    runsSeen_ = runsLogged;
    if (isVisible())
        reload(false);
}

void StatisticsWindow::reload(bool showLoadedStage)
{
    readError_.clear();
    QString why;
    if (!stats_.refresh(game_.view().runLogFile, &why))
        readError_ = why;
    QString select = showLoadedStage ? game_.view().stage : shownStage();
    if (select.isEmpty())
        select = game_.view().stage;
    if (select.isEmpty())
        select = stats_.lastStage();
    fillSelector(select);
    showStage();
}

QString StatisticsWindow::shownStage() const
{
    return selector_->currentData().toString();
}

void StatisticsWindow::fillSelector(const QString& select)
{
    QStringList stages = stats_.stages();
    // The loaded stage is offered before its first run too.
    if (!game_.view().stage.isEmpty() && !stages.contains(game_.view().stage))
        stages << game_.view().stage;
    const QSignalBlocker quiet(selector_);
    selector_->clear();
    for (const QString& stage : stages) {
        selector_->addItem(selectorName(stage), stage);
        selector_->setItemData(selector_->count() - 1, stage, Qt::ToolTipRole);
    }
    selector_->setCurrentIndex(std::max(0, int(stages.indexOf(select))));
}

QImage StatisticsWindow::pictureOf(const QString& stage)
{
    if (stage == game_.view().stage)
        return game_.surface().picture();
    if (const auto it = pictures_.constFind(stage); it != pictures_.constEnd())
        return *it;
    QImage picture;
    if (const BuiltinCourse* builtin = builtinCourseNamed(stage)) {
        picture = QImage(builtinCoursePath(*builtin));
    } else {
        QString why;
        picture = readCoursePicture(stage, &why);
    }
    pictures_.insert(stage, picture);
    return picture;
}

void StatisticsWindow::showStage()
{
    const QString stage = shownStage();
    static const StageStatistics none;
    const StageStatistics* found = stats_.stage(stage);
    const StageStatistics& s = found ? *found : none;

    std::optional<int> best = s.best();
    if (const auto stored = game_.parts().records.storedBest(stage); stored && (!best || *stored < *best))
        best = stored;
    const int failures = s.tries - s.clears;
    QString text = QStringLiteral("挑戦 %1 回　クリア %2 回　クリア率 %3%\n")
                       .arg(s.tries)
                       .arg(s.clears)
                       .arg(s.tries ? QString::number(100.0 * s.clears / s.tries, 'f', 1) : QStringLiteral("-"));
    text += QStringLiteral("失敗 %1 回（壁 %2　障害物 %3　ゴールの外 %4　時間切れ %5）\n")
                .arg(failures)
                .arg(s.outcomes[std::size_t(RunOutcome::Wall)])
                .arg(s.outcomes[std::size_t(RunOutcome::Hazard)])
                .arg(s.outcomes[std::size_t(RunOutcome::Release)])
                .arg(s.outcomes[std::size_t(RunOutcome::Timeout)]);
    const auto mean = s.meanOfLast(10);
    text += QStringLiteral("ベストタイム %1　最近10回のクリアの平均 %2")
                .arg(best ? seconds(*best) : QStringLiteral("-"), mean ? seconds(*mean) : QStringLiteral("-"));
    summary_->setText(text);

    QStringList notes;
    if (!readError_.isEmpty())
        notes << QStringLiteral("記録「%1」を読めませんでした（%2）").arg(game_.view().runLogFile, readError_);
    if (const long long skipped = stats_.skippedLines())
        notes << QStringLiteral("読めない行が %1 行あったので飛ばしました。").arg(skipped);
    note_->setText(notes.join(QLatin1Char('\n')));
    note_->setVisible(!notes.isEmpty());

    // The chart: each clear's time in order, and the best-time line.
    chart_->removeAllSeries();
    // A removed axis is no longer the chart's to delete.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    auto* times = new QLineSeries;
    times->setName(QStringLiteral("クリアタイム"));
    times->setPointsVisible(s.clearTimes.size() <= 200);
    QList<QPointF> points;
    const std::size_t n = s.clearTimes.size();
    if (n <= std::size_t(MostChartPoints)) {
        for (std::size_t i = 0; i < n; ++i)
            points << QPointF(double(i + 1), s.clearTimes[i] / 100.0);
    } else {
        const std::size_t stretch = (n + MostChartPoints / 2 - 1) / (MostChartPoints / 2);
        for (std::size_t i = 0; i < n; i += stretch) {
            const auto end = s.clearTimes.begin() + std::ptrdiff_t(std::min(n, i + stretch));
            const auto [low, high] = std::minmax_element(s.clearTimes.begin() + std::ptrdiff_t(i), end);
            const bool lowFirst = low < high;
            const auto at = [&](auto it) { return double(it - s.clearTimes.begin() + 1); };
            points << QPointF(at(lowFirst ? low : high), (lowFirst ? *low : *high) / 100.0);
            points << QPointF(at(lowFirst ? high : low), (lowFirst ? *high : *low) / 100.0);
        }
    }
    times->replace(points);
    chart_->addSeries(times);
    auto* bestLine = new QLineSeries;
    bestLine->setName(QStringLiteral("ベストタイム"));
    QPen dashed(QColor(220, 0, 0), 2, Qt::DashLine);
    bestLine->setPen(dashed);
    const double right = double(n) + 1;
    if (best)
        bestLine->append({QPointF(0, *best / 100.0), QPointF(right, *best / 100.0)});
    chart_->addSeries(bestLine);
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("クリア（回目）"));
    x->setLabelFormat(QStringLiteral("%d"));
    // Whole clears on the axis, about five labels whatever their number.
    double interval = 1;
    for (int i = 1; double(n) / interval > 6; ++i)
        interval = (i % 3 == 0 ? 1 : i % 3 == 1 ? 2 : 5) * std::pow(10.0, i / 3); // 1, 2, 5, 10, 20, 50, ...
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(interval);
    x->setRange(0, right);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("秒"));
    double top = best ? *best / 100.0 : 1.0;
    for (const int t : s.clearTimes)
        top = std::max(top, t / 100.0);
    y->setRange(0, top * 1.1 + 0.5);
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart_->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }

    heatMap_->show(pictureOf(stage), s.failures);
}
