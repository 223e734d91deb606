#pragma once
// Opening a file for reading only when it is a regular file.
//
// A FIFO, a device or a socket at a path the program reads on its own (the
// settings file, a best run, an imported file) would block the open or the
// read forever, or never end. The path is opened without blocking and the
// opened file itself is checked before a byte is read, so nothing can be
// swapped in between a look and the open.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

enum class RegularOpen {
    Opened,     // file is open for reading and is a regular file
    Missing,    // nothing at the path
    NotAFile,   // a folder, a FIFO, a device or a socket
    Unreadable, // there, but may not be read (permissions, an I/O error)
    Link,       // a symbolic link (only openUnlinkedRegularFile refuses one)
};

// Opens path read-only into file (which must not be open) when it is a regular
// file. *error (when given) gets the system's error number of a failed open.
RegularOpen openRegularFile(QFile& file, const QString& path, int* error = nullptr);

// The reason for a result other than Opened, in the user's words.
QString regularOpenReason(RegularOpen result, int error = 0);

// Opens path with flags (O_RDONLY, or O_RDWR | O_APPEND, ...; O_CREAT is not
// allowed) only when the name itself is a regular file: a symbolic link is
// refused (it could point the program's writes at any file), anything else
// (a folder, a FIFO, a device, a socket) is refused without being opened, and
// the file opened is checked again, so nothing swapped in between counts.
// Returns the descriptor (close-on-exec, blocking), or -1 with *result (and
// *error, the system's error number, when given) saying why.
int openUnlinkedRegularFile(const QString& path, int flags, RegularOpen* result, int* error = nullptr);

// The first atMost bytes of path when it is a regular file that can be read
// (asking one byte more than a reader takes tells a file too large apart
// without reading it all); none, with the reason in *why, otherwise.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 atMost, QString* why);
