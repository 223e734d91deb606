#include "profile.h"

#include "atomic_write.h"
#include "profile_document.h"
#include "regular_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <sys/stat.h>

namespace {

// What tells one version of a file from the next without reading it: a write
// through atomic_write makes a new inode; an editor that rewrites in place
// changes the size or the modification time.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileState of(const struct stat& st)
    {
        return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileState& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
               && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
               && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Up to this size a file is read again on every look and compared with what was
// parsed, so an edit within one tick of the file system's clock is never missed;
// a larger file is read again only when its state changes.
constexpr off_t AlwaysCompared = 256 * 1024;

// How long a write waits for another program's write to end before it stays
// pending (another copy's write takes a few milliseconds; a longer wait would
// stop the window), and how old a lock must be to count as left behind by a
// program that hangs (a lock whose program has ended is taken over at once).
constexpr int ShortLockWaitMs = 25;
constexpr int StaleLockMs = 10000;
// A write on its own thread can wait longer; a lock still held then leaves the
// write pending, and it is tried again on the window's timer.
constexpr int BackgroundLockWaitMs = 2000;

// QLockFile's own wait sleeps ever longer (100 ms, 200 ms, ...), so a program
// that writes often would keep the lock from one that waits: here the waiter
// looks again every few milliseconds.
bool takeLock(QLockFile& lock, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (int round = 0;; ++round) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= waitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (round * 7919) % 2500));
    }
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A pending change followed by a newer one of the same key: the newer one sees
// what the older one would store, so each keeps its own rule (a best time is
// never raised by a worse one that came later).
Profile::Change followedBy(Profile::Change first, Profile::Change next)
{
    return [first = std::move(first), next = std::move(next)](const std::optional<QString>& stored) {
        const std::optional<QString> before = first(stored);
        const std::optional<QString> after = next(before ? before : stored);
        return after ? after : before;
    };
}

QString cannotStore()
{
    return QStringLiteral("この値は設定ファイルに書けません。");
}

QString cannotRead(const QString& detail = QString())
{
    const QString reason = QStringLiteral("設定ファイルを読むことができません。");
    return detail.isEmpty() ? reason : reason + QLatin1Char('\n') + detail;
}

QString beyondBound(qsizetype size)
{
    return QStringLiteral("保存すると設定ファイルが %1 MB を超え、次に起動したときに読み込めなくなるため、保存しませんでした（%2 MB になるところでした）。設定ファイルは元のままです。")
        .arg(Profile::MaxFileBytes / (1024 * 1024))
        .arg(double(size) / (1024 * 1024), 0, 'f', 1);
}

QString tooLarge(off_t size)
{
    return QStringLiteral("設定ファイルが大きすぎます（%1 MB）。%2 MB を超える設定ファイルは読み込まず、書き換えもしません。")
        .arg(size / (1024 * 1024))
        .arg(Profile::MaxFileBytes / (1024 * 1024));
}

} // namespace

struct Profile::Cached {
    FileState state;
    std::shared_ptr<const ProfileDocument> document; // null when the file cannot be used
    QString problem;                                 // why, then
};

// A write of a large file on a thread of its own. The values were worked out
// here, on the file as it was (expected); the thread takes the lock, checks
// that the file is still that one, makes the new bytes, writes them whole and
// parses them. Nothing of the Profile is touched there.
struct Profile::Job {
    struct Value {
        QString section, key, value;
    };
    struct Included {
        QString section, key;
        quint64 generation;
    };
    QString file;
    FileState expected;
    QByteArray base;
    std::vector<Value> values;
    std::vector<Included> included; // the pending writes it takes
    // What the thread found.
    Outcome outcome = Outcome::Failed;
    QString why;
    std::shared_ptr<const ProfileDocument> document;
    FileState state;
    std::atomic<bool> done{false};
    std::thread thread;

