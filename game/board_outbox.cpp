/*
 * Keeps outbox entries as files in Outbox/ under the settings folder, each named by its course
 * checksum. put writes the picture and then the run. waiting lists the runs, oldest modification
 * first. read loads an entry back within size bounds, and remove or setAside takes it out once the
 * board's answer is final. Each public method that takes a course first checks it with isCourse,
 * so every path built from it stays inside the folder.
 */
#include "board_outbox.h"

#include "atomic_write.h"
#include "bestrunfile.h"
#include "regular_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Only exactly 64 characters from 0-9 and lower-case a-f match, so an upper-case checksum is
// refused, and a name with no slash or dot cannot leave the folder.
bool isCourse(const QString& course)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(course).hasMatch();
}

// The file's bytes when it is a regular file of at most `largest` bytes.
std::optional<QByteArray> readSmall(const QString& path, qint64 largest, QString* why)
{
    // Asking for one byte more than allowed lets an oversized file come back at largest + 1 bytes
    // and be refused here, while a file of exactly `largest` bytes passes.
    std::optional<QByteArray> bytes = readRegularFile(path, largest + 1, why);
    if (bytes && bytes->size() > largest) {
        if (why)
            *why = QStringLiteral("ファイルが大きすぎます。");
        return std::nullopt;
    }
    return bytes;
}

} // namespace

QString BoardOutbox::folder() const
{
    return QDir(folder_).filePath(FolderName);
}

QString BoardOutbox::runPath(const QString& course) const
{
    return QDir(folder()).filePath(course + QStringLiteral(".vxr"));
}

QString BoardOutbox::picturePath(const QString& course) const
{
    return QDir(folder()).filePath(course + QStringLiteral(".bmp"));
}

bool BoardOutbox::put(const OutboxEntry& entry, QString* why)
{
    // With an empty folder_, Outbox would resolve against the current directory, so put refuses
    // instead.
    if (folder_.isEmpty()) {
        if (why)
            *why = QStringLiteral("設定ファイルのフォルダーが決まっていません。");
        return false;
    }
    if (!isCourse(entry.course)) {
        if (why)
            *why = QStringLiteral("コースのチェックサムが正しくありません。");
        return false;
    }
    if (!QDir().mkpath(folder())) {
        if (why)
            *why = QStringLiteral("フォルダー %1 を作れません。").arg(QDir::toNativeSeparators(folder()));
        return false;
    }
    // The picture first: an entry is there once its run is.
    if (!entry.picture.isEmpty() && !writeWhole(picturePath(entry.course), entry.picture, why, Links::Replace))
        return false;
    // A run put without a picture takes away any picture an earlier entry left, so read cannot
    // pair the new run with a stale picture.
    if (entry.picture.isEmpty())
        QFile::remove(picturePath(entry.course));
    // If the picture write above failed, this is never reached and any earlier run stays as it
    // was.
    return writeWhole(runPath(entry.course), entry.run, why, Links::Replace);
}

QStringList BoardOutbox::waiting() const
{
    if (folder_.isEmpty())
        return {};
    // FIFOs and other such files too: they are set aside like any entry that is no run.
    QFileInfoList runs = QDir(folder()).entryInfoList({QStringLiteral("*.vxr")}, QDir::Files | QDir::System);
    // Oldest first. Because put rewrites the run file, a replaced entry moves to the back of the
    // queue, and equal times keep the directory's order.
    std::stable_sort(runs.begin(), runs.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    QStringList courses;
    // A .vxr file whose base name is not a checksum is left where it is and never listed.
    for (const QFileInfo& run : runs)
        if (isCourse(run.completeBaseName()))
            courses << run.completeBaseName();
    return courses;
}

std::optional<OutboxEntry> BoardOutbox::read(const QString& course, QString* why) const
{
    // A bad name gives none without setting why, the same as an entry that has gone.
    if (!isCourse(course))
        return std::nullopt;
    OutboxEntry entry;
    entry.course = course;
    const std::optional<QByteArray> run = readSmall(runPath(course), bestrunfile::MaxFileBytes, why);
    if (!run)
        return std::nullopt;
    entry.run = *run;
    // exists() follows links, so a dangling link would read as no picture. Counting links here
    // lets readSmall judge the file instead.
    if (QFileInfo::exists(picturePath(course)) || QFileInfo(picturePath(course)).isSymLink()) {
        const std::optional<QByteArray> picture = readSmall(picturePath(course), LargestPicture, why);
        // An unreadable picture fails the whole entry, not just the picture.
        if (!picture)
            return std::nullopt;
        entry.picture = *picture;
    }
    return entry;
}

void BoardOutbox::remove(const QString& course, const QByteArray& sent)
{
    if (!isCourse(course))
        return;
    QString why;
    // When the run now differs from `sent`, a newer put replaced it and it stays to be sent. When
    // it cannot be read at all, both files are removed anyway.
    const std::optional<QByteArray> now = readSmall(runPath(course), bestrunfile::MaxFileBytes, &why);
    if (now && *now != sent)
        return;
    QFile::remove(runPath(course));
    QFile::remove(picturePath(course));
}

void BoardOutbox::setAside(const QString& course)
{
    if (!isCourse(course))
        return;
    for (const QString& path : {runPath(course), picturePath(course)}) {
        if (!QFileInfo::exists(path))
            continue;
        QString aside = path + QStringLiteral(".rejected");
        // The first free name is chosen: .rejected, then .rejected2, .rejected3, and so on, so an
        // earlier rejected copy is never overwritten.
        for (int i = 2; QFileInfo::exists(aside); ++i)
            aside = path + QStringLiteral(".rejected%1").arg(i);
        QFile::rename(path, aside);
    }
}

void BoardOutbox::removeStrayCopies()
{
    removeStrayCopiesIn(folder(), QStringLiteral("*.vxr"));
    removeStrayCopiesIn(folder(), QStringLiteral("*.bmp"));
}
