#include "statistics_window.h"

#include "course.h"
#include "game.h"
#include "look.h"
#include "numbertext.h"
#include "picture.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <cmath>

namespace {

// A series of the timeline draws at most this many points: beyond it, each
// stretch of tries is drawn by its fastest and slowest time, so the shape
// stays and a log of a million runs still draws at once.
constexpr int MostChartPoints = 2000;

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

namespace {

// The scale's colours, from few failures to the busiest spot: dark purple,
// magenta, red, orange, pale yellow (as perceptual colour maps run, readable
// in every colour blindness by their lightness alone).
QColor scaleColour(double t)
{
    static const QColor stops[] = {QColor(40, 11, 84), QColor(101, 21, 110), QColor(188, 55, 84),
                                   QColor(249, 142, 9), QColor(252, 255, 164)};
    constexpr int last = int(std::size(stops)) - 1;
    t = std::clamp(t, 0.0, 1.0) * last;
    const int i = std::min(int(t), last - 1);
    const double f = t - i;
    const QColor& a = stops[i];
    const QColor& b = stops[i + 1];
    return QColor(int(a.red() + (b.red() - a.red()) * f + 0.5), int(a.green() + (b.green() - a.green()) * f + 0.5),
                  int(a.blue() + (b.blue() - a.blue()) * f + 0.5));
}

// The course under the map: its lightness, dark, so every course reads alike
// and the density's colours stand out on it.
QRgb darkGrey(QRgb c)
{
    const int v = 24 + (qGray(c) * 2) / 5;
    return qRgb(v, v, v);
}

// The grey the legend's bar is drawn over, as the map's course on average.
const QColor LegendGround(64, 64, 64);

QColor over(const QColor& top, const QColor& ground)
{
    const double a = top.alphaF();
    return QColor(int(top.red() * a + ground.red() * (1 - a) + 0.5), int(top.green() * a + ground.green() * (1 - a) + 0.5),
                  int(top.blue() * a + ground.blue() * (1 - a) + 0.5));
}

} // namespace

FailureHeatMap::FailureHeatMap(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("failureHeatMap"));
    setFixedSize(CourseWidth + LegendWidth, CourseHeight);
    setAccessibleName(QStringLiteral("失敗した場所"));
}

void FailureHeatMap::show(const QImage& picture, const std::vector<StageStatistics::Failure>& failures)
{
    background_ = QImage(CourseWidth, CourseHeight, QImage::Format_RGB32);
    background_.fill(QColor(48, 48, 48));
    if (!picture.isNull()) {
        const QImage course = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < std::min(CourseHeight, course.height()); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(course.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(background_.scanLine(y));
            for (int x = 0; x < std::min(CourseWidth, course.width()); ++x)
                out[x] = darkGrey(in[x]);
        }
    }
    density_ = FailureDensity(failures);
    failures_ = int(failures.size());
    heat_ = QImage(density_.columns(), density_.rows(), QImage::Format_ARGB32);
    heat_.fill(Qt::transparent);
    for (int y = 0; y < density_.rows(); ++y)
        for (int x = 0; x < density_.columns(); ++x)
            if (const float v = density_.values()[std::size_t(y) * std::size_t(density_.columns()) + std::size_t(x)])
                heat_.setPixelColor(x, y, colourOf(v, density_.largest()));
    setAccessibleDescription(failures_ == 0 ? QStringLiteral("失敗はまだありません")
                                            : QStringLiteral("失敗 %1 回、いちばん多い場所で約 %2 回")
                                                  .arg(failures_)
                                                  .arg(density_.largest(), 0, 'f', 1));
    update();
}

QColor FailureHeatMap::colourOf(double value, double largest)
{
    if (!(largest > 0) || value <= largest * 0.01)
        return Qt::transparent;
    const double t = std::min(value / largest, 1.0);
    QColor c = scaleColour(t);
    // Faint where few failed, so the course shows through; opaque from
    // about half the busiest spot's value.
    c.setAlphaF(float(std::min(1.0, 0.2 + 1.6 * t)));
    return c;
}

std::vector<FailureHeatMap::Tick> FailureHeatMap::scaleTicks() const
{
    const double largest = density_.largest();
    if (!(largest > 0))
        return {};
    const RoundScale scale = roundScale(largest, 4);
    std::vector<Tick> ticks;
    for (int i = 0; i * scale.interval <= largest + 1e-9; ++i)
        ticks.push_back({i * scale.interval, QString::number(i * scale.interval, 'f', scale.decimals)});
    // The top of the scale is the largest value itself, with a decimal at least.
    const QString top = QString::number(largest, 'f', std::max(scale.decimals, 1));
    if (ticks.size() > 1 && largest - ticks.back().value < 0.15 * scale.interval)
        ticks.pop_back();
    ticks.push_back({largest, top});
    return ticks;
}

QColor FailureHeatMap::backgroundAt(int x, int y) const
{
    return background_.valid(x, y) ? background_.pixelColor(x, y) : QColor();
}

