/*
 * Saves and restores the hazards' side of a run beside its track. capture keeps the routine, its
 * state and the shown course area as a compressed XOR difference from the course picture;
 * unpackDifference and show turn that difference back into pixels on a Surface. encodeWorld writes
 * flags, reach, routine, a length-prefixed state block, the time of day from version 4, the
 * difference and delta-coded events. decodeWorld reads the same layout in the same order and
 * refuses any value out of range. Both sides walk the state through eachField, so they agree field
 * by field.
 */
#include "hazard_record.h"

#include "course.h"
#include "hazard_reach.h"
#include "little_endian.h"
#include "surface.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Every field of the state, in the order the file keeps them.
template <class State, class F>
void eachField(State& s, F&& f)
{
    // Writing and reading both walk this one list, so adding, removing or moving a field changes
    // the byte layout of every saved state.
    f(s.shutterTick);
    f(s.blockTick);
    f(s.waveTick);
    f(s.combTick);
    // Each array is written whole before the next: all three X values, then all Y values, then the
    // angles.
    for (auto* a : {s.roamerX, s.roamerY, s.roamerAngle})
        for (int i = 0; i < 3; ++i)
            f(a[i]);
    f(s.trackerTick);
    f(s.trackerX);
    f(s.trackerY);
    f(s.bouncerX);
    f(s.bouncerY);
    f(s.bouncerRight);
    f(s.bouncerDown);
    f(s.cannonTick);
    f(s.cannonPhase);
    f(s.aimX);
    f(s.aimY);
    for (auto* a : {s.shotX, s.shotY, s.shotAngle})
        for (int i = 0; i < 5; ++i)
            f(a[i]);
    for (int i = 0; i < 5; ++i)
        f(s.shardAlive[i]);
}

class Out : public LittleEndianWriter {
public:
    template <class T>
    void field(const T& v)
    {
        // Only bool, uint8, int32, float and double are accepted; any other field type stops the
        // build at the static_assert.
        if constexpr (std::is_same_v<T, bool>)
            u8(v ? 1 : 0);
        else if constexpr (std::is_same_v<T, std::uint8_t>)
            u8(v);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            u32(std::uint32_t(v));
        else if constexpr (std::is_same_v<T, float>) {
            // The float goes out as its raw bits, so reading it back gives the identical value.
            std::uint32_t b;
            std::memcpy(&b, &v, 4);
            u32(b);
        } else {
            static_assert(std::is_same_v<T, double>);
            std::uint64_t b;
            std::memcpy(&b, &v, 8);
            u64(b);
        }
    }
};

// Reads within the bytes given; any read past them fails the whole.
class In : public LittleEndianReader {
public:
    using LittleEndianReader::LittleEndianReader;
    // A field, refused when it is no value a running game can hold.
    template <class T>
    void field(T& v)
    {
        // A bool takes one byte, and only 0 or 1 is accepted.
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t b = u8();
            if (b > 1)
                fail();
            v = b == 1;
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
            v = u8();
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            // The bits are read unsigned and then reinterpreted, so the bytes FF FF FF FF give -1
            // and the read fails.
            v = std::int32_t(u32());
            if (v < 0)
                fail(); // the counters never go below 0
        } else if constexpr (std::is_same_v<T, float>) {
            const std::uint32_t b = u32();
            std::memcpy(&v, &b, 4);
            // The negated test also refuses NaN, since every comparison with NaN is false;
            // infinities and magnitudes above 100000 fail too.
            if (!(std::isfinite(v) && std::fabs(v) <= 100000.0f))
                fail();
        } else {
            const std::uint64_t b = u64();
            std::memcpy(&v, &b, 8);
            if (!(std::isfinite(v) && std::fabs(v) <= 100000.0))
                fail();
        }
    }
};

// Returns false so that callers can return its result directly; the reason is stored only when why
// is given.
bool refuse(QString* why, const char* reason)
{
    if (why)
        *why = QString::fromUtf8(reason);
    return false;
}

