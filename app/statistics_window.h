#pragma once
// 成績 - Zorvak: what the run log (Runs.csv) says about a stage. Tries, clears,
// failures by reason, the best time and the mean of the last ten clears; a
// timeline of every try (each clear's time, and each failure's marked by its
// reason) with the best-time line, on axes that tick on round numbers; a heat
// map of where runs failed, the density over the course picture with its scale;
// a selector for every stage in the log. Not modal: it opens over the game
// window, follows the log while it is open (reading only what was added when
// a run ends), and closes with Esc or its close button.
// A new run costs what its line costs: the log is read from where it was
// left, the selector gains a row at most, and the figures are worked out again
// only when the run was of the stage on show.
#include "run_statistics.h"
#include "stage_charts.h"
#include "timeline_chart.h"

#include <QHash>
#include <QImage>
#include <QWidget>

class Game;
class StageList;
class QComboBox;
class QGraphicsSimpleTextItem;
class QLabel;
class QPushButton;
class FailureHeatMap;
class QChart;

class StatisticsWindow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("成績 - Zorvak");

    // The timeline's module is looked for in `modules` (the program's module
    // folder when empty).
    StatisticsWindow(const Game& game, QWidget* parent, const QString& modules = {});
    ~StatisticsWindow() override;

    // The game's count of runs ended: when it has moved on, the log is read again.
    void follow(int runsLogged);
    // Reads the log and shows the stage chosen (the loaded stage when asked).
    void reload(bool showLoadedStage);
    // Puts the window over the game window (centre on centre), inside the
    // available area of the game window's screen.
    void placeOver(const QWidget& gameWindow);
    // Where a window with this frame goes over the game window's frame: centre
    // on centre, then moved inside the area as far as it fits there (its
    // top-left corner always inside).
    static QPoint placedOver(const QRect& game, const QSize& frame, const QRect& area);
    // The stage shown (its best-time key).
    QString shownStage() const;
    const RunStatistics& statistics() const { return stats_; }
    QLabel* summary() const { return summary_; }
    QLabel* note() const { return note_; }
    QComboBox* selector() const { return selector_; }
    // The timeline (null when its module could not be loaded).
    QChart* chart() const { return timeline_ ? timeline_->chart() : nullptr; }
    // The seconds axis' title, upright above its labels.
    QGraphicsSimpleTextItem* secondsTitle() const { return timeline_ ? timeline_->secondsTitle() : nullptr; }
    FailureHeatMap* heatMap() const { return heatMap_; }
    QLabel* heatTitle() const { return heatTitle_; }
    QPushButton* closeButton() const { return closeButton_; }

private:
    void showStage();
    void showTimeline(const StageStatistics& s, std::optional<int> best);
    QImage pictureOf(const QString& stage);

    const Game& game_;
    RunStatistics stats_;
    QString readError_;
    int runsSeen_ = -1;
    // The stage on show and its runs then: a run of another one redraws nothing.
    struct Shown {
        QString key;
        std::int64_t version = -1;
    } shown_;
    QComboBox* selector_ = nullptr;
    StageList* list_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* note_ = nullptr;
    std::unique_ptr<TimelineChart> timeline_;
    FailureHeatMap* heatMap_ = nullptr;
    QLabel* heatTitle_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QHash<QString, QImage> pictures_;
};

// Where runs ended in failure, as a density over the course picture: the
// picture in dark grey so any course reads the same, the density over it in
// colours from dark purple (few) to pale yellow (the busiest spot), fading out
// where there were none, and beside it the scale from 0 to the largest value.
class FailureHeatMap final : public QWidget {
    Q_OBJECT
public:
    static constexpr int LegendWidth = 96;

    explicit FailureHeatMap(QWidget* parent);
    void show(const QImage& picture, const std::vector<StageStatistics::Failure>& failures);
    const FailureDensity& density() const { return density_; }
    int failures() const { return failures_; }
    // The colour of a density on the scale from 0 to the largest; its alpha
    // says how much of the picture it covers (none at 0).
    static QColor colourOf(double value, double largest);
    // What the scale beside the map reads, from the bottom (0) to the top
    // (the largest value): the value and its text.
    struct Tick {
        double value;
        QString text;
    };
    std::vector<Tick> scaleTicks() const;
    // The course as the map shows it under the density, at a course pixel.
    QColor backgroundAt(int x, int y) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage background_; // the course in dark grey
    QImage heat_;       // the density, one pixel a cell
    FailureDensity density_;
    int failures_ = 0;
};