    void run()
    {
        QLockFile lock(file + QStringLiteral(".lock"));
        lock.setStaleLockTime(StaleLockMs);
        if (!takeLock(lock, BackgroundLockWaitMs) && lock.error() == QLockFile::LockFailedError) {
            outcome = Outcome::Locked;
            return;
        }
        struct stat st {};
        const FileState now = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? FileState::of(st) : FileState{};
        if (!(now == expected)) {
            outcome = Outcome::Stale; // another program wrote it meanwhile: worked out again
            return;
        }
        auto working = std::make_shared<const ProfileDocument>(base);
        bool changed = false;
        for (const Value& v : values) {
            QByteArray bytes;
            if (!working->withValue(v.section, v.key, v.value, bytes) || bytes.constData() == working->bytes().constData()
                || bytes == working->bytes())
                continue;
            working = std::make_shared<const ProfileDocument>(std::move(bytes));
            changed = true;
        }
        if (changed || (!expected.exists && !values.empty())) {
            if (working->bytes().size() > MaxFileBytes) {
                why = beyondBound(working->bytes().size());
                outcome = Outcome::Failed;
                return;
            }
            if (!writeWhole(file, working->bytes(), &why)) {
                outcome = Outcome::Failed;
                return;
            }
            state = ::stat(QFile::encodeName(file).constData(), &st) == 0 ? FileState::of(st) : FileState{};
        } else {
            state = now;
        }
        document = std::move(working);
        outcome = Outcome::Stored;
    }
};

Profile::Profile() = default;

Profile::~Profile()
{
    for (auto& [file, job] : jobs_)
        if (job->thread.joinable())
            job->thread.join();
}

bool Profile::large(const QString& file) const
{
    const auto cached = cache_.value(file);
    return cached && cached->document && cached->document->bytes().size() >= BackgroundBytes;
}

std::shared_ptr<const ProfileDocument> Profile::current(const QString& file) const
{
    std::shared_ptr<Cached>& cached = cache_[file];
    // While its write is under way the file is what this program made it.
    if (jobs_.count(file) && cached && cached->document)
        return cached->document;
    auto unusable = [&](const FileState& state, const QString& why) {
        cached = std::make_shared<Cached>(Cached{state, nullptr, why});
        return nullptr;
    };
    QFile f;
    int error = 0;
    const RegularOpen opened = openRegularFile(f, file, &error);
    if (opened == RegularOpen::Missing) {
        // Missing: an empty document.
        if (!cached || cached->state.exists || !cached->document)
            cached = std::make_shared<Cached>(Cached{FileState{}, std::make_shared<const ProfileDocument>(), {}});
        return cached->document;
    }
    // There, but not a file that can be read (a folder, a FIFO, no permission).
    if (opened != RegularOpen::Opened)
        return unusable({}, cannotRead(regularOpenReason(opened, error)));
    struct stat st {};
    if (::fstat(f.handle(), &st) != 0)
        return unusable({}, cannotRead());
    const FileState state = FileState::of(st);
    if (cached && cached->state == state && (state.size > AlwaysCompared || !cached->document))
        return cached->document;
    if (st.st_size > MaxFileBytes)
        return unusable(state, tooLarge(st.st_size));
    // The size it has, and what it grew by meanwhile up to one byte over the limit.
    QByteArray bytes = f.read(qint64(st.st_size) + 1);
    while (bytes.size() > st.st_size && bytes.size() <= MaxFileBytes && f.error() == QFileDevice::NoError) {
        const QByteArray more = f.read(qMin<qint64>(64 * 1024, MaxFileBytes + 1 - bytes.size()));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    if (f.error() != QFileDevice::NoError)
        return unusable({}, cannotRead(f.errorString()));
    if (bytes.size() > MaxFileBytes)
        return unusable({}, tooLarge(off_t(bytes.size())));
    if (cached && cached->state.exists && cached->document && cached->document->bytes() == bytes) {
        cached->state = state;
        return cached->document;
    }
    cached = std::make_shared<Cached>(Cached{state, std::make_shared<const ProfileDocument>(bytes), {}});
    return cached->document;
}

QString Profile::problem(const QString& file) const
{
    if (current(file))
        return QString();
    const auto cached = cache_.value(file);
    return cached && !cached->problem.isEmpty() ? cached->problem : cannotRead();
}

QString Profile::readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                            const QString& file) const
{
    const auto doc = current(file);
    std::optional<QString> stored = doc ? doc->value(section, key) : std::nullopt;
    if (const Pending* p = pendingOf(section, key, file))
        if (auto wanted = p->change(stored))
            stored = std::move(wanted);
    QString value;
    if (stored) {
        value = *stored;
    } else {
        // The default is shown without trailing blanks.
        value = def;
        while (!value.isEmpty() && (value.back() == QLatin1Char(' ') || value.back() == QLatin1Char('\t')))
            value.chop(1);
    }
    // At most n - 1 characters, never half of a surrogate pair.
    if (bufferSize < 1)
        return QString();
    if (value.size() <= bufferSize - 1)
        return value;
    qsizetype n = bufferSize - 1;
    if (n > 0 && value[n - 1].isHighSurrogate())
        --n;
    return value.left(n);
}