// The part of the surface a difference covers: the course area the picture fills.
QSize diffArea(const QImage& picture, const QImage& shown)
{
    // Takes the smallest of the three sizes: a picture 300 wide shown on a wider surface gives a
    // width of 300.
    return {std::min({picture.width(), shown.width(), CourseWidth}),
            std::min({picture.height(), shown.height(), CourseHeight})};
}

// These are the only flag bits, so decodeWorld refuses a flags byte above 3.
constexpr std::uint8_t CutFlag = 1, ReleasedFlag = 2;
// This is the high bit of an event's kind byte; the kinds themselves are 0 to 2.
constexpr std::uint8_t PointerGiven = 0x80;

} // namespace

namespace hazardrecord {

HazardStart capture(HazardRoutine routine, const HazardState& state, const QImage& shown, const QImage& picture)
{
    HazardStart start;
    start.routine = routine;
    start.state = state;
    // With no routine there is no difference, and width and height stay 0.
    if (routine == HazardRoutine::None)
        return start;
    // The picture is converted so its scan lines read as 32-bit QRgb; shown is read as 32-bit
    // pixels as it stands.
    const QImage pic = picture.convertToFormat(QImage::Format_RGB32);
    const QSize area = diffArea(pic, shown);
    start.width = std::uint16_t(area.width());
    start.height = std::uint16_t(area.height());
    QByteArray diff(qsizetype(area.width()) * area.height() * 4, '\0');
    auto* out = reinterpret_cast<QRgb*>(diff.data());
    bool any = false;
    for (int y = 0; y < area.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            // Alpha is masked out, so equal colours give 0. For example, shown 0xFF102030 against
            // picture 0xFF102000 gives 0x00000030.
            const QRgb d = (a[x] ^ b[x]) & 0x00FFFFFFu;
            out[y * area.width() + x] = d;
            any = any || d != 0;
        }
    }
    // An all-zero difference leaves shownDiff empty, and both show and unpackDifference read empty
    // as "nothing to restore".
    if (any)
        start.shownDiff = qCompress(diff, 9);
    return start;
}

std::optional<std::vector<QRgb>> unpackDifference(const HazardStart& start, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    // No difference gives an empty vector, not nullopt, so callers can tell it apart from damaged
    // data.
    if (start.shownDiff.isEmpty())
        return std::vector<QRgb>();
    if (start.width > CourseWidth || start.height > CourseHeight)
        return std::nullopt;
    // The size the data says it unpacks to comes first (big-endian, as
    // qCompress writes it), then a zlib stream.
    const qsizetype expected = qsizetype(start.width) * start.height * 4;
    const auto* head = reinterpret_cast<const unsigned char*>(start.shownDiff.constData());
    // The data must start with the big-endian byte count of the area: a 2x3 area expects 24, that
    // is 00 00 00 18. A zero area with data present is refused.
    if (start.shownDiff.size() < 4
        || ((qsizetype(head[0]) << 24) | (head[1] << 16) | (head[2] << 8) | head[3]) != expected || expected == 0)
        return std::nullopt;
    std::vector<QRgb> pixels(std::size_t(start.width) * start.height);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(start.shownDiff.constData() + 4));
    z.avail_in = uInt(start.shownDiff.size() - 4);
    z.next_out = reinterpret_cast<Bytef*>(pixels.data());
    z.avail_out = uInt(expected);
    // One call into the buffer of exactly the area's size: a stream that
    // would unpack to more stops when it is full, unfinished.
    const int status = inflate(&z, Z_FINISH);
    // The result is whole only when the stream ended, filled the buffer exactly and used every
    // input byte, so short output or trailing bytes are refused.
    const bool whole = status == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
    if (tooLarge)
        *tooLarge = z.avail_out == 0 && status != Z_STREAM_END && (status == Z_OK || status == Z_BUF_ERROR);
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    // Alpha is cleared again, since the unpacked bytes can carry any alpha bits.
    for (QRgb& p : pixels)
        p &= 0x00FFFFFFu;
    return pixels;
}

