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

// The hazards at the press: the shown surface against the picture it shows.
HazardStart capture(HazardRoutine routine, const HazardState& state, const QImage& shown, const QImage& picture);
// Puts the course area back as it was shown at the press; false when the
// difference does not fit the surface's picture.
bool show(Surface& surface, const HazardStart& start);

// The world part of a version-2 file: flags, the end's reach, the hazard start
// and the events.
QByteArray encodeWorld(const Track& track, const HazardStart& start);
// Reads it into track and start; false with the reason in *why.
bool decodeWorld(QByteArrayView bytes, Track& track, HazardStart& start, QString* why);
} // namespace hazardrecord
