#pragma once
// Runs waiting to be sent to the board: Outbox/ beside the settings file. A run
// is put there before it is sent and taken out once the board has answered it
// for good, so a send that cannot reach the board (or a game that ends while
// it is on its way) is sent at the next start; the board answers a repeated
// upload of the same file as the first, so nothing is ranked twice.
//
// One entry a course: <checksum>.vxr, the best-run file exactly as it is sent,
// and for a course of the player's own <checksum>.bmp, its picture, which the
// board may not know yet. A newer run of the same course replaces the entry.
// Files are written whole or not at all; only regular files of bounded size
// are read, and an entry that cannot be read is set aside (….rejected).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct OutboxEntry {
    QString course;     // the course's checksum, 64 lower-case hex digits
    QByteArray run;     // the best-run file as sent
    QByteArray picture; // the course picture (BMP) for a course of the player's own; empty for a built-in one
};

class BoardOutbox {
public:
    static inline const QString FolderName = QStringLiteral("Outbox");
    // The largest picture read back (the board takes up to 4 MB).
    static constexpr qint64 LargestPicture = 4 * 1024 * 1024;

    explicit BoardOutbox(QString settingsFolder = QString()) : folder_(std::move(settingsFolder)) {}
    void setFolder(const QString& settingsFolder) { folder_ = settingsFolder; }
    QString folder() const;

    // Keeps the entry (replacing the course's earlier one); *why says why not.
    bool put(const OutboxEntry& entry, QString* why);
    // The courses waiting, the longest waiting first.
    QStringList waiting() const;
    // The course's entry; none when it has gone (or cannot be read: *why).
    std::optional<OutboxEntry> read(const QString& course, QString* why) const;
    // Takes the course's entry out, unless its run is no longer `sent` (a newer
    // run took its place meanwhile, and waits to be sent in turn).
    void remove(const QString& course, const QByteArray& sent);
    // Sets an entry that cannot be sent aside (its files renamed ….rejected).
    void setAside(const QString& course);
    // Temporary copies a killed game left behind (a minute old).
    void removeStrayCopies();

private:
    QString runPath(const QString& course) const;
    QString picturePath(const QString& course) const;

    QString folder_;
};
