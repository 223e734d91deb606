#pragma once
// Private-profile (INI) files with the semantics of the classic Windows calls:
// sections and keys match without regard to case, the first match wins, values
// are trimmed, a missing file, section or key gives the default, a read through a
// buffer of N characters shows at most N - 1 of them, and a write creates file,
// section and key as needed while keeping every other line byte for byte.
//
// The file is stored in code page 932 (codepage.h); keys the format cannot hold
// as they stand are stored escaped (profile_keys.h); the lines are a
// ProfileDocument (profile_document.h).
//
// A file is read and parsed once and read again only when it has changed on
// disk. Every write is a read-change-write of the file as it is on disk now,
// serialised between processes by a lock file beside it ("<name>.lock"), and
// replaces the file whole or not at all (atomic_write.h): two programs writing
// at once lose nothing, and a full disk leaves the old file as it was.
//
// A write never waits long for the lock: when another program holds it past a
// few milliseconds, the write stays pending in memory (merged with newer writes
// to the same key), reads see it as if stored, and it is stored by the next
// write to the file that gets the lock, by retryPending() (the window calls it
// on a timer) or by flushPending() at quit, which waits once, bounded.
//
// A file of BackgroundBytes or more is written on a thread of its own: the
// change is seen at once by every read (as a pending one is), and the file is
// written, flushed to the disk and parsed again meanwhile, so that the window
// never stands still for it, however large the file. What the thread did is
// taken in by the next call (retryPending() on the window's timer, any write,
// finishWrites()); a write there that fails is told to the failure listeners.
//
// Only a regular file of at most MaxFileBytes is read. Anything else at the path
// (a FIFO, a device, a folder, a file that may not be read, a larger file) is
// never read, rewritten or copied: reads give the defaults and writes are
// refused, and problem() says why. No write makes the file larger than that:
// a change that would is refused and the file stays byte for byte.
#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class ProfileDocument;

class Profile {
public:
    // The largest settings file read: far above any real one (a million best
    // times of custom courses take about 50 MB), small enough that reading and
    // parsing it stays within a second and the memory figures.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    // From this size on, a file is written on a thread of its own.
    static constexpr qint64 BackgroundBytes = 1024 * 1024;

    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // GetPrivateProfileString: the value of key in section, or def; at most
    // bufferSize - 1 characters (nothing for a buffer size below 1).
    QString readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                       const QString& file) const;
    // GetPrivateProfileInt: the leading integer of the value (an optional sign,
    // then digits; 0 when there are none), or def when the key is missing.
    int readInt(const QString& section, const QString& key, int def, const QString& file) const;
    // WritePrivateProfileString: true when the file on disk now holds the value,
    // or will once another program lets go of the lock (the write is pending).
    // On failure *why (when given) says why, in the user's words.
    bool writeString(const QString& section, const QString& key, const QString& value, const QString& file,
                     QString* why = nullptr);

    // The value stored now (nothing when missing) -> the value to store, or
    // nothing to leave the file as it is.
    using Change = std::function<std::optional<QString>(const std::optional<QString>& stored)>;
    // Read-change-write of one key under the file's lock: change sees the value
    // the file holds at this moment, whoever wrote it. True when the file now
    // holds what change asked for, or the write is pending: then change is kept
    // and called again later, with the value stored then (so it must own what it
    // uses), and a newer change of the same key is applied to what it gives.
    bool update(const QString& section, const QString& key, const QString& file, const Change& change,
                QString* why = nullptr);

    // Whether a write of the key waits for the lock.
    bool isPending(const QString& section, const QString& key, const QString& file) const;
    bool hasPending() const { return !pending_.isEmpty(); }
    // Calls done once the pending write of the key has reached the file (at once
    // when nothing of it is pending), with the value stored then.
    void whenStored(const QString& section, const QString& key, const QString& file,
                    std::function<void(const std::optional<QString>& stored)> done);
    // Tries every pending write again, without waiting for a lock. True when
    // nothing is pending any more.
    bool retryPending();
    // At quit: tries every pending write, waiting at most timeoutMs for each
    // file's lock. True when everything reached the file; otherwise *why says
    // what was not stored and, for a lock still held, names the lock file.
    bool flushPending(int timeoutMs, QString* why = nullptr);

    // Waits for the writes under way on their threads and takes in what they
    // did (what waits for another program's lock stays pending).
    void finishWrites();
    // Whether a write of file is under way on its thread.
    bool writing(const QString& file) const { return jobs_.count(file) != 0; }

    // Told (on this thread, when it is taken in) of a write on its own thread
    // that failed: the file and why, in the user's words. The token removes it.
    using FailureListener = std::function<void(const QString& file, const QString& why)>;
    int addFailureListener(FailureListener listener);
    void removeFailureListener(int token);

    // Why file cannot be used as a settings file now (it exists but is no regular
    // file, may not be read, or is larger than MaxFileBytes), in the user's
    // words; empty when it can (a missing file can: it is created by a write).
    QString problem(const QString& file) const;

    // The leading integer of a stored value, as readInt reads it.
    static int leadingInt(const QString& value);

private:
    struct Cached;
    struct Job;
    struct Pending {
        QString section, key;
        Change change;
        std::vector<std::function<void(const std::optional<QString>&)>> whenStored;
        quint64 generation = 0; // which version of the change a write on its thread took
    };
    enum class Outcome { Stored, Locked, Failed, Stale };
    // One read-change-write under the lock of every pending write of file and,
    // when given, one more change; waits up to waitMs for the lock.
    Outcome store(const QString& file, const Pending* more, int waitMs, QString* why);
    const Pending* pendingOf(const QString& section, const QString& key, const QString& file) const;
    // The file's document as it is on disk now; null when it exists but cannot
    // be read (a missing file is an empty document).
    std::shared_ptr<const ProfileDocument> current(const QString& file) const;

    // Keeps mine as the pending write of its key (replacing an earlier one).
    void keepPending(const QString& file, Pending mine);
    // Starts a write of every pending change of file on a thread of its own.
    void startJob(const QString& file);
    // Takes in what the threads that have ended did.
    void collect();
    void take(Job& job);
    bool large(const QString& file) const;

    mutable QHash<QString, std::shared_ptr<Cached>> cache_;
    QHash<QString, std::vector<Pending>> pending_; // by file, in the order first written
    std::map<QString, std::unique_ptr<Job>> jobs_; // writes under way on their threads, by file
    std::map<int, FailureListener> failureListeners_;
    int nextListener_ = 0;
    quint64 nextGeneration_ = 0;
};
