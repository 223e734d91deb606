#include "run_log.h"

#include "atomic_write.h"
#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLockFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of bytes to fd (a new file of our own); false on any failure.
bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// Puts a log holding only its header at path, unless a file is there already
// (another copy may have made it a moment ago). The header is written to a
// temporary file that is then linked into place, so nobody ever sees a log
// without its header first. 0 on success, else errno.
int createWithHeader(const QByteArray& path)
{
    QByteArray temp = temporaryCopyTemplate(path);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return errno;
    int error = 0;
    // The log gets the permissions of any new file of the user's (as the
    // settings file does), not the temporary copy's rw-------.
    if (::fchmod(fd, newFileMode()) != 0 || !writeAll(fd, RunLog::Header))
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::link(temp.constData(), path.constData()) != 0 && errno != EEXIST) {
        // A file system without hard links: make the file in place instead.
        const int direct = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (direct >= 0) {
            if (!writeAll(direct, RunLog::Header))
                error = errno;
            if (::close(direct) != 0 && !error)
                error = errno;
            if (error)
                ::unlink(path.constData());
        } else if (errno != EEXIST) {
            error = errno;
        }
    }
    ::unlink(temp.constData());
    return error;
}

} // namespace

RunLog::RunLog(std::function<void(const QString&)> tell) : tell_(std::move(tell)) {}

QByteArray RunLog::field(const QByteArray& utf8)
{
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n') || utf8.contains('\r')
                       || utf8.startsWith(' ') || utf8.endsWith(' ');
    if (!quote)
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

QByteArray RunLog::line(const RunRecord& run)
{
    const QDateTime local = run.when.toLocalTime();
    QByteArray out = local.date().toString(Qt::ISODate).toLatin1() + 'T'
                     + local.time().toString(QStringLiteral("HH:mm:ss")).toLatin1();
    out += ',';
    out += field(run.stage.toUtf8());
    out += ',';
    out += outcomeName(run.outcome);
    out += ',';
    if (run.hundredths) {
        const int h = *run.hundredths < 0 ? 0 : *run.hundredths;
        out += QByteArray::number(h / 100) + '.' + QByteArray::number(h % 100).rightJustified(2, '0');
    }
    out += ',' + QByteArray::number(run.x) + ',' + QByteArray::number(run.y) + '\n';
    return out;
}

namespace {

// How long an append waits for another writer's lock (another copy of the game
// appending, a program writing the settings): a few milliseconds at most, so
// the window never stands still for it.
constexpr int LockWaitMs = 25;

bool takeLock(QLockFile& lock)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= LockWaitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// Whether the log's last line lacks its line break, so that a new line must
// start with one. A byte that is no line break is looked at again a few times,
// a millisecond apart: the line of a writer that holds no lock ends meanwhile,
// a line cut short by a crash or an editor stays as it is.
bool lastLineOpen(int fd)
{
    for (int look = 0;; ++look) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_size == 0)
            return false;
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) != 1 || last == '\n')
            return false;
        if (look == 4)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

QString refusal(RegularOpen why, int error)
{
    switch (why) {
    case RegularOpen::Link:
        return QStringLiteral("シンボリックリンクです。リンクが指す先のファイルには書き込みません");
    case RegularOpen::NotAFile:
        return QStringLiteral("普通のファイルではありません（フォルダー、名前付きパイプ、デバイスなど）");
    default:
        return QStringLiteral("ファイルを開けませんでした（%1）").arg(systemText(error));
    }
}

} // namespace

QString RunLog::appendLine(const QString& path, const QByteArray& line, const QString& lockFile)
{
    const QByteArray native = QFile::encodeName(path);
    RegularOpen opened = RegularOpen::Missing;
    int error = 0;
    int fd = openUnlinkedRegularFile(path, O_RDWR | O_APPEND, &opened, &error);
    if (fd < 0 && opened == RegularOpen::Missing) {
        if (const int made = createWithHeader(native))
            return QStringLiteral("ファイルを作れませんでした（%1）").arg(systemText(made));
        fd = openUnlinkedRegularFile(path, O_RDWR | O_APPEND, &opened, &error);
    }
    if (fd < 0)
        return refusal(opened, error);

    // Under the lock the settings use, the look at the last line and the write
    // (and the cutting off of a part that landed) are one step to every other
    // writer that takes it: another copy of the game never sees this line half
    // written, nor this copy another's. A lock held longer than a moment is not
    // waited for: the line is appended all the same, without the look, in one
    // write, which mixes with no other whole line.
    std::optional<QLockFile> lock;
    bool locked = false;
    if (!lockFile.isEmpty()) {
        lock.emplace(lockFile);
        lock->setStaleLockTime(10000);
        locked = takeLock(*lock);
    }
    QByteArray bytes = line;
    // A last line without its line break (a crash in an older version, an
    // editor) is left alone: this line starts on a line of its own.
    if ((locked || lockFile.isEmpty()) && lastLineOpen(fd))
        bytes.prepend('\n');

    // One write: appended whole at the end, never mixed with another writer's.
    ssize_t n;
    do
        n = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    if (n != bytes.size()) {
        error = n < 0 ? errno : EFBIG;
        if (n > 0) {
            // Part of the line landed (the disk filled up on the way): cut it
            // off again, unless another writer has appended after it since.
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            struct stat now {};
            if (end >= n && ::fstat(fd, &now) == 0 && now.st_size == end)
                (void)!::ftruncate(fd, end - n);
        }
        ::close(fd);
        return n < 0 ? QStringLiteral("書き込めませんでした（%1）").arg(systemText(error))
                     : QStringLiteral("書き込みが途中で止まりました（ディスクがいっぱいか、ファイルの大きさの上限です）");
    }
    if (::close(fd) != 0)
        return QStringLiteral("書き込めませんでした（%1）").arg(systemText(errno));
    return QString();
}

bool RunLog::append(const RunRecord& run)
{
    if (path_.isEmpty())
        return false;
    const QString why = appendLine(path_, line(run), lockFile_);
    if (why.isEmpty())
        return true;
    if (!failureTold_) {
        failureTold_ = true;
        tell_(QStringLiteral("成績の記録「%1」に書き込めませんでした。\n%2\n\n"
                             "このまま遊べますが、書き込めなかった回は成績に残りません。")
                  .arg(QDir::toNativeSeparators(path_), why));
    }
    return false;
}
