#pragma once
// 成績 - Zorvak: what the run log (Runs.csv) says about a stage. Tries, clears,
// failures by reason, the best time and the mean of the last ten clears; a
// chart of every clear's time with the best-time line; a heat map of where
// runs ended in failure over the course picture; a selector for every stage in
// the log. Not modal: it reads what was added to the log when a run ends while
// it is open. A new run costs what its line costs: the log is read from where
// it was left, the selector gains a row at most, and the figures are worked
// out again only when the run was of the stage on show.
#include "run_statistics.h"

#include <QHash>
#include <QImage>
#include <QWidget>

class Game;
class StageList;
class QComboBox;
class QLabel;
class FailureHeatMap;
class QChart;
class QChartView;

class StatisticsWindow final : public QWidget {
    Q_OBJECT
public:
    static inline const QString Caption = QStringLiteral("成績 - Zorvak");

    StatisticsWindow(const Game& game, QWidget* parent);
    ~StatisticsWindow() override;

    // The game's count of runs ended: when it has moved on, the log is read again.
    void follow(int runsLogged);
    // Reads the log and shows the stage chosen (the loaded stage when asked).
    void reload(bool showLoadedStage);
    // The stage shown (its best-time key).
    QString shownStage() const;
    const RunStatistics& statistics() const { return stats_; }
    QLabel* summary() const { return summary_; }
    QLabel* note() const { return note_; }
    QComboBox* selector() const { return selector_; }
    QChart* chart() const { return chart_; }
    FailureHeatMap* heatMap() const { return heatMap_; }

private:
    void showStage();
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
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    FailureHeatMap* heatMap_ = nullptr;
    QHash<QString, QImage> pictures_;
};

// Where runs ended in failure, counted in small squares and drawn over the
// course picture (unscaled, nearest-neighbour) with a colour scale and its legend.
class FailureHeatMap final : public QWidget {
    Q_OBJECT
public:
    static constexpr int Cell = 8; // pixels of the course a square counts
    static constexpr int LegendWidth = 64;

    explicit FailureHeatMap(QWidget* parent);
    void show(const QImage& picture, const std::vector<StageStatistics::Point>& failures);
    // The count of the square at a course pixel, and the largest count.
    int countAt(int x, int y) const;
    int largest() const { return largest_; }
    // The colour of a count on the scale.
    static QColor colourOf(int count, int largest);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    std::vector<int> counts_;
    int largest_ = 0;
};
