#pragma once
// A stage's best run on disk: the stage's best-time key, a checksum of the
// course picture it was played on, the clear time, the date and the track. The
// layout is given in the README ("Best-run files"); everything is little-endian
// and the file ends in a CRC-32 of all that comes before it.
//
// Reading never trusts the file: its size is checked before anything is read,
// every count and time is checked against the limits a real run can reach, and
// every point must lie in the game window's client area (no position outside it
// can belong to a cleared run), the run must be a clear, the reserved byte 0
// and the date one a run can have. A file in Replays/ passes the same checks as
// an import. A refused file gets a short Japanese reason.
#include "course.h"
#include "hazard_record.h"
#include "track.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

struct BestRun {
    QString key;               // the stage's best-time key (stage name or course path)
    QByteArray courseSum;      // courseChecksum() of the course picture
    std::uint32_t hundredths = 0; // the run's time in hundredths of a second
    qint64 dateMs = 0;         // when it was played: ms since 1970-01-01 00:00 UTC
    Track track;
    // The hazards as the run found them (version 2; with track.world).
    HazardStart hazards;

    bool operator==(const BestRun&) const = default;
};

namespace bestrunfile {
constexpr char Magic[4] = {'Z', 'V', 'X', 'R'};
// Version 1 has no world; version 2 adds it after the track points; version 3
// keeps the points packed (each as its difference from the one before);
// version 4 keeps the time of day at the press in the world instead of a seed
// at each hazard tick, and is what a run with its world is written as.
constexpr int Version = hazardrecord::TimeOfDayVersion;
constexpr int WorldVersion = 2;  // the first version with a world, still read
constexpr int PackedVersion = 3; // the first with packed points
constexpr int HeaderBytes = 78;
constexpr int MaxKeyBytes = 4096;
constexpr int PointBytes = 8;
// A packed point: the time step (up to 5 bytes) and the x and y steps (up to 3
// each, as an x or y step is at most 16 bits with its sign).
constexpr int MaxPackedPointBytes = 11;
constexpr int CrcBytes = 4;
constexpr std::size_t MaxPoints = TrackRecorder::MaxPoints;
constexpr qint64 MaxFileBytes = HeaderBytes + MaxKeyBytes + 4 + qint64(MaxPoints) * MaxPackedPointBytes + 4
                                + hazardrecord::MaxWorldBytes + CrcBytes;
// No run lasts longer than this from the press (the longest limit is 135 s; a
// countdown held up by an open menu is the rest).
constexpr std::uint32_t MaxRunMs = 30 * 60 * 1000;
// When a run can have been played: from 2000-01-01 up to 2200-01-01 (UTC, ms
// since 1970), so a date always shows as a plain year.
constexpr qint64 EarliestDateMs = 946'684'800'000;
constexpr qint64 LatestDateMs = 7'258'118'400'000;
// The game window's client area: where every point of a cleared run lies.
constexpr int AreaWidth = GameAreaWidth, AreaHeight = GameAreaHeight;
} // namespace bestrunfile

// SHA-256 of the picture's size and pixels as shown (red, green, blue), so the
// same course saved in another BMP variant still matches and any change of a
// pixel does not.
QByteArray courseChecksum(const QImage& picture);

// The standard CRC-32 (as zlib's crc32) of the bytes.
std::uint32_t crc32Of(const char* data, std::size_t size);

// A run with its world (track.world) is written as version 4, or an older
// version with a world as the game wrote it then (a run read from a file of
// version 2 or 3, which has no time of day at the press, as version 3); one
// without as version 1.
QByteArray encodeBestRun(const BestRun& run, int version = bestrunfile::Version);
// The run, or nothing with the reason in *why.
std::optional<BestRun> decodeBestRun(const QByteArray& bytes, QString* why);

// Reads a best-run file; a file larger than any best run is refused unread.
std::optional<BestRun> readBestRunFile(const QString& path, QString* why);
// Writes the file whole or not at all: a failure leaves any old file as it was
// and no temporary file behind; a symbolic link at path is replaced, not
// followed. *why gets the reason of a failure.
bool writeBestRunFile(const QString& path, const BestRun& run, QString* why);

// The file name of a key's best run: a readable prefix made of the letters and
// digits of the key's last path component, then a hash of the whole key, so
// any key (a path with separators, dots, line breaks...) gives a plain name of
// its own in the folder.
QString bestRunFileName(const QString& key);
