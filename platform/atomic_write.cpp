#include "atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Step { Open, Write, Replace };

QString failure(Step step, int error)
{
    QString reason;
    switch (step) {
    case Step::Open:
        reason = QStringLiteral("書き込み用に開けません。読み取り専用のファイルか、フォルダがなくなっています。");
        break;
    case Step::Write:
        reason = error == ENOSPC || error == EFBIG || error == EDQUOT
                     ? QStringLiteral("書き込みに失敗しました。ディスクがいっぱいかもしれません。")
                     : QStringLiteral("書き込みに失敗しました。");
        break;
    case Step::Replace:
        reason = QStringLiteral("元のファイルを置き換えられませんでした。");
        break;
    }
    const QString detail = error ? QString::fromLocal8Bit(std::strerror(error)) : QString();
    return detail.isEmpty() ? reason : reason + QStringLiteral("\n(%1)").arg(detail);
}

bool fail(QString* why, Step step, int error)
{
    if (why)
        *why = failure(step, error);
    return false;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// The file a write to path replaces: a symbolic link is written through, so the
// link stays and the file it names gets the new bytes.
QString targetOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

// A suffix a person would give a copy ("backup", "BACKUP", "Backup", "202612")
// rather than the random one of a temporary file, which mixes cases or digits.
bool looksNamed(const QString& suffix)
{
    auto all = [&](auto test, qsizetype from = 0) {
        return std::all_of(suffix.begin() + from, suffix.end(), test);
    };
    const auto lower = [](QChar c) { return c.isLower(); };
    const auto upper = [](QChar c) { return c.isUpper(); };
    const auto digit = [](QChar c) { return c.isDigit(); };
    return all(lower) || all(upper) || all(digit) || (suffix.front().isUpper() && all(lower, 1));
}

} // namespace

mode_t newFileMode()
{
    // The mask is read from /proc where it is shown: umask(2) can only read it
    // by setting another, which would leave the other threads a moment in which
    // their new files got that one.
    mode_t mask = 0;
    bool known = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned value = 0;
        while (!known && std::fgets(line, sizeof line, status))
            known = std::sscanf(line, "Umask: %o", &value) == 1;
        std::fclose(status);
        mask = mode_t(value);
    }
    if (!known) {
        mask = ::umask(0);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

bool writeWhole(const QString& path, const QByteArray& bytes, QString* why, Links links, mode_t mode)
{
    const QString target = links == Links::Follow ? targetOf(path) : path;
    const QByteArray native = QFile::encodeName(target);

    // An existing file that may not be written is not replaced either. A link
    // to be replaced counts as no file: what it names is never looked at.
    struct stat old {};
    bool exists = ::lstat(native.constData(), &old) == 0;
    if (exists && S_ISLNK(old.st_mode)) {
        if (links == Links::Replace)
            exists = false;
        else
            exists = ::stat(native.constData(), &old) == 0;
    }
    if (exists && (!S_ISREG(old.st_mode) || ::access(native.constData(), W_OK) != 0))
        return fail(why, Step::Open, S_ISREG(old.st_mode) ? EACCES : EISDIR);

    QByteArray temporary = temporaryCopyTemplate(native);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(why, Step::Open, errno);
    auto abandon = [&](Step step, int error) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(why, step, error);
    };
    if (::fchmod(fd, mode ? mode : exists ? (old.st_mode & 07777) : newFileMode()) != 0)
        return abandon(Step::Open, errno);
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return abandon(Step::Write, errno);
    // On the disk before it takes the old file's place, so that a power cut
    // leaves one of the two, whole. (A file system that cannot sync says EINVAL.)
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return abandon(Step::Write, errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(why, Step::Write, error);
    }
    if (::rename(temporary.constData(), native.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(why, Step::Replace, error);
    }
    return true;
}

QByteArray temporaryCopyTemplate(const QByteArray& nativePath)
{
    const qsizetype slash = nativePath.lastIndexOf('/');
    return nativePath.left(slash + 1) + '.' + nativePath.mid(slash + 1) + ".zorvak-XXXXXX";
}

namespace {

constexpr qsizetype RandomLength = 6;
const QByteArray OwnTag = QByteArrayLiteral(".zorvak-");

bool randomCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool randomPart(QByteArrayView name)
{
    return name.size() == RandomLength && std::all_of(name.begin(), name.end(), randomCharacter);
}

// What a copy in the folder is the copy of: the name of the file it was made
// for, and whether it was named the programs' own way.
struct CopyName {
    QByteArray original;
    bool own = false;
};

std::optional<CopyName> copyName(const QByteArray& name)
{
    // ".<name>.zorvak-XXXXXX"
    const qsizetype tagged = name.size() - RandomLength - OwnTag.size();
    if (tagged > 1 && name.startsWith('.') && QByteArrayView(name).sliced(tagged, OwnTag.size()) == OwnTag
        && randomPart(QByteArrayView(name).last(RandomLength)))
        return CopyName{name.mid(1, tagged - 1), true};
    // "<name>.XXXXXX", with a suffix no person would choose.
    const qsizetype dot = name.size() - RandomLength - 1;
    if (dot > 0 && name[dot] == '.' && randomPart(QByteArrayView(name).last(RandomLength))
        && !looksNamed(QString::fromLatin1(name.right(RandomLength))))
        return CopyName{name.left(dot), false};
    return std::nullopt;
}

// Removes the copies in folder whose original original(name) accepts, once they
// are older than olderThanSeconds.
int removeCopies(const QString& folder, int olderThanSeconds, const std::function<bool(const QByteArray&)>& original)
{
    const QByteArray dir = QFile::encodeName(folder);
    DIR* entries = ::opendir(dir.constData());
    if (!entries)
        return 0;
    const time_t before = ::time(nullptr) - olderThanSeconds;
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArray name(entry->d_name);
        const std::optional<CopyName> copy = copyName(name);
        if (!copy || !original(copy->original))
            continue;
        const QByteArray path = dir + '/' + name;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
            || st.st_mtime >= before)
            continue;
        if (!copy->own && st.st_size != 0) {
            // An earlier version's copy holding bytes: only a second name of the
            // file itself goes, which loses nothing.
            struct stat of {};
            if (::stat((dir + '/' + copy->original).constData(), &of) != 0 || of.st_dev != st.st_dev
                || of.st_ino != st.st_ino)
                continue;
        }
        if (::unlink(path.constData()) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

} // namespace

int removeStrayCopies(const QString& path, int olderThanSeconds)
{
    const QFileInfo info(targetOf(path));
    const QByteArray name = QFile::encodeName(info.fileName());
    return removeCopies(info.absolutePath(), olderThanSeconds,
                        [&](const QByteArray& original) { return original == name; });
}

int removeStrayCopiesIn(const QString& folder, const QString& namePattern, int olderThanSeconds)
{
    const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(namePattern),
                                     QRegularExpression::CaseInsensitiveOption);
    return removeCopies(folder, olderThanSeconds, [&](const QByteArray& original) {
        return pattern.match(QFile::decodeName(original)).hasMatch();
    });
}

void ignoreFileSizeSignal()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}
