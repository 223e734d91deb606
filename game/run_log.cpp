#include "run_log.h"

#include "atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

QString RunLog::appendLine(const QString& path, const QByteArray& line)
{
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (const int error = createWithHeader(native))
            return QStringLiteral("ファイルを作れませんでした（%1）").arg(systemText(error));
        fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0)
        return QStringLiteral("ファイルを開けませんでした（%1）").arg(systemText(errno));

    QByteArray bytes = line;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("ファイルを調べられませんでした（%1）").arg(systemText(error));
    }
    // A last line without its line break (a crash in an older version, an
    // editor) is left alone: this line starts on a line of its own.
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            bytes.prepend('\n');
    }

    // One write: appended whole at the end, never mixed with another writer's.
    ssize_t n;
    do
        n = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    while (n < 0 && errno == EINTR);
    if (n != bytes.size()) {
        const int error = n < 0 ? errno : EFBIG;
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
    const QString why = appendLine(path_, line(run));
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
