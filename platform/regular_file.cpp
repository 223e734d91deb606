#include "regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularOpen openRegularFile(QFile& file, const QString& path, int* error)
{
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
        if (number == ENOENT || number == ENOTDIR)
            return failed(RegularOpen::Missing, number);
        return failed(number == ENXIO || number == EISDIR ? RegularOpen::NotAFile : RegularOpen::Unreadable, number);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int number = errno;
        ::close(fd);
        return failed(RegularOpen::Unreadable, number);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed(RegularOpen::NotAFile, S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(RegularOpen::Unreadable, EIO);
    }
    return failed(RegularOpen::Opened, 0);
}

QString regularOpenReason(RegularOpen result, int error)
{
    switch (result) {
    case RegularOpen::Opened:
        break;
    case RegularOpen::Missing:
        return QStringLiteral("ファイルを開けません（見つかりません）。");
    case RegularOpen::NotAFile:
        return QStringLiteral("ファイルを開けません（普通のファイルではなく、フォルダー、名前付きパイプ、デバイスなどです）。");
    case RegularOpen::Unreadable: {
        const QString reason = QStringLiteral("ファイルを開けません（読むことができません）。");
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
    QByteArray bytes = file.read(atMost);
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = QStringLiteral("ファイルを読めません（%1）。").arg(file.errorString());
        return std::nullopt;
    }
    return bytes;
}
