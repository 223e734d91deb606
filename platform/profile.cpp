#include "profile.h"

#include "atomic_write.h"
#include "profile_document.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>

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

// How long a write waits for another program's write to end, and how old a lock
// must be to count as left behind by a program that hangs (a lock whose program
// has ended is taken over at once).
constexpr int LockWaitMs = 5000;
constexpr int StaleLockMs = 10000;

// QLockFile's own wait sleeps ever longer (100 ms, 200 ms, ...), so a program
// that writes often would keep the lock from one that waits: here the waiter
// looks again every few milliseconds.
bool takeLock(QLockFile& lock)
{
    QElapsedTimer waited;
    waited.start();
    for (int round = 0;; ++round) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= LockWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500 + (round * 7919) % 2500));
    }
}

QString cannotRead()
{
    return QStringLiteral("設定ファイルを読むことができません。");
}

} // namespace

struct Profile::Cached {
    FileState state;
    std::shared_ptr<const ProfileDocument> document;
};

Profile::Profile() = default;
Profile::~Profile() = default;

std::shared_ptr<const ProfileDocument> Profile::current(const QString& file) const
{
    std::shared_ptr<Cached>& cached = cache_[file];
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.exists()) { // there, but not a file that can be read (a folder, no permission)
            cached.reset();
            return nullptr;
        }
        // Missing: an empty document.
        if (!cached || cached->state.exists)
            cached = std::make_shared<Cached>(Cached{FileState{}, std::make_shared<const ProfileDocument>()});
        return cached->document;
    }
    struct stat st {};
    if (::fstat(f.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        cached.reset();
        return nullptr;
    }
    const FileState state = FileState::of(st);
    if (cached && cached->state == state && state.size > AlwaysCompared)
        return cached->document;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        cached.reset();
        return nullptr;
    }
    if (cached && cached->state.exists && cached->document->bytes() == bytes) {
        cached->state = state;
        return cached->document;
    }
    cached = std::make_shared<Cached>(Cached{state, std::make_shared<const ProfileDocument>(bytes)});
    return cached->document;
}

QString Profile::readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                            const QString& file) const
{
    const auto doc = current(file);
    std::optional<QString> stored = doc ? doc->value(section, key) : std::nullopt;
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
    const std::optional<QString> stored = doc ? doc->value(section, key) : std::nullopt;
    return stored ? leadingInt(*stored) : def;
}

bool Profile::writeString(const QString& section, const QString& key, const QString& value, const QString& file,
                          QString* why)
{
    return update(section, key, file, [&](const std::optional<QString>&) { return value; }, why);
}

bool Profile::update(const QString& section, const QString& key, const QString& file, const Change& change,
                     QString* why)
{
    // What the change makes of the document: nothing to do, new bytes, or a
    // value the file cannot hold.
    enum class Plan { Keep, Write, Refuse };
    QByteArray bytes;
    bool existed = false;
    auto plan = [&]() -> Plan {
        const auto doc = current(file);
        if (!doc) {
            if (why)
                *why = cannotRead();
            return Plan::Refuse; // never replace a file that could not be read
        }
        const std::optional<QString> wanted = change(doc->value(section, key));
        if (!wanted)
            return Plan::Keep;
        if (!doc->withValue(section, key, *wanted, bytes)) {
            if (why)
                *why = QStringLiteral("この値は設定ファイルに書けません。");
            return Plan::Refuse;
        }
        existed = cache_.value(file) && cache_.value(file)->state.exists;
        const bool same = bytes.constData() == doc->bytes().constData() || bytes == doc->bytes();
        return same && existed ? Plan::Keep : Plan::Write;
    };
    // A change already in the file needs no lock and no write.
    const Plan first = plan();
    if (first != Plan::Write)
        return first == Plan::Keep;

    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(StaleLockMs);
    if (!takeLock(lock) && lock.error() == QLockFile::LockFailedError) {
        if (why)
            *why = QStringLiteral("ほかのプログラムが設定ファイルに書き込んでいて、終わりませんでした。");
        return false;
    }
    // (A lock that cannot be made at all, in a folder that cannot be written,
    // leaves the write to fail and say why.)
    const Plan locked = plan();
    if (locked != Plan::Write)
        return locked == Plan::Keep;
    if (!writeWhole(file, bytes, why))
        return false;
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) == 0)
        cache_[file] = std::make_shared<Cached>(
            Cached{FileState::of(st), std::make_shared<const ProfileDocument>(std::move(bytes))});
    else
        cache_.remove(file);
    return true;
}
