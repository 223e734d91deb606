#pragma once
// What a best run's world was made of beside its track: the hazards as the run
// found them when it was armed (the routine, its state and the course area as
// shown, kept as its difference from the course picture), and how the world
// part of a version-2 best-run file is written and read.
#include "hazards.h"
#include "track.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

class Surface;

struct HazardStart {
    HazardRoutine routine = HazardRoutine::None;
    HazardState state;
    // The shown course area XOR the course picture, RGB32, zlib-compressed
    // (qCompress); empty when the area was the picture itself.
    QByteArray shownDiff;
    std::uint16_t width = 0, height = 0; // the area the difference covers

    bool operator==(const HazardStart&) const = default;
};

namespace hazardrecord {
// The world part of a file is never larger than this.
constexpr qint64 MaxWorldBytes = 2 * 1024 * 1024;

// The first file version whose world keeps the time of day at the press and
// no seeds: the stages that re-seed draw from that time of day and each
// tick's time since the press.
constexpr int TimeOfDayVersion = 4;

// The hazards at the press: the shown surface against the picture it shows.
HazardStart capture(HazardRoutine routine, const HazardState& state, const QImage& shown, const QImage& picture);
// The difference as RGB32 pixels, width x height of them, unpacked into a
// buffer of exactly that size: nothing when the packed data says another size,
// is damaged, or would unpack to more (unpacking stops at the bound, and
// *tooLarge says so). Empty for no difference.
std::optional<std::vector<QRgb>> unpackDifference(const HazardStart& start, bool* tooLarge = nullptr);
// Puts the course area back as it was shown at the press; false when the
// difference does not fit the surface's picture.
bool show(Surface& surface, const HazardStart& start);

// The world part of a file (versions 2 to 4): flags, the end's reach, the
// hazard start (and from version 4 the time of day at the press) and the
// events. Written as version 4; an older version as the game wrote it then,
// each hazard tick of the stages that re-seed with its seed.
QByteArray encodeWorld(const Track& track, const HazardStart& start, int version = TimeOfDayVersion);
// Reads a file version's world into track and start; false with the reason in
// *why. A hazard state no tick can reach is refused.
bool decodeWorld(QByteArrayView bytes, int version, Track& track, HazardStart& start, QString* why);
} // namespace hazardrecord
