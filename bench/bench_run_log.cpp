// The run log: reading a log of a million lines for the statistics window
// (time, and the memory the statistics add at their peak), what the window
// draws for its busiest stage (the timeline and the failures' density), and
// appending one line at the end of a run.
#include "peak_memory.h"
#include "run_log.h"
#include "run_statistics.h"
#include "stage_charts.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>


namespace {

constexpr int MillionLines = 1000000;

// Writes a log of a million runs, the i-th made by run(i), into dir; its path,
// empty when it could not be written.
template <class MakeRun>
QString writeMillionLineLog(const QTemporaryDir& dir, int bytesALine, MakeRun run)
{
    QByteArray all = RunLog::Header;
    all.reserve(qsizetype(bytesALine) * MillionLines);
    for (int i = 0; i < MillionLines; ++i)
        all += RunLog::line(run(i));
    const QString path = dir.filePath(RunLog::FileName);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(all) == all.size() ? path : QString();
}

// A log of a million runs: the eleven built-in stages and a hundred custom
// courses (some paths with commas or quotes), every outcome.
const QString& millionLineLog()
{
    static QTemporaryDir dir;
    static const QString path = writeMillionLineLog(dir, 80, [](int i) {
        static const char* const stages[] = {"旧ステージ1", "旧ステージ2", "旧ステージ3", "旧ステージ4",
                                             "旧ファイナルステージ", "ステージ1", "ステージ2", "ステージ3",
                                             "ステージ4", "ステージ5", "ファイナルステージ"};
        RunRecord r;
        r.when = QDateTime(QDate(2025, 1, 1), QTime(0, 0)).addSecs(i * 7);
        r.stage = i % 10 == 0 ? QStringLiteral("/home/player/courses/my, \"best\" course %1.bmp").arg(i % 100)
                              : QString::fromUtf8(stages[i % 11]);
        r.outcome = RunOutcome(i % RunOutcomeCount);
        r.hundredths = i % 13 == 0 ? std::nullopt : std::optional<int>(1000 + i % 5000);
        r.x = i % 480;
        r.y = i % 360;
        return r;
    });
    return path;
}

// The time of reading the log for the statistics, and the memory that adds at
// its peak: one read in a process of its own (peak_memory.h), before any timed
// read, so no memory the timed reads freed and kept can hide it.
void BM_ReadMillionLineLog(benchmark::State& state)
{
    const QString& log = millionLineLog();
    if (log.isEmpty()) {
        state.SkipWithError("the log could not be written");
        return;
    }
    static const double added = peakAddedByPass([&] {
        RunStatistics stats;
        return stats.refresh(log) && stats.runs() == MillionLines && stats.skippedLines() == 0;
    });
    if (added < 0)
        state.SkipWithError("the memory of a read could not be measured");
    for (auto _ : state) {
        RunStatistics stats;
        if (!stats.refresh(log) || stats.runs() != MillionLines || stats.skippedLines() != 0)
            state.SkipWithError("the log was not read whole");
        benchmark::DoNotOptimize(stats);
    }
    state.counters["MB_added"] = added / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadMillionLineLog)->Unit(benchmark::kMillisecond);

// The timeline (thinned to the window's 2000 points a series) and the
// failures' density over the course for the stage with the most runs.
void BM_ChartsOfTheBusiestStage(benchmark::State& state)
{
    const QString& log = millionLineLog();
    RunStatistics stats;
    if (log.isEmpty() || !stats.refresh(log)) {
        state.SkipWithError("the log could not be read");
        return;
    }
    StageStatistics busiest;
    for (int i = 0; i < stats.stageCount(); ++i)
        if (StageStatistics s = stats.stageAt(i); s.tries > busiest.tries)
            busiest = std::move(s);
    for (auto _ : state) {
        const StageTimeline timeline = stageTimeline(busiest, 2000);
        const FailureDensity density(busiest.failures);
        benchmark::DoNotOptimize(timeline);
        benchmark::DoNotOptimize(density.largest());
    }
    state.counters["tries"] = busiest.tries;
}
BENCHMARK(BM_ChartsOfTheBusiestStage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A log of a million runs of a million different courses (63 MB): every key new.
const QString& millionStageLog()
{
    static QTemporaryDir dir;
    static const QString path = writeMillionLineLog(dir, 64, [](int i) {
        RunRecord r;
        r.when = QDateTime(QDate(2025, 3, 1), QTime(21, 0)).addSecs(i % 3600);
        r.stage = QStringLiteral("/home/player/courses/%1.bmp").arg(i, 7, 10, QLatin1Char('0'));
        r.outcome = RunOutcome(i % RunOutcomeCount);
        r.hundredths = 300 + i % 5000;
        r.x = i % 480;
        r.y = i % 360;
        return r;
    });
    return path;
}

void BM_ReadMillionStageLog(benchmark::State& state)
{
    const QString& log = millionStageLog();
    if (log.isEmpty()) {
        state.SkipWithError("the log could not be written");
        return;
    }
    static const double added = peakAddedByPass([&] {
        RunStatistics stats;
        return stats.refresh(log) && stats.runs() == MillionLines && stats.stageCount() == MillionLines;
    });
    if (added < 0)
        state.SkipWithError("the memory of a read could not be measured");
    for (auto _ : state) {
        RunStatistics stats;
        if (!stats.refresh(log) || stats.runs() != MillionLines || stats.stageCount() != MillionLines)
            state.SkipWithError("the log was not read whole");
        benchmark::DoNotOptimize(stats);
    }
    state.counters["MB_added"] = added / (1024.0 * 1024.0);
    state.counters["file_MB"] = double(QFile(log).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadMillionStageLog)->Unit(benchmark::kMillisecond);

// What a new run costs the statistics of a million-stage log: one more line read.
void BM_OneMoreRunReadAfterAMillionStages(benchmark::State& state)
{
    const QString& base = millionStageLog();
    if (base.isEmpty()) {
        state.SkipWithError("the log could not be written");
        return;
    }
    QTemporaryDir dir;
    const QString log = dir.filePath(RunLog::FileName);
    QFile::copy(base, log);
    RunStatistics stats;
    stats.refresh(log);
    RunRecord r{QDateTime::currentDateTime(), QStringLiteral("ステージ1"), RunOutcome::Wall, 1234, 211, 140};
    for (auto _ : state) {
        RunLog::appendLine(log, RunLog::line(r));
        if (!stats.refresh(log))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(stats.stageAt(stats.indexOf(r.stage)));
    }
}
BENCHMARK(BM_OneMoreRunReadAfterAMillionStages)->Unit(benchmark::kMicrosecond);

void BM_AppendLineAtTheEndOfARun(benchmark::State& state)
{
    QTemporaryDir dir;
    RunLog runLog([&](const QString&) { state.SkipWithError("an append failed"); });
    runLog.setFile(dir.filePath(RunLog::FileName));
    RunRecord r{QDateTime::currentDateTime(), QStringLiteral("ステージ1"), RunOutcome::Wall, 1234, 211, 140};
    for (auto _ : state)
        runLog.append(r);
}
BENCHMARK(BM_AppendLineAtTheEndOfARun)->Unit(benchmark::kMicrosecond);

} // namespace
