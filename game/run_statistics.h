#pragma once
// What Runs.csv (run_log.h) says about each stage: tries, clears, failures by
// reason, the clear times in order and where runs ended in failure.
//
// The log is read as a stream, a chunk at a time, and only what was added
// since the last reading is read again, so opening the statistics over a log of
// a million lines stays fast and small. A line that cannot be read (a wrong
// number of columns, a broken quote, bytes that are no UTF-8, a value out of
// range, a last line cut short) is skipped and counted.
#include "run_outcome.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct StageStatistics {
    // A run that ended in failure: its place among the stage's tries, its
    // time, where it ended and why.
    struct Failure {
        int tryNumber = 0;   // 1 for the stage's first run in the log
        int hundredths = -1; // its time from "Go!"; -1 for a run that ended before it
        std::int16_t x = 0, y = 0;
        RunOutcome why = RunOutcome::Wall;
    };
    int tries = 0;
    int clears = 0;
    std::array<int, RunOutcomeCount> outcomes{}; // by RunOutcome
    std::vector<int> clearTimes;                 // hundredths, in the order played
    std::vector<int> clearTries;                 // the try number of each of clearTimes
    std::vector<Failure> failures;               // in the order played

    // The best clear time in hundredths; nothing before the first timed clear.
    std::optional<int> best() const;
    // The mean of the last n clear times, in hundredths.
    std::optional<double> meanOfLast(int n) const;
};

class RunStatistics {
public:
    // Reads what the file holds beyond what was read before: the whole file
    // the first time, and again from its start when it was replaced or cut
    // short. A missing file is an empty log. False when it cannot be read
    // (*why says why).
    bool refresh(const QString& path, QString* why = nullptr);
    // Reads bytes that follow what was read before (the log from its start
    // the first time).
    void feed(const char* data, std::size_t size);
    // Forgets everything read.
    void reset();

    // The stages in the order they first appear in the log.
    const QStringList& stages() const { return names_; }
    const StageStatistics* stage(const QString& key) const;
    // The stage of the last run read; empty before the first.
    QString lastStage() const { return last_ < 0 ? QString() : names_[last_]; }
    // Runs read, and lines skipped (a last line cut short among them).
    long long runs() const { return runs_; }
    long long skippedLines() const { return skipped_ + (pendingLine() ? 1 : 0); }

    // A record longer than this is no line of the log.
    static constexpr std::size_t MaxRecordBytes = 8192;

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted, Skipping };
    void endField();
    void endRecord();
    bool pendingLine() const { return state_ != State::FieldStart || !record_.empty() || fields_ > 0; }
    int stageIndex(const std::string& key);

    std::vector<StageStatistics> stats_;
    QStringList names_;
    std::unordered_map<std::string, int> index_; // stage key as stored -> stats_ index; -1: not UTF-8

    // The record being read: its bytes, where each field ends, and how it went.
    State state_ = State::FieldStart;
    std::string record_;
    std::array<std::size_t, 6> ends_{};
    int fields_ = 0;
    bool bad_ = false;
    int lineBreaks_ = 0;      // inside the record so far
    std::size_t recordBytes_ = 0;

    int last_ = -1;
    long long runs_ = 0, skipped_ = 0;
    // The file read so far: its identity and how far.
    std::uint64_t device_ = 0, inode_ = 0;
    long long offset_ = 0;
};
