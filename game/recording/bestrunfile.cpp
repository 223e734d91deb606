#include "bestrunfile.h"
#include "little_endian.h"

#include "atomic_write.h"
#include "regular_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>

using namespace bestrunfile;

namespace {

constexpr std::array<std::uint32_t, 256> crcTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
constexpr auto CrcTable = crcTable();

bool refuse(QString* why, const char* reason)
{
    if (why)
        *why = QString::fromUtf8(reason);
    return false;
}

bool inArea(int x, int y) { return x >= 0 && y >= 0 && x < AreaWidth && y < AreaHeight; }

// Every count, time and position a real best run can have.
bool checkTrack(const BestRun& run, QString* why)
{
    const Track& t = run.track;
    // Only a cleared run is a best run: a failure is refused wherever it is met,
    // in Replays/ as in an import.
    if (t.end == RunEnd::Failure)
        return refuse(why, "ゴールしていない記録です。");
    if (t.end != RunEnd::Clear)
        return refuse(why, "記録の終わり方が正しくありません。");
    if (run.dateMs < EarliestDateMs || run.dateMs >= LatestDateMs)
        return refuse(why, "記録の日付が正しくありません。");
    if (t.endMs > MaxRunMs || t.points.front().ms != 0)
        return refuse(why, "記録の時刻が正しくありません。");
    for (std::size_t i = 1; i < t.points.size(); ++i)
        if (t.points[i].ms < t.points[i - 1].ms)
            return refuse(why, "記録の時刻が正しくありません。");
    if (t.points.back().ms > t.endMs)
        return refuse(why, "記録の時刻が正しくありません。");
    // The lamps and "Go!" come in order, before the end; a run that ended during
    // the countdown lacks the later ones.
    std::uint32_t last = 0;
    bool missing = false;
    for (std::uint32_t m : {t.yellowMs, t.greenMs, t.goMs}) {
        if (m == NoMoment) {
            missing = true;
            continue;
        }
        if (missing || m < last || m > t.endMs)
            return refuse(why, "記録の時刻が正しくありません。");
        last = m;
    }
    for (const TrackPoint& p : t.points)
        if (!inArea(p.x, p.y))
            return refuse(why, "記録の軌跡がコースの外に出ています。");
    if (!inArea(t.endX, t.endY))
        return refuse(why, "記録の軌跡がコースの外に出ています。");
    // The stored time is the time from "Go!" (from the press when the run ended
    // during the countdown) to the end, in hundredths.
    const std::uint32_t from = t.goMs == NoMoment ? 0 : t.goMs;
    const qint64 span = qint64(t.endMs) - qint64(from);
    if (qAbs(qint64(run.hundredths) * 10 - span) > 20)
        return refuse(why, "記録のタイムが軌跡と合いません。");
    return true;
}

// An x or y step with its sign in the lowest bit, so small steps either way
// take one byte.
std::uint32_t zigzag(std::int32_t v) { return (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31); }
std::int32_t unzigzag(std::uint32_t u) { return std::int32_t(u >> 1) ^ -std::int32_t(u & 1); }

// Each point as its steps from the one before (the first from 0 ms at (0, 0)):
// the time step unsigned, the x and y steps signed, each an LEB128 number. A
// run's points are 10 ms and a few pixels apart, so most take 3 bytes.
QByteArray packPoints(const std::vector<TrackPoint>& points)
{
    LittleEndianWriter w;
    w.bytes.reserve(qsizetype(points.size()) * 4);
    TrackPoint before{0, 0, 0};
    for (const TrackPoint& p : points) {
        w.varint(p.ms - before.ms);
        w.varint(zigzag(std::int32_t(p.x) - before.x));
        w.varint(zigzag(std::int32_t(p.y) - before.y));
        before = p;
    }
    return w.bytes;
}

// The points back from their steps; false when the bytes are not exactly
// `count` points or a point leaves what a track can hold (the window's client
// area is checked with the rest of the track).
bool unpackPoints(QByteArrayView bytes, std::uint32_t count, std::vector<TrackPoint>& points, QString* why)
{
    LittleEndianReader r(bytes);
    points.resize(count);
    std::int64_t ms = 0, x = 0, y = 0;
    for (TrackPoint& p : points) {
        ms += r.varint();
        x += unzigzag(r.varint());
        y += unzigzag(r.varint());
        if (!r.ok())
            return refuse(why, "ファイルが壊れています（軌跡）。");
        if (ms > MaxRunMs)
            return refuse(why, "記録の時刻が正しくありません。");
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
            return refuse(why, "記録の軌跡がコースの外に出ています。");
        p = {std::uint32_t(ms), std::int16_t(x), std::int16_t(y)};
    }
    if (!r.atEnd())
        return refuse(why, "ファイルが壊れています（軌跡）。");
    return true;
}

} // namespace