int Profile::leadingInt(const QString& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+')))
        negative = value[i++] == QLatin1Char('-');
    long long n = 0;
    for (; i < value.size() && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (value[i].unicode() - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // saturate; keep reading the digits
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

int Profile::readInt(const QString& section, const QString& key, int def, const QString& file) const
{
    const auto doc = current(file);
    std::optional<QString> stored = doc ? doc->value(section, key) : std::nullopt;
    if (const Pending* p = pendingOf(section, key, file))
        if (auto wanted = p->change(stored))
            stored = std::move(wanted);
    return stored ? leadingInt(*stored) : def;
}

bool Profile::writeString(const QString& section, const QString& key, const QString& value, const QString& file,
                          QString* why)
{
    return update(section, key, file, [value](const std::optional<QString>&) { return value; }, why);
}

bool Profile::update(const QString& section, const QString& key, const QString& file, const Change& change,
                     QString* why)
{
    collect();
    Pending mine{section, key, change, {}, 0};
    if (const Pending* earlier = pendingOf(section, key, file))
        mine.change = followedBy(earlier->change, change);

    // A change already in the file, with nothing else waiting for it, needs no
    // lock and no write; a value the file cannot hold is refused at once.
    const auto doc = current(file);
    if (!doc) {
        if (why)
            *why = problem(file);
        return false; // never replace a file that could not be read
    }
    const bool existed = cache_.value(file) && cache_.value(file)->state.exists;
    const bool background = writing(file) || doc->bytes().size() >= BackgroundBytes;
    const bool waiting = pending_.contains(file) || writing(file);
    if (const std::optional<QString> wanted = mine.change(doc->value(section, key))) {
        if (background) {
            // Only a look at the value: making a large file's new bytes is the
            // thread's work.
            if (!ProfileDocument::canHold(section, key, *wanted, doc->encoding())) {
                if (why)
                    *why = cannotStore();
                return false;
            }
            if (existed && !waiting && doc->value(section, key) == wanted)
                return true;
        } else {
            QByteArray bytes;
            if (!doc->withValue(section, key, *wanted, bytes)) {
                if (why)
                    *why = cannotStore();
                return false;
            }
            if (existed && !waiting && (bytes.constData() == doc->bytes().constData() || bytes == doc->bytes()))
                return true;
        }
    } else if (!waiting) {
        return true;
    }

    if (background) {
        keepPending(file, std::move(mine));
        if (!writing(file))
            startJob(file);
        return true;
    }

    // Once a write of the file waits for the lock, the next ones do not wait
    // again: they look once and join it when the lock is still held.
    switch (store(file, &mine, pending_.contains(file) ? 0 : ShortLockWaitMs, why)) {
    case Outcome::Stored:
        return true;
    case Outcome::Failed:
        return false;
    case Outcome::Locked:
    case Outcome::Stale:
        break;
    }
    // Another program holds the lock: kept until it lets go.
    keepPending(file, std::move(mine));
    return true;
}

void Profile::keepPending(const QString& file, Pending mine)
{
    mine.generation = ++nextGeneration_;
    std::vector<Pending>& waiting = pending_[file];
    const auto same = std::find_if(waiting.begin(), waiting.end(), [&](const Pending& p) {
        return sameName(p.section, mine.section) && sameName(p.key, mine.key);
    });
    if (same != waiting.end()) {
        same->change = std::move(mine.change);
        same->generation = mine.generation;
    } else {
        waiting.push_back(std::move(mine));
    }
}

void Profile::startJob(const QString& file)
{
    const auto doc = current(file);
    const auto cached = cache_.value(file);
    if (!doc || !cached) {
        // The file cannot be used any more: nothing that waits is written.
        const QString why = problem(file);
        pending_.remove(file);
        for (const auto& [token, listener] : failureListeners_)
            listener(file, why);
        return;
    }
    auto job = std::make_unique<Job>();
    job->file = file;
    job->expected = cached->state;
    job->base = doc->bytes();
    for (const Pending& p : pending_.value(file)) {
        job->included.push_back({p.section, p.key, p.generation});
        if (const std::optional<QString> wanted = p.change(doc->value(p.section, p.key)))
            job->values.push_back({p.section, p.key, *wanted});
    }
    Job* running = job.get();
    job->thread = std::thread([running] {
        running->run();
        running->done.store(true, std::memory_order_release);
    });
    jobs_[file] = std::move(job);
}

void Profile::collect()
{
    std::vector<std::unique_ptr<Job>> ended;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        if (!it->second->done.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        if (it->second->thread.joinable())
            it->second->thread.join();
        ended.push_back(std::move(it->second));
        it = jobs_.erase(it);
    }
    for (const auto& job : ended)
        take(*job);
}

void Profile::take(Job& job)
{
    const QString& file = job.file;
    switch (job.outcome) {
    case Outcome::Stored: {
        cache_[file] = std::make_shared<Cached>(Cached{job.state, job.document, {}});
        // What it took is stored; a change made since stays to be written.
        std::vector<Pending> stored;
        if (auto waiting = pending_.find(file); waiting != pending_.end()) {
            for (const Job::Included& in : job.included) {
                const auto same = std::find_if(waiting->begin(), waiting->end(), [&](const Pending& p) {
                    return sameName(p.section, in.section) && sameName(p.key, in.key) && p.generation == in.generation;
                });
                if (same != waiting->end()) {
                    stored.push_back(std::move(*same));
                    waiting->erase(same);
                }
            }
            if (waiting->empty())
                pending_.erase(waiting);
        }
        for (const Pending& p : stored)
            for (const auto& done : p.whenStored)
                done(job.document->value(p.section, p.key));
        if (pending_.contains(file) && !writing(file))
            startJob(file);
        break;
    }
    case Outcome::Stale:
        if (!writing(file))
            startJob(file);
        break;
    case Outcome::Locked:
        break; // tried again by retryPending()
    case Outcome::Failed: {
        // As a write that fails at once: what it took is not stored, and told.
        if (auto waiting = pending_.find(file); waiting != pending_.end()) {
            for (const Job::Included& in : job.included)
                std::erase_if(*waiting, [&](const Pending& p) {
                    return sameName(p.section, in.section) && sameName(p.key, in.key) && p.generation == in.generation;
                });
            if (waiting->empty())
                pending_.erase(waiting);
        }
        for (const auto& [token, listener] : failureListeners_)
            listener(file, job.why);
        // A change made meanwhile is a write of its own.
        if (pending_.contains(file) && !writing(file))
            startJob(file);
        break;
    }
    }
}

void Profile::finishWrites()
{
    while (!jobs_.empty()) {
        for (auto& [file, job] : jobs_)
            if (job->thread.joinable())
                job->thread.join();
        collect();
    }
}

int Profile::addFailureListener(FailureListener listener)
{
    failureListeners_[++nextListener_] = std::move(listener);
    return nextListener_;
}

void Profile::removeFailureListener(int token)
{
    failureListeners_.erase(token);
}

Profile::Outcome Profile::store(const QString& file, const Pending* more, int waitMs, QString* why)
{
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!takeLock(lock, waitMs) && lock.error() == QLockFile::LockFailedError)
        return Outcome::Locked;
    // (A lock that cannot be made at all, in a folder that cannot be written,
    // leaves the write to fail and say why.)
    const auto doc = current(file);
    if (!doc) {
        if (why)
            *why = problem(file);
        return Outcome::Failed;
    }
    // Every pending write of the file, in order, then the new one (which has
    // taken in the pending write of its own key), on the file as it is now.
    std::vector<const Pending*> all;
    if (const auto waiting = pending_.constFind(file); waiting != pending_.constEnd())
        for (const Pending& p : *waiting)
            if (!more || !sameName(p.section, more->section) || !sameName(p.key, more->key))
                all.push_back(&p);
    if (more)
        all.push_back(more);
    std::shared_ptr<const ProfileDocument> working = doc;
    bool changed = false;
    bool wantedAny = false;
    for (const Pending* p : all) {
        const std::optional<QString> wanted = p->change(working->value(p->section, p->key));
        if (!wanted)
            continue;
        wantedAny = true;
        QByteArray bytes;
        if (!working->withValue(p->section, p->key, *wanted, bytes)) {
            if (p == more) {
                if (why)
                    *why = cannotStore();
                return Outcome::Failed;
            }
            continue; // was checked when it went pending; nothing the file can hold
        }
        if (bytes.constData() == working->bytes().constData() || bytes == working->bytes())
            continue;
        working = std::make_shared<const ProfileDocument>(std::move(bytes));
        changed = true;
    }
    const bool existed = cache_.value(file) && cache_.value(file)->state.exists;
    if (changed || (!existed && wantedAny)) {
        // Never a file the next start refuses to read.
        if (working->bytes().size() > MaxFileBytes) {
            if (why)
                *why = beyondBound(working->bytes().size());
            return Outcome::Failed;
        }
        if (!writeWhole(file, working->bytes(), why))
            return Outcome::Failed;
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0)
            cache_[file] = std::make_shared<Cached>(Cached{FileState::of(st), working, {}});
        else
            cache_.remove(file);
    }
    lock.unlock();
    // Everything that waited is in the file now; those waiting for it are told.
    const std::vector<Pending> stored = pending_.take(file);
    for (const Pending& p : stored)
        for (const auto& done : p.whenStored)
            done(working->value(p.section, p.key));
    return Outcome::Stored;
}

const Profile::Pending* Profile::pendingOf(const QString& section, const QString& key, const QString& file) const
{
    const auto it = pending_.constFind(file);
    if (it == pending_.constEnd())
        return nullptr;
    for (const Pending& p : *it)
        if (sameName(p.section, section) && sameName(p.key, key))
            return &p;
    return nullptr;
}

bool Profile::isPending(const QString& section, const QString& key, const QString& file) const
{
    return pendingOf(section, key, file) != nullptr;
}

void Profile::whenStored(const QString& section, const QString& key, const QString& file,
                         std::function<void(const std::optional<QString>& stored)> done)
{
    auto it = pending_.find(file);
    if (it != pending_.end())
        for (Pending& p : *it)
            if (sameName(p.section, section) && sameName(p.key, key)) {
                p.whenStored.push_back(std::move(done));
                return;
            }
    const auto doc = current(file);
    done(doc ? doc->value(section, key) : std::nullopt);
}

bool Profile::retryPending()
{
    collect();
    for (const QString& file : pending_.keys()) {
        if (writing(file))
            continue;
        if (large(file))
            startJob(file);
        else
            store(file, nullptr, 0, nullptr);
    }
    return pending_.isEmpty();
}

bool Profile::flushPending(int timeoutMs, QString* why)
{
    // Writes under way on their threads end first; what still waits for a lock
    // is written here, on this thread (the window is gone).
    finishWrites();
    bool all = true;
    for (const QString& file : pending_.keys()) {
        QString reason;
        switch (store(file, nullptr, timeoutMs, &reason)) {
        case Outcome::Stored:
            break;
        case Outcome::Locked:
        case Outcome::Stale:
            all = false;
            if (why)
                *why = QStringLiteral("ほかのプログラムがロックファイル「%1」を放さないため、設定ファイル「%2」に記録と設定を保存できませんでした。")
                           .arg(QDir::toNativeSeparators(file + QStringLiteral(".lock")),
                                QDir::toNativeSeparators(file));
            break;
        case Outcome::Failed:
            all = false;
            if (why)
                *why = QStringLiteral("設定ファイル「%1」に記録と設定を保存できませんでした。\n%2")
                           .arg(QDir::toNativeSeparators(file), reason);
            break;
        }
    }
    return all;
}
