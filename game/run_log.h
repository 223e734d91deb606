#pragma once
// Runs.csv: one line for every run played (a replay is no run), beside the
// settings file, for the statistics window and for players' own spreadsheets.
//
//   when,stage,outcome,seconds,x,y
//   2025-03-01T21:04:17,ステージ1,wall,3.25,211,140
//
// UTF-8, a header line, then one line per run: the local time it ended (ISO
// 8601, to the second), the stage's best-time key (quoted as CSV quotes: a
// course's path may hold commas, quotes or line breaks), the outcome
// (run_outcome.h), the run's time in seconds with two decimals (empty when it
// ended before "Go!"), and the pixel where it ended.
//
// A line is appended with one write(2) on a file opened for appending, so two
// copies of the game appending at once never mix their lines; whether the last
// line lacks its line break is decided under the lock the settings file uses,
// so no writer that takes it is ever seen half-way. A write that fails leaves
// the file as it was (a part that landed is cut off again) and is told once
// per session. A last line left without its line break by an older crash is
// never appended to: the next line starts on a line of its own.
//
// The log is a regular file or nothing: a symbolic link, a folder, a FIFO or a
// device at its name is never opened for writing (nor waited on), and an
// append there fails and is told like any other.
#include "run_outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

struct RunRecord {
    QDateTime when;
    QString stage;
    RunOutcome outcome = RunOutcome::Clear;
    std::optional<int> hundredths; // from "Go!"; nothing when it ended before "Go!"
    int x = 0, y = 0;
};

class RunLog {
public:
    static inline const QString FileName = QStringLiteral("Runs.csv");
    static inline const QByteArray Header = QByteArrayLiteral("when,stage,outcome,seconds,x,y\n");

    // tell: shows the player a message (the one about a write that failed).
    explicit RunLog(std::function<void(const QString&)> tell);

    // The log used from now on, and the lock file its appends take (the one
    // the settings file beside it uses; none: appends take no lock).
    void setFile(const QString& path, const QString& lockFile = QString())
    {
        path_ = path;
        lockFile_ = lockFile;
    }
    const QString& file() const { return path_; }

    // Appends the run's line; false (and told once) when it could not be written.
    bool append(const RunRecord& run);

    // The run's line, its line break included.
    static QByteArray line(const RunRecord& run);
    // A field as CSV writes it: quoted (inner quotes doubled) when it holds a
    // comma, a quote, a line break or a blank at either end.
    static QByteArray field(const QByteArray& utf8);
    // Appends one whole line to the file at path (made with its header first
    // when missing), under lockFile when given. Empty on success, else the
    // reason in the player's words.
    static QString appendLine(const QString& path, const QByteArray& line, const QString& lockFile = QString());

private:
    std::function<void(const QString&)> tell_;
    QString path_, lockFile_;
    bool failureTold_ = false;
};