void FailureHeatMap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect course(0, 0, CourseWidth, CourseHeight);
    if (background_.isNull())
        painter.fillRect(course, QColor(48, 48, 48));
    else
        painter.drawImage(course.topLeft(), background_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(course, heat_);
    painter.setFont(noticeFont());
    if (failures_ == 0) {
        painter.setPen(QColor(230, 230, 230));
        painter.drawText(course, Qt::AlignCenter, QStringLiteral("失敗はまだありません"));
        return;
    }

    // The scale: the colours from 0 (bottom) to the largest value (top), as
    // they look over the course, and its round values.
    const QRect bar(CourseWidth + 12, 28, 14, CourseHeight - 48);
    const double largest = density_.largest();
    for (int y = 0; y < bar.height(); ++y) {
        const double value = largest * (1.0 - double(y) / double(bar.height() - 1));
        painter.fillRect(QRect(bar.left(), bar.top() + y, bar.width(), 1), over(colourOf(value, largest), LegendGround));
    }
    painter.setPen(palette().windowText().color());
    painter.drawRect(bar.adjusted(0, 0, -1, -1));
    painter.drawText(QRect(CourseWidth + 4, 0, LegendWidth - 4, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("付近の失敗"));
    for (const Tick& t : scaleTicks()) {
        const int y = bar.bottom() - int(std::lround(t.value / largest * (bar.height() - 1)));
        painter.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        painter.drawText(QRect(bar.right() + 7, y - 9, LegendWidth - bar.width() - 20, 18),
                         Qt::AlignLeft | Qt::AlignVCenter, t.text);
    }
}

// ---- the window ----------------------------------------------------------------------

namespace {

// The failures' reasons in the timeline's order.
constexpr RunOutcome TimelineReasons[TimelinePlot::Reasons] = {RunOutcome::Wall, RunOutcome::Hazard,
                                                               RunOutcome::Release, RunOutcome::Timeout};

} // namespace

StatisticsWindow::StatisticsWindow(const Game& game, QWidget* parent, const QString& modules)
    : QWidget(parent, Qt::Window), game_(game)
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

    // The timeline, from its module; without it, why it is missing.
    QString why;
    timeline_ = loadTimelineChart(this, modules, &why);
    QWidget* timelineView = timeline_ ? timeline_->view() : nullptr;
    if (!timelineView) {
        auto* missing = new QLabel(QStringLiteral("グラフの部品を読み込めません (%1)").arg(why), this);
        missing->setObjectName(QStringLiteral("timelineMissing"));
        missing->setTextFormat(Qt::PlainText);
        missing->setWordWrap(true);
        missing->setAlignment(Qt::AlignCenter);
        timelineView = missing;
    }
    timelineView->setMinimumSize(440, CourseHeight + 40);

    heatMap_ = new FailureHeatMap(this);
    heatTitle_ = new QLabel(QStringLiteral("失敗した場所"), this);
    heatTitle_->setObjectName(QStringLiteral("heatTitle"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    closeButton_ = buttons->button(QDialogButtonBox::Close);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ステージ:"), this));
    top->addWidget(selector_);
    top->addStretch();
    auto* heat = new QVBoxLayout;
    heat->addWidget(heatTitle_);
    heat->addWidget(heatMap_);
    heat->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(timelineView, 1);
    middle->addLayout(heat);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note_, 1);
    bottom->addWidget(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(summary_);
    all->addLayout(middle, 1);
    all->addLayout(bottom);

    connect(selector_, &QComboBox::currentIndexChanged, this, [this] { showStage(); });
}

QPoint StatisticsWindow::placedOver(const QRect& game, const QSize& frame, const QRect& area)
{
    QRect r(QPoint(0, 0), frame);
    r.moveCenter(game.center());
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() - r.width() + 1)));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() - r.height() + 1)));
    return r.topLeft();
}

void StatisticsWindow::placeOver(const QWidget& gameWindow)
{
    const QScreen* screen = gameWindow.screen();
    if (!screen)
        return;
    // The size its layout gives it, and the frame around it once shown.
    layout()->activate();
    const QSize frame = frameGeometry().size().expandedTo(size());
    move(placedOver(gameWindow.frameGeometry(), frame, screen->availableGeometry()));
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
    // No stage shown (an empty log, no stage loaded): no course under the
    // heat map. The game's picture then is the title's.
    if (stage.isEmpty())
        return {};
    if (stage == game_.view().stage)
        return game_.surface().picture();
    if (const auto it = pictures_.constFind(stage); it != pictures_.constEnd())
        return *it;
    const BuiltinCourse* builtin = builtinCourseNamed(stage);
    const QImage picture = readCoursePicture(builtin ? builtinCoursePath(*builtin) : stage, nullptr);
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

    showTimeline(s, best);
    heatTitle_->setText(QStringLiteral("失敗した場所（%1 回）").arg(s.failures.size()));
    heatMap_->show(pictureOf(stage), s.failures);
}

void StatisticsWindow::showTimeline(const StageStatistics& s, std::optional<int> best)
{
    if (!timeline_)
        return;
    const StageTimeline timeline = stageTimeline(s, MostChartPoints);
    TimelinePlot plot;
    plot.clears = timeline.clears;
    plot.clearPointsShown = timeline.clears.size() <= 200;
    const RoundScale tries = roundScale(timeline.tries, 8, 1);
    plot.triesTop = tries.top;
    plot.triesInterval = tries.interval;
    double longest = timeline.longest;
    if (best) {
        plot.best = *best / 100.0;
        longest = std::max(longest, *plot.best);
    }
    // Each failure at its try and its time, by reason (before "Go!": 0 s).
    for (int i = 0; i < TimelinePlot::Reasons; ++i) {
        plot.reasonNames[std::size_t(i)] = outcomeWord(TimelineReasons[i]);
        plot.failures[std::size_t(i)] = timeline.failures[std::size_t(TimelineReasons[i])];
    }
    const RoundScale secondsScale = roundScale(longest, 5);
    plot.secondsTop = secondsScale.top;
    plot.secondsInterval = secondsScale.interval;
    plot.secondsDecimals = secondsScale.decimals;
    timeline_->show(plot);
}
