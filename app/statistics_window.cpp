#include "statistics_window.h"

#include "course.h"
#include "game.h"
#include "look.h"
#include "numbertext.h"
#include "picture.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineSeries>
#include <QListView>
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

// With more stages than this the selector's list drops down below the box as a
// plain scrolled list: the list over the box measures every name before it
// opens, which a log of a million stages would make take seconds.
constexpr int ManyStages = 1000;

} // namespace

// ---- the selector's list -------------------------------------------------------------

// Every stage of the log in the order the log first names them, and the loaded
// stage after them while the log has no run of it. A name is made when the
// list shows it, so a log of a million stages costs the list nothing until it
// is opened, and a new run adds at most one row.
class StageList final : public QAbstractListModel {
public:
    StageList(const RunStatistics& stats, QObject* parent) : QAbstractListModel(parent), stats_(stats) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows_ + (extra_.isEmpty() ? 0 : 1);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        if (role == Qt::DisplayRole)
            return selectorName(keyAt(index.row()));
        if (role == Qt::UserRole || role == Qt::ToolTipRole)
            return keyAt(index.row());
        return {};
    }
    QString keyAt(int row) const { return row < rows_ ? stats_.stageName(row) : extra_; }
    // The row of a stage's key; -1 when the list has none.
    int rowOf(const QString& key) const
    {
        const int index = stats_.indexOf(key);
        if (index >= 0 && index < rows_)
            return index;
        return !extra_.isEmpty() && key == extra_ ? rows_ : -1;
    }
    // Takes in the stages the log has gained since, and the loaded stage.
    void follow(const QString& loaded)
    {
        const QString extra = loaded.isEmpty() || stats_.indexOf(loaded) >= 0 ? QString() : loaded;
        const int rows = stats_.stageCount();
        if (rows < rows_ || extra != extra_) {
            // The log was read again from its start, or the loaded stage changed.
            beginResetModel();
            rows_ = rows;
            extra_ = extra;
            endResetModel();
        } else if (rows > rows_) {
            beginInsertRows(QModelIndex(), rows_, rows - 1);
            rows_ = rows;
            endInsertRows();
        }
    }

private:
    const RunStatistics& stats_;
    int rows_ = 0;  // the log's stages the list shows
    QString extra_; // the loaded stage, while the log has no run of it
};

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
    // A box as wide as a long course name, whatever the list holds: fitting
    // it to the longest name would measure every name of the log.
    selector_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    selector_->setMinimumContentsLength(28);
    selector_->setMinimumWidth(240);
    list_ = new StageList(stats_, selector_);
    selector_->setModel(list_);
    if (auto* view = qobject_cast<QListView*>(selector_->view()))
        view->setUniformItemSizes(true);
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

StatisticsWindow::~StatisticsWindow() = default;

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
    const QString before = readError_;
    const long long skippedBefore = stats_.skippedLines();
    readError_.clear();
    QString why;
    if (!stats_.refresh(game_.view().runLogFile, &why))
        readError_ = why;
    QString select = showLoadedStage ? game_.view().stage : shownStage();
    if (select.isEmpty())
        select = game_.view().stage;
    if (select.isEmpty())
        select = stats_.lastStage();
    {
        const QSignalBlocker quiet(selector_);
        list_->follow(game_.view().stage);
        if (list_->rowCount() > ManyStages && selector_->styleSheet().isEmpty())
            selector_->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        selector_->setCurrentIndex(std::max(0, list_->rowOf(select)));
    }
    // A run of another stage changes nothing shown but the note.
    const int index = stats_.indexOf(shownStage());
    const std::int64_t version = index < 0 ? -1 : stats_.versionOf(index);
    if (shownStage() == shown_.key && version == shown_.version && readError_ == before
        && stats_.skippedLines() == skippedBefore && shown_.key.size() > 0)
        return;
    showStage();
}

QString StatisticsWindow::shownStage() const
{
    return selector_->currentData().toString();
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
    const int index = stats_.indexOf(stage);
    shown_ = {stage, index < 0 ? -1 : stats_.versionOf(index)};
    const StageStatistics s = index < 0 ? StageStatistics() : stats_.stageAt(index);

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
