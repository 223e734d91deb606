#pragma once
// What Runs.csv (run_log.h) says about each stage: tries, clears, failures by
// reason, the clear times in order and where runs ended in failure.
//
// The log is read as a stream, a chunk at a time, and only what was added
// since the last reading is read again; each run is kept in a few bytes, each
// stage's key once, and a stage's figures are gathered from its own runs when
// asked, so the statistics over a log of a million lines, or of a million
// different stages, open fast and stay small. A line that cannot be read (a wrong
// number of columns, a broken quote, bytes that are no UTF-8, a value out of
// range, a last line cut short) is skipped and counted.
#include "run_outcome.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

    // The stages, in the order they first appear in the log.
    int stageCount() const { return int(lastRun_.size()); }
    QString stageName(int index) const;
    // A stage's index, by its best-time key; -1 when the log has no run of it.
    int indexOf(const QString& key) const;
    // Every stage's name, in that order (a list of them all: for a short log).
    QStringList stages() const;
    // What the log says about a stage, gathered from its runs when asked (the
    // work of its own runs, whatever else the log holds); nothing when the log
    // has no run of it.
    std::optional<StageStatistics> stage(const QString& key) const;
    StageStatistics stageAt(int index) const;
    // Changes whenever a run of the stage is read.
    std::int64_t versionOf(int index) const { return lastRun_[std::size_t(index)]; }
    // The stage of the last run read; empty before the first.
    QString lastStage() const { return last_ < 0 ? QString() : stageName(last_); }
    // Runs read, and lines skipped (a last line cut short among them).
    long long runs() const { return runs_; }
    long long skippedLines() const { return skipped_ + (pendingLine() ? 1 : 0); }

    // A record longer than this is no line of the log.
    static constexpr std::size_t MaxRecordBytes = 8192;

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted, Skipping };
    // A growing array kept in blocks of 2^Bits elements: it grows without
    // copying, and never holds much more room than it uses (a vector that
    // doubles can hold twice what a large log needs).
    template <typename T, int Bits = 12>
    class Blocks {
    public:
        void push_back(const T& v)
        {
            if ((size_ & Mask) == 0)
                blocks_.push_back(std::make_unique<T[]>(Size));
            blocks_.back()[size_ & Mask] = v;
            ++size_;
        }
        T& operator[](std::size_t i) { return blocks_[i >> Bits][i & Mask]; }
        const T& operator[](std::size_t i) const { return blocks_[i >> Bits][i & Mask]; }
        std::size_t size() const { return size_; }

    private:
        static constexpr std::size_t Size = std::size_t(1) << Bits, Mask = Size - 1;
        std::vector<std::unique_ptr<T[]>> blocks_;
        std::size_t size_ = 0;
    };
    // One run as read: the stage's run before it, and what it says, in 12
    // bytes; a stage keeps its key once and 12 bytes more.
    struct Run {
        std::int32_t previous; // the same stage's run before this one, -1 for its first
        std::uint32_t timed;   // the outcome in the top 4 bits; the time in hundredths + 1 below (0: none)
        std::int16_t x, y;
    };
    // Keys are kept in blocks of this many bytes (a key is at most MaxStageBytes).
    static constexpr int KeyBlockBits = 19;
    void endField();
    void endRecord();
    // Takes the bytes from `from` on that need no look one by one (no quote, no
    // line break, and no comma outside quotes) into the record; where it stopped.
    std::size_t takePlain(const char* data, std::size_t from, std::size_t size, bool quoted);
    bool pendingLine() const { return state_ != State::FieldStart || !record_.empty() || fields_ > 0; }
    // The stage's index, made when it is new; -1 for a key that is no text.
    int stageIndex(std::string_view key);
    int find(std::string_view key, std::size_t hash) const;
    std::string_view keyAt(int index) const;
    void grow();

    // Every stage's key (UTF-8, as stored), one after the other in blocks, and
    // where each is (its start << 13 | its length); an index of them by hash
    // (open addressing).
    std::vector<std::unique_ptr<char[]>> keyBlocks_;
    std::uint64_t keyBytes_ = 0; // where the next key goes
    Blocks<std::uint64_t> keySpans_;
    std::vector<std::uint64_t> slots_;
    Blocks<std::int32_t> lastRun_; // each stage's newest run, by stage
    Blocks<Run> runList_;          // every run read, in order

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