bool show(Surface& surface, const HazardStart& start)
{
    if (start.shownDiff.isEmpty())
        return true;
    const QImage& pic = surface.picture();
    // The area must fit both the picture and the surface before any pixel is written.
    if (start.width > pic.width() || start.height > pic.height() || start.width > surface.width()
        || start.height > surface.height())
        return false;
    const std::optional<std::vector<QRgb>> diff = unpackDifference(start);
    if (!diff)
        return false;
    const QRgb* d = diff->data();
    for (int y = 0; y < start.height; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(pic.constScanLine(y));
        for (int x = 0; x < start.width; ++x)
            if (const QRgb v = d[y * start.width + x] & 0x00FFFFFFu)
                surface.pset(x, y, fromQRgb((p[x] ^ v) | 0xFF000000u));
    }
    return true;
}

QByteArray encodeWorld(const Track& track, const HazardStart& start, int version)
{
    // From version 4 the time of day is written and each tick's seed is left out.
    const bool timeOfDay = version >= TimeOfDayVersion;
    Out w;
    w.u8(std::uint8_t((track.cut ? CutFlag : 0) | (track.released ? ReleasedFlag : 0)));
    w.u16(std::uint16_t(track.reachX));
    w.u16(std::uint16_t(track.reachY));
    w.u8(std::uint8_t(start.routine));
    // The state is written into its own writer first so that its length can go in front of it.
    Out state;
    eachField(start.state, [&](const auto& v) { state.field(v); });
    w.u16(std::uint16_t(state.bytes.size()));
    w.bytes.append(state.bytes);
    if (timeOfDay)
        w.u32(std::uint32_t(track.pressTimeOfDayMs));
    w.u16(start.width);
    w.u16(start.height);
    w.u32(std::uint32_t(start.shownDiff.size()));
    w.bytes.append(start.shownDiff);
    w.u32(std::uint32_t(track.events.size()));
    // Only older versions keep seeds, and only for the routines that re-seed.
    const bool seeded = Hazards::seeded(start.routine) && !timeOfDay;
    std::uint32_t ms = 0, points = 0;
    for (const TrackEvent& e : track.events) {
        // This is the point the event follows, at index points-1, with the index clamped to the
        // track's size.
        const TrackPoint& at = track.points[std::min<std::size_t>(e.points, track.points.size()) - 1];
        // A hazard tick's pointer is written only when it differs from that point. Otherwise the
        // reader takes it from the point.
        const bool pointer = e.kind == TrackEvent::Kind::HazardTick && (e.x != at.x || e.y != at.y);
        w.u8(std::uint8_t(std::uint8_t(e.kind) | (pointer ? PointerGiven : 0)));
        // Times and point counts are stored as deltas from the previous event: ms values 1000 then
        // 1016 are written as 1000 then 16.
        w.varint(e.ms - ms);
        w.varint(e.points - points);
        ms = e.ms;
        points = e.points;
        if (e.kind == TrackEvent::Kind::HazardTick && seeded)
            w.u32(e.seed);
        if (pointer) {
            w.u16(std::uint16_t(e.x));
            w.u16(std::uint16_t(e.y));
        }
    }
    return w.bytes;
}