QByteArray courseChecksum(const QImage& picture)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    LittleEndianWriter size;
    size.u32(std::uint32_t(rgb.width()));
    size.u32(std::uint32_t(rgb.height()));
    hash.addData(size.bytes);
    for (int y = 0; y < rgb.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3));
    return hash.result();
}

std::uint32_t crc32Of(const char* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = CrcTable[(c ^ std::uint8_t(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray encodeBestRun(const BestRun& run, int version)
{
    const QByteArray key = run.key.toUtf8().left(MaxKeyBytes);
    QByteArray sum = run.courseSum.left(32);
    sum.resize(32, '\0');
    const Track& t = run.track;
    LittleEndianWriter w;
    w.bytes.reserve(HeaderBytes + key.size() + int(t.points.size()) * PointBytes + CrcBytes);
    w.bytes.append(Magic, 4);
    // A run kept before the time of day at the press was (its hazard ticks
    // with their seeds) stays in the version that holds it.
    const int newest = t.pressTimeOfDayMs >= 0 ? Version : hazardrecord::TimeOfDayVersion - 1;
    const int written = t.world ? std::clamp(version, WorldVersion, newest) : 1;
    w.u16(std::uint16_t(written));
    w.u16(std::uint16_t(key.size()));
    w.bytes.append(sum);
    w.u32(run.hundredths);
    w.i64(run.dateMs);
    w.u32(t.yellowMs);
    w.u32(t.greenMs);
    w.u32(t.goMs);
    w.u32(t.endMs);
    w.u8(std::uint8_t(t.end));
    w.u8(0);
    w.u16(std::uint16_t(t.endX));
    w.u16(std::uint16_t(t.endY));
    w.u32(std::uint32_t(t.points.size()));
    w.bytes.append(key);
    if (written >= PackedVersion) {
        const QByteArray packed = packPoints(t.points);
        w.u32(std::uint32_t(packed.size()));
        w.bytes.append(packed);
    } else {
        for (const TrackPoint& p : t.points) {
            w.u32(p.ms);
            w.u16(std::uint16_t(p.x));
            w.u16(std::uint16_t(p.y));
        }
    }
    if (t.world) {
        const QByteArray world = hazardrecord::encodeWorld(t, run.hazards, written);
        w.u32(std::uint32_t(world.size()));
        w.bytes.append(world);
    }
    w.u32(crc32Of(w.bytes.constData(), std::size_t(w.bytes.size())));
    return w.bytes;
}

std::optional<BestRun> decodeBestRun(const QByteArray& bytes, QString* why)
{
    if (bytes.size() > MaxFileBytes) {
        refuse(why, "ファイルが大きすぎます。ベストランのファイルではありません。");
        return std::nullopt;
    }
    if (bytes.size() < 4 || std::memcmp(bytes.constData(), Magic, 4) != 0) {
        refuse(why, "Zorvak のベストランのファイルではありません。");
        return std::nullopt;
    }
    if (bytes.size() < HeaderBytes + CrcBytes) {
        refuse(why, "ファイルが途中で切れています。");
        return std::nullopt;
    }
    LittleEndianReader r(bytes);
    r.take(4);
    const int version = r.u16();
    if (version < 1 || version > Version) {
        refuse(why, "この版の Zorvak では読めない形式のベストランです。");
        return std::nullopt;
    }
    const int keyBytes = r.u16();
    if (keyBytes < 1 || keyBytes > MaxKeyBytes) {
        refuse(why, "ファイルが壊れています（ステージの名前）。");
        return std::nullopt;
    }
    BestRun run;
    run.courseSum = r.take(32).toByteArray();
    run.hundredths = r.u32();
    run.dateMs = r.i64();
    Track& t = run.track;
    t.yellowMs = r.u32();
    t.greenMs = r.u32();
    t.goMs = r.u32();
    t.endMs = r.u32();
    t.end = static_cast<RunEnd>(r.u8());
    if (r.u8() != 0) {
        refuse(why, "ファイルが壊れています（予約されたバイトが 0 ではありません）。");
        return std::nullopt;
    }
    t.endX = std::int16_t(r.u16());
    t.endY = std::int16_t(r.u16());
    const std::uint32_t count = r.u32();
    if (count < 1 || count > MaxPoints) {
        refuse(why, "記録の点の数が正しくありません。");
        return std::nullopt;
    }
    // The 32-bit number at `at` (0 when the file ends before it: the size
    // checks below then say it is cut short).
    const auto u32At = [&bytes](qint64 at) -> qint64 {
        if (bytes.size() < at + 4)
            return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
        return qint64(b[0]) | qint64(b[1]) << 8 | qint64(b[2]) << 16 | qint64(b[3]) << 24;
    };
    const qint64 keyEnd = HeaderBytes + keyBytes;
    // From version 3: the packed points' size comes before them.
    const bool packed = version >= PackedVersion;
    const qint64 packedBytes = packed ? u32At(keyEnd) : 0;
    if (packedBytes > qint64(count) * MaxPackedPointBytes) {
        refuse(why, "ファイルが壊れています（軌跡）。");
        return std::nullopt;
    }
    const qint64 pointsEnd = packed ? keyEnd + 4 + packedBytes : keyEnd + qint64(count) * PointBytes;
    // From version 2: the world's size follows the points.
    const bool world = version >= WorldVersion;
    const qint64 worldBytes = world ? u32At(pointsEnd) : 0;
    if (worldBytes > hazardrecord::MaxWorldBytes) {
        refuse(why, "ファイルが壊れています（ハザードの記録）。");
        return std::nullopt;
    }
    const qint64 expected = world ? pointsEnd + 4 + worldBytes + CrcBytes : pointsEnd + CrcBytes;
    if (bytes.size() != expected) {
        refuse(why, bytes.size() < expected ? "ファイルが途中で切れています。"
                                            : "ファイルの終わりに余計なデータがあります。");
        return std::nullopt;
    }
    if (std::uint32_t(u32At(expected - CrcBytes)) != crc32Of(bytes.constData(), std::size_t(expected - CrcBytes))) {
        refuse(why, "ファイルが壊れています（チェックサムが合いません）。");
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    run.key = utf8.decode(r.take(keyBytes));
    if (utf8.hasError() || run.key.contains(QChar(0))) {
        refuse(why, "ファイルが壊れています（ステージの名前）。");
        return std::nullopt;
    }
    if (packed) {
        r.take(4);
        if (!unpackPoints(r.take(packedBytes), count, t.points, why))
            return std::nullopt;
    } else {
        t.points.resize(count);
        for (TrackPoint& p : t.points) {
            p.ms = r.u32();
            p.x = std::int16_t(r.u16());
            p.y = std::int16_t(r.u16());
        }
    }
    if (!checkTrack(run, why))
        return std::nullopt;
    if (world) {
        r.take(4);
        if (!hazardrecord::decodeWorld(r.take(worldBytes), version, t, run.hazards, why))
            return std::nullopt;
    }
    return run;
}

std::optional<BestRun> readBestRunFile(const QString& path, QString* why)
{
    // Only a regular file: a FIFO or a device would block the read forever.
    // One byte more than the largest best run tells an oversized file apart.
    const std::optional<QByteArray> bytes = readRegularFile(path, MaxFileBytes + 1, why);
    return bytes ? decodeBestRun(*bytes, why) : std::nullopt;
}

bool writeBestRunFile(const QString& path, const BestRun& run, QString* why)
{
    // A link planted at the name is replaced, never written through: the file
    // it names stays as it was.
    return writeWhole(path, encodeBestRun(run), why, Links::Replace);
}

QString bestRunFileName(const QString& key)
{
    const qsizetype slash = qMax(key.lastIndexOf(QLatin1Char('/')), key.lastIndexOf(QLatin1Char('\\')));
    const QString last = key.mid(slash + 1);
    QString prefix;
    for (const QChar c : last) {
        if (prefix.size() >= 40)
            break;
        if (c.isLetterOrNumber())
            prefix += c;
        else if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('_')))
            prefix += QLatin1Char('_');
    }
    while (prefix.endsWith(QLatin1Char('_')))
        prefix.chop(1);
    if (prefix.isEmpty())
        prefix = QStringLiteral("course");
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return prefix + QLatin1Char('-') + QString::fromLatin1(hash) + QStringLiteral(".vxr");
}
