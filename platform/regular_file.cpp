/*
 * Opens files for reading only after checking, on the opened descriptor, that they are regular
 * files. openRegularFile opens without blocking, checks the descriptor with fstat, clears
 * O_NONBLOCK and hands the descriptor to a QFile. openUnlinkedRegularFile also runs lstat on the
 * name and uses O_NOFOLLOW to refuse symbolic links, and returns the raw descriptor. Both map
 * errno values to RegularOpen results, which regularOpenReason turns into messages and
 * readRegularFile combines with a bounded read.
 */
#include "regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularOpen openRegularFile(QFile& file, const QString& path, int* error)
{
    // Stores the error number when asked and passes the result through; the success return uses it
    // too, with 0.
    auto failed = [&](RegularOpen result, int number) {
        if (error)
            *error = number;
        return result;
    };
    // O_NONBLOCK: opening a FIFO with no writer returns at once instead of
    // waiting for one; a regular file ignores the flag.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int number = errno;
        // ENOTDIR means a part of the path is not a folder, so nothing exists at the path.
        if (number == ENOENT || number == ENOTDIR)
            return failed(RegularOpen::Missing, number);
        // ENXIO and EISDIR are reported as NotAFile; any other failure is reported as Unreadable.
        return failed(number == ENXIO || number == EISDIR ? RegularOpen::NotAFile : RegularOpen::Unreadable, number);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int number = errno;
        ::close(fd);
        return failed(RegularOpen::Unreadable, number);
    }
    // The nonblocking open succeeds for a FIFO, so this test on the descriptor is what refuses it;
    // only a folder gets an error number.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(RegularOpen::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // Restores blocking reads for QFile; if F_GETFL fails, the descriptor keeps its flags.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Once QFile takes the descriptor, it closes it; when taking it fails, it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(RegularOpen::Unreadable, EIO);
    }
    return failed(RegularOpen::Opened, 0);
}

int openUnlinkedRegularFile(const QString& path, int flags, RegularOpen* result, int* error)
{
    auto failed = [&](RegularOpen why, int number) {
        *result = why;
        if (error)
            *error = number;
        return -1;
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat named {};
    // lstat describes the name itself, so a symbolic link shows up as a link and not as its
    // target.
    if (::lstat(native.constData(), &named) != 0)
        return failed(errno == ENOENT || errno == ENOTDIR ? RegularOpen::Missing : RegularOpen::Unreadable, errno);
    if (S_ISLNK(named.st_mode))
        return failed(RegularOpen::Link, ELOOP);
    if (!S_ISREG(named.st_mode))
        return failed(RegularOpen::NotAFile, S_ISDIR(named.st_mode) ? EISDIR : 0);
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put in its place since is
    // neither followed nor waited on.
    const int fd = ::open(native.constData(), (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // ELOOP here means O_NOFOLLOW met a link placed at the name after the lstat.
    if (fd < 0) {
        const int number = errno;
        if (number == ENOENT || number == ENOTDIR)
            return failed(RegularOpen::Missing, number);
        if (number == ELOOP)
            return failed(RegularOpen::Link, number);
        return failed(number == ENXIO || number == EISDIR ? RegularOpen::NotAFile : RegularOpen::Unreadable, number);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const int number = errno;
        ::close(fd);
        return failed(RegularOpen::Unreadable, number);
    }
    // Checked again on the descriptor, because the lstat only described what was at the name
    // earlier.
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        return failed(RegularOpen::NotAFile, S_ISDIR(opened.st_mode) ? EISDIR : 0);
    }
    const int now = ::fcntl(fd, F_GETFL);
    if (now >= 0)
        ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK);
    *result = RegularOpen::Opened;
    if (error)
        *error = 0;
    return fd;
}

QString regularOpenReason(RegularOpen result, int error)
{
    switch (result) {
    // Opened has no reason and falls through to the empty string.
    case RegularOpen::Opened:
        break;
    case RegularOpen::Missing:
        return QStringLiteral("ファイルを開けません（見つかりません）。");
    case RegularOpen::NotAFile:
        return QStringLiteral("ファイルを開けません（普通のファイルではなく、フォルダー、名前付きパイプ、デバイスなどです）。");
    case RegularOpen::Link:
        return QStringLiteral("ファイルを開けません（シンボリックリンクです。リンクが指す先のファイルは読み書きしません）。");
    case RegularOpen::Unreadable: {
        const QString reason = QStringLiteral("ファイルを開けません（読むことができません）。");
        // Only Unreadable adds the system's text for the error number, on a line of its own.
        return error ? reason + QStringLiteral("\n(%1)").arg(QString::fromLocal8Bit(std::strerror(error))) : reason;
    }
    }
    return QString();
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 atMost, QString* why)
{
    QFile file;
    int error = 0;
    const RegularOpen opened = openRegularFile(file, path, &error);
    if (opened != RegularOpen::Opened) {
        if (why)
            *why = regularOpenReason(opened, error);
        return std::nullopt;
    }
    // Reads at most atMost bytes, so a caller that asks for one byte beyond its limit can tell an
    // oversized file by the length.
    QByteArray bytes = file.read(atMost);
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = QStringLiteral("ファイルを読めません（%1）。").arg(file.errorString());
        return std::nullopt;
    }
    return bytes;
}