bool decodeWorld(QByteArrayView bytes, int version, Track& track, HazardStart& start, QString* why)
{
    In r(bytes);
    // The fields are read in exactly the order encodeWorld writes them.
    const std::uint8_t flags = r.u8();
    track.cut = flags & CutFlag;
    track.released = flags & ReleasedFlag;
    track.reachX = std::int16_t(r.u16());
    track.reachY = std::int16_t(r.u16());
    const std::uint8_t routine = r.u8();
    // A routine byte above Cannon is refused, since it names no routine.
    if (!r.ok() || flags > 3 || routine > std::uint8_t(HazardRoutine::Cannon))
        return refuse(why, "ファイルが壊れています（ハザードの記録）。");
    start.routine = HazardRoutine(routine);
    const std::uint16_t stateBytes = r.u16();
    // The state is read from its own sub-reader, so a bad field list cannot read into the bytes
    // that follow. atEnd then demands the exact length.
    In state(r.take(stateBytes));
    eachField(start.state, [&](auto& v) { state.field(v); });
    if (!r.ok() || !state.ok() || !state.atEnd())
        return refuse(why, "ファイルが壊れています（ハザードの状態）。");
    // Values no tick can leave the hazards holding (a counter at its largest
    // value would overflow in the routines) are no run's.
    if (const char* field = hazardreach::unreachableField(start.state)) {
        if (why)
            *why = QStringLiteral("ファイルが壊れています（ハザードの状態がありえない値です: %1）。").arg(QLatin1String(field));
        return false;
    }
    const bool timeOfDay = version >= TimeOfDayVersion;
    if (timeOfDay) {
        const std::uint32_t tod = r.u32();
        // The time of day must lie within one day.
        if (!r.ok() || tod >= TrackRecorder::DayMs)
            return refuse(why, "ファイルが壊れています（押した時刻）。");
        track.pressTimeOfDayMs = std::int32_t(tod);
    }
    start.width = r.u16();
    start.height = r.u16();
    const std::uint32_t diffBytes = r.u32();
    // All sizes are checked before take, and take itself fails when fewer bytes remain.
    if (!r.ok() || diffBytes > MaxWorldBytes || start.width > CourseWidth || start.height > CourseHeight)
        return refuse(why, "ファイルが壊れています（ハザードの記録）。");
    start.shownDiff = r.take(diffBytes).toByteArray();
    const std::uint32_t count = r.u32();
    // The count is bounded before the resize, so a damaged count cannot cause a huge allocation.
    if (!r.ok() || count > TrackRecorder::MaxEvents)
        return refuse(why, "ファイルが壊れています（ハザードの記録）。");
    const bool seeded = Hazards::seeded(start.routine);
    track.events.resize(count);
    std::uint32_t ms = 0, points = 0;
    for (TrackEvent& e : track.events) {
        const std::uint8_t kind = r.u8();
        const std::uint8_t base = kind & ~PointerGiven;
        // The pointer bit is accepted only on a hazard tick.
        if (base > std::uint8_t(TrackEvent::Kind::HazardTick)
            || ((kind & PointerGiven) && base != std::uint8_t(TrackEvent::Kind::HazardTick)))
            return refuse(why, "ファイルが壊れています（ハザードの記録）。");
        e.kind = TrackEvent::Kind(base);
        // The sums are taken in 64 bits so that large deltas cannot wrap. At least one point is
        // required, so index points-1 stays valid.
        const std::uint64_t nextMs = std::uint64_t(ms) + r.varint();
        const std::uint64_t nextPoints = std::uint64_t(points) + r.varint();
        if (!r.ok() || nextMs > track.endMs || nextPoints > track.points.size() || nextPoints < 1)
            return refuse(why, "記録の時刻が正しくありません。");
        e.ms = ms = std::uint32_t(nextMs);
        e.points = points = std::uint32_t(nextPoints);
        // A tick of a stage that re-seeds: its seed follows from the time of
        // day at the press (older files keep each tick's seed).
        if (e.kind == TrackEvent::Kind::HazardTick && seeded)
            e.seed = timeOfDay ? Hazards::seedAt((std::int64_t(track.pressTimeOfDayMs) + e.ms) % TrackRecorder::DayMs)
                               : r.u32();
        const TrackPoint& at = track.points[e.points - 1];
        // A hazard tick starts with the pointer at its point; the explicit coordinates below
        // replace it when they are given.
        if (e.kind == TrackEvent::Kind::HazardTick) {
            e.x = at.x;
            e.y = at.y;
        }
        if (kind & PointerGiven) {
            e.x = std::int16_t(r.u16());
            e.y = std::int16_t(r.u16());
        }
    }
    // Trailing bytes after the last event are refused.
    if (!r.ok() || !r.atEnd())
        return refuse(why, "ファイルが壊れています（ハザードの記録）。");
    // The track is marked as having a world only after every check has passed.
    track.world = true;
    return true;
}

} // namespace hazardrecord
