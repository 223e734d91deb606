// Best runs: the recorder's bounds, the best-run file (round trip, names, refused
// files, whole writes), keeping the run behind a new best time, the replay, the
// ghost, sharing, and the 記録 menu's states.
#include "bestrunfile.h"
#include "bmp_fixture.h"
#include "fakes.h"
#include "file_limit.h"
#include "little_endian.h"
#include "track.h"
#include "hazards.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <limits>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// ---- recorder ---------------------------------------------------------------

TEST(TrackRecorder, EveryPositionOfASparseRunIsKeptWithItsTimeAndTheMoments)
{
    TrackRecorder r;
    r.press(100.0, 30, 180, 3600);
    r.mark(TrackRecorder::Moment::Yellow, 101.0);
    r.point(101.5, 31, 180);
    r.mark(TrackRecorder::Moment::Green, 102.0);
    r.point(102.5, 31, 180); // a tick at the same place adds nothing
    r.mark(TrackRecorder::Moment::Go, 103.0);
    r.point(103.02, 60.4, 179.6); // the pixel the run tests: halves up
    r.point(103.04, 200, 180);
    r.end(RunEnd::Clear, 103.5, 430, 180);
    r.point(104.0, 10, 10); // after the end: not recorded
    const Track& t = r.track();
    const std::vector<TrackPoint> expected = {
        {0, 30, 180}, {1500, 31, 180}, {3020, 60, 180}, {3040, 200, 180}, {3500, 430, 180}};
    EXPECT_EQ(t.points, expected);
    EXPECT_EQ(t.yellowMs, 1000u);
    EXPECT_EQ(t.greenMs, 2000u);
    EXPECT_EQ(t.goMs, 3000u);
    EXPECT_EQ(t.endMs, 3500u);
    EXPECT_EQ(t.end, RunEnd::Clear);
    EXPECT_FALSE(r.recording());
    // Played back, the pointer stays where it was last seen.
    EXPECT_EQ(t.positionAt(2999), QPointF(31, 180));
    EXPECT_EQ(t.positionAt(3030), QPointF(60, 180));
    EXPECT_EQ(t.positionAt(99999), QPointF(430, 180));
}

TEST(TrackRecorder, TheEndPointEndsTheTrackEvenWhenTheEventReportedAPointFurtherOn)
{
    TrackRecorder r;
    r.press(0, 30, 180, 3600);
    r.point(5.0, 700, 180); // a move that went past the goal and out of the window
    r.end(RunEnd::Clear, 5.0, 400, 180);
    ASSERT_EQ(r.track().points.size(), 2u);
    EXPECT_EQ(r.track().points.back(), (TrackPoint{5000, 400, 180}));
}

struct FloodCase {
    const char* what;
    double seconds;      // from the press
    double eventsPerSecond;
};

class RecorderBounds : public ::testing::TestWithParam<FloodCase> {};

// A pointer that reports a new position at every event, as far from the last
// as the window allows, on a stage whose hazards re-seed at every tick, for as
// long as a run can last: memory stays within the cap, the kept points are
// spaced, and the file, world included, stays within 64 KB a minute of play
// (a run shorter than a minute within 64 KB).
TEST_P(RecorderBounds, MemoryAndFileStayBounded)
{
    const FloodCase c = GetParam();
    TrackRecorder r;
    r.press(0, 30, 180, 3600);
    const long events = long(c.seconds * c.eventsPerSecond);
    const long perTick = std::max(1L, long(c.eventsPerSecond / 20)); // 50 ms
    for (long i = 1; i <= events; ++i) {
        const double t = double(i) / c.eventsPerSecond;
        const float x = float(i % 2 ? 0 : 617), y = float((i * 7) % 360); // the worst jumps
        r.point(t, x, y);
        for (const auto& [moment, at] : {std::pair{TrackRecorder::Moment::Yellow, 1}, {TrackRecorder::Moment::Green, 2},
                                         {TrackRecorder::Moment::Go, 3}})
            if (i == long(at * c.eventsPerSecond))
                r.mark(moment, t);
        // The run's clock and the hazards tick every 50 ms, a hazard tick with
        // a seed drawn from its time of day (which the file does not keep) and a
        // pointer the track has not seen.
        if (i % perTick == 0)
            r.event(TrackEvent::Kind::ClockTick, t);
        if (i % perTick == perTick / 2)
            r.event(TrackEvent::Kind::HazardTick, t, Hazards::seedAt(*r.timeOfDayAt(t)), x + 1, y);
    }
    r.end(RunEnd::Clear, c.seconds, 400, 180);
    const Track& t = r.track();
    EXPECT_LE(t.points.size(), TrackRecorder::MaxPoints);
    EXPECT_LE(t.points.capacity(), TrackRecorder::MaxPoints);
    EXPECT_LE(t.events.capacity(), TrackRecorder::MaxEvents);
    EXPECT_EQ(t.points.back(), (TrackPoint{t.endMs, 400, 180}));
    // A point closer than the spacing to the one before only where an event
    // kept it as it was.
    QSet<std::uint32_t> kept;
    for (const TrackEvent& e : t.events)
        kept.insert(e.points - 1);
    for (std::size_t i = 1; i + 1 < t.points.size(); ++i)
        if (!kept.contains(std::uint32_t(i))) {
            ASSERT_GE(t.points[i].ms - t.points[i - 1].ms, TrackRecorder::MinSpacingMs) << i;
        }

    BestRun run;
    run.key = QStringLiteral("ファイナルステージ");
    run.dateMs = 1'700'000'000'000;
    run.track = t;
    run.hundredths = (t.endMs - t.goMs) / 10;
    // The course as shown at the press: as large as a built-in stage's (the
    // shutter's, 5.6 KB packed).
    run.hazards.routine = HazardRoutine::Cannon;
    run.hazards.width = CourseWidth;
    run.hazards.height = CourseHeight;
    run.hazards.shownDiff = QByteArray(6 * 1024, '\x5a');
    const QByteArray bytes = encodeBestRun(run);
    const double minutes = c.seconds / 60.0;
    EXPECT_LE(double(bytes.size()), 64.0 * 1024 * std::max(1.0, minutes));
    // What the recorder kept is what the file holds, while the world fits.
    QString why;
    const auto back = decodeBestRun(bytes, &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(back->track.points, t.points);
    if (t.world) {
        EXPECT_EQ(back->track.events, t.events);
    }
    std::printf("[ %s ] %zu points, %zu events, %lld bytes: %.1f KB a minute\n", c.what, t.points.size(),
                t.events.size(), qint64(bytes.size()), bytes.size() / 1024.0 / std::max(1.0, minutes));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RecorderBounds,
    ::testing::Values(FloodCase{"LongestRun", 135.2 + 4.0, 1000}, FloodCase{"OneMinute", 60, 1000},
                      FloodCase{"FastPointer", 20, 8000},
                      // A countdown held up by a menu for ten minutes: the cap holds.
                      FloodCase{"HeldCountdown", 600 + 139, 100}),
    [](const auto& info) { return std::string(info.param.what); });

// ---- the file -----------------------------------------------------------------

BestRun sampleRun()
{
    BestRun run;
    run.key = QStringLiteral("/home/player/コース 1.bmp");
    run.courseSum = courseChecksum(TestCourse{}.image());
    run.hundredths = 1234;
    run.dateMs = 1'700'000'000'123;
    Track& t = run.track;
    t.points = {{0, 30, 180}, {1200, 31, 181}, {3050, 60, 180}, {9000, 300, 175}, {15340, 430, 180}};
    t.yellowMs = 1000;
    t.greenMs = 2000;
    t.goMs = 3000;
    t.endMs = 15340;
    t.end = RunEnd::Clear;
    t.endX = 430;
    t.endY = 180;
    return run;
}

TEST(BestRunFile, WhatIsWrittenReadsBackTheSame)
{
    const BestRun run = sampleRun();
    const QByteArray bytes = encodeBestRun(run);
    EXPECT_EQ(bytes.size(), bestrunfile::HeaderBytes + run.key.toUtf8().size() + 5 * 8 + 4);
    EXPECT_EQ(bytes.left(4), QByteArray("ZVXR"));
    QString why;
    const auto back = decodeBestRun(bytes, &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(*back, run);

    QTemporaryDir dir;
    const QString path = dir.filePath("run.vxr");
    ASSERT_TRUE(writeBestRunFile(path, run, &why)) << why.toStdString();
    const auto fromDisk = readBestRunFile(path, &why);
    ASSERT_TRUE(fromDisk) << why.toStdString();
    EXPECT_EQ(*fromDisk, run);
    // The trailer is zlib's CRC-32, so any tool can check a file.
    EXPECT_EQ(crc32Of("123456789", 9), 0xCBF43926u);
}

TEST(BestRunFile, TheCourseChecksumFollowsThePixelsNotTheFileFormat)
{
    const QImage course = TestCourse{}.image();
    EXPECT_EQ(courseChecksum(course), courseChecksum(course.convertToFormat(QImage::Format_Indexed8)));
    QImage changed = course;
    changed.setPixel(240, 100, qRgb(1, 2, 3));
    EXPECT_NE(courseChecksum(course), courseChecksum(changed));
    TestCourse other;
    other.limitStep = 7;
    EXPECT_NE(courseChecksum(course), courseChecksum(other.image()));
}

TEST(BestRunFile, AnyKeyGivesAPlainNameOfItsOwn)
{
    const QString keys[] = {
        QStringLiteral("ステージ1"), QStringLiteral("旧ステージ1"), QStringLiteral("ファイナルステージ"),
        QStringLiteral("旧ファイナルステージ"), QStringLiteral("/home/a/course.bmp"),
        QStringLiteral("/home/b/course.bmp"), QStringLiteral("C:\\courses\\course.bmp"),
        QStringLiteral("../../etc/passwd"), QStringLiteral(".."), QStringLiteral("."), QString(),
        QStringLiteral("a\nb=c;[d]"), QStringLiteral("/tmp/\u00e9t\u00e9/\U0001F600.bmp"),
        QString(3000, QChar(u'長')), QStringLiteral("COURSE.BMP"), QStringLiteral("course.bmp"),
    };
    QSet<QString> names;
    for (const QString& key : keys) {
        const QString name = bestRunFileName(key);
        SCOPED_TRACE(key.left(40).toStdString());
        EXPECT_EQ(name, bestRunFileName(key)); // stable
        EXPECT_FALSE(name.contains('/') || name.contains('\\') || name.contains('\n') || name.contains(QChar(0)));
        EXPECT_FALSE(name.startsWith('.'));
        EXPECT_TRUE(name.endsWith(".vxr"));
        EXPECT_LE(name.toUtf8().size(), 200);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), qsizetype(std::size(keys)));
    EXPECT_TRUE(bestRunFileName(QStringLiteral("/home/a/my course.bmp")).startsWith("my_course_bmp-"));
    EXPECT_TRUE(bestRunFileName(QStringLiteral("ステージ1")).startsWith("ステージ1-"));
}

// Recomputes the trailer, so a change inside a file is judged on its content.
QByteArray resigned(QByteArray b)
{
    b.chop(4);
    const std::uint32_t crc = crc32Of(b.constData(), std::size_t(b.size()));
    for (int i = 0; i < 4; ++i)
        b.append(char(crc >> (8 * i)));
    return b;
}

// A file made by changing a good one and fixing its trailer after.
std::function<QByteArray(const BestRun&)> edited(void (*change)(QByteArray&, const BestRun&))
{
    return [change](const BestRun& r) {
        QByteArray b = encodeBestRun(r);
        change(b, r);
        return resigned(b);
    };
}

struct RefusedFile {
    const char* what;
    std::function<QByteArray(const BestRun&)> make;
    const char* reason; // part of the message
};

// The date field (offset 44, 8 bytes, signed).
void putDate(QByteArray& b, qint64 ms)
{
    for (int i = 0; i < 8; ++i)
        b[44 + i] = char(quint64(ms) >> (8 * i));
}

int pointAt(const BestRun& run, int i) { return bestrunfile::HeaderBytes + run.key.toUtf8().size() + 8 * i; }

const RefusedFile refusedFiles[] = {
    {"Empty", [](const BestRun&) { return QByteArray(); }, "ベストランのファイルではありません"},
    {"NotOurs", [](const BestRun&) { return QByteArray("BM6\x10\x0e\0\0\0\0\0", 10) + QByteArray(200, 'x'); },
     "ベストランのファイルではありません"},
    {"CutInTheHeader", [](const BestRun& r) { return encodeBestRun(r).left(40); }, "途中で切れて"},
    {"CutInTheKey", [](const BestRun& r) { return encodeBestRun(r).left(bestrunfile::HeaderBytes + 6); },
     "途中で切れて"},
    {"CutInThePoints", [](const BestRun& r) { return encodeBestRun(r).left(pointAt(r, 3) + 3); }, "途中で切れて"},
    {"LastByteMissing", [](const BestRun& r) { return encodeBestRun(r).chopped(1); }, "途中で切れて"},
    {"TrailingData", [](const BestRun& r) { return encodeBestRun(r) + QByteArray(16, '\0'); }, "余計なデータ"},
    {"Oversized",
     [](const BestRun& r) { return encodeBestRun(r) + QByteArray(bestrunfile::MaxFileBytes, '\0'); },
     "大きすぎます"},
    {"FlippedBit",
     [](const BestRun& r) {
         QByteArray b = encodeBestRun(r);
         b[pointAt(r, 2) + 4] = char(b[pointAt(r, 2) + 4] ^ 0x10);
         return b;
     },
     "チェックサムが合いません"},
    {"NewerVersion",
     edited([](QByteArray& b, const BestRun&) { put16(b, 4, bestrunfile::Version + 1); }),
     "読めない形式"},
    {"NoKey",
     edited([](QByteArray& b, const BestRun&) { put16(b, 6, 0); }),
     "ステージの名前"},
    {"KeyLongerThanAnyPath",
     edited([](QByteArray& b, const BestRun&) { put16(b, 6, 60000); }),
     "ステージの名前"},
    {"KeyNotUtf8",
     edited([](QByteArray& b, const BestRun&) { b[bestrunfile::HeaderBytes] = char(0xFF); }),
     "ステージの名前"},
    {"NoPoints",
     edited([](QByteArray& b, const BestRun&) { put32(b, 74, 0); }),
     "点の数"},
    {"HugePointCount",
     edited([](QByteArray& b, const BestRun&) { put32(b, 74, 0x7FFFFFFF); }),
     "点の数"},
    {"PointLeftOfTheWindow",
     edited([](QByteArray& b, const BestRun& r) { put16(b, pointAt(r, 3) + 4, std::uint16_t(-1)); }),
     "コースの外"},
    {"PointRightOfTheWindow",
     edited([](QByteArray& b, const BestRun& r) { put16(b, pointAt(r, 3) + 4, 618); }),
     "コースの外"},
    {"PointBelowTheWindow",
     edited([](QByteArray& b, const BestRun& r) { put16(b, pointAt(r, 1) + 6, 360); }),
     "コースの外"},
    {"EndOutside",
     edited([](QByteArray& b, const BestRun&) { put16(b, 70, 30000); }),
     "コースの外"},
    {"TimeRunsBack",
     edited([](QByteArray& b, const BestRun& r) { put32(b, pointAt(r, 3), 100); }),
     "時刻"},
    {"FirstPointAfterThePress",
     edited([](QByteArray& b, const BestRun& r) { put32(b, pointAt(r, 0), 5); }),
     "時刻"},
    {"PointAfterTheEnd",
     edited([](QByteArray& b, const BestRun& r) { put32(b, pointAt(r, 4), 20000); }),
     "時刻"},
    {"GoBeforeTheLamps",
     edited([](QByteArray& b, const BestRun&) { put32(b, 60, 500); }),
     "時刻"},
    {"GoWithoutTheLamps",
     edited([](QByteArray& b, const BestRun&) { put32(b, 56, NoMoment); }),
     "時刻"},
    {"EndsInAnHour",
     edited([](QByteArray& b, const BestRun&) { put32(b, 64, 3'600'000); }),
     "時刻"},
    {"UnknownEnd",
     edited([](QByteArray& b, const BestRun&) { b[68] = 7; }),
     "終わり方"},
    {"FailedRun", edited([](QByteArray& b, const BestRun&) { b[68] = 2; }), "ゴールしていない"},
    {"ReservedByteSet", edited([](QByteArray& b, const BestRun&) { b[69] = 1; }), "予約"},
    {"DateBefore2000", edited([](QByteArray& b, const BestRun&) { putDate(b, 946'684'799'999); }), "日付"},
    {"DateIn2200", edited([](QByteArray& b, const BestRun&) { putDate(b, 7'258'118'400'000); }), "日付"},
    {"DateBeforeTheEpoch", edited([](QByteArray& b, const BestRun&) { putDate(b, -1); }), "日付"},
    {"DateInTheYear292278994", edited([](QByteArray& b, const BestRun&) { putDate(b, std::numeric_limits<qint64>::max()); }), "日付"},
    {"TimeBetterThanTheTrack",
     edited([](QByteArray& b, const BestRun&) { put32(b, 40, 100); }), // 1 s for a run of 12.34 s
     "タイムが軌跡と合いません"},
};

class RefusedBestRunFiles : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(RefusedBestRunFiles, AreRefusedWithTheirReason)
{
    const RefusedFile& c = GetParam();
    const BestRun run = sampleRun();
    const QByteArray bytes = c.make(run);
    QString why;
    EXPECT_FALSE(decodeBestRun(bytes, &why));
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();

    // Read from disk the same; a file larger than any best run is not read whole.
    QTemporaryDir dir;
    QFile f(dir.filePath("bad.vxr"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    why.clear();
    EXPECT_FALSE(readBestRunFile(f.fileName(), &why));
    EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedBestRunFiles, ::testing::ValuesIn(refusedFiles),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- the packed points and the world ----------------------------------------------

// A run with its world: "Go!", clock and hazard ticks (with seeds their
// times of day give), and hazards as found.
BestRun worldRun()
{
    BestRun run = sampleRun();
    Track& t = run.track;
    t.world = true;
    t.pressTimeOfDayMs = 45'296'000; // 12:34:56
    const auto seed = [&](std::uint32_t ms) { return Hazards::seedAt(t.pressTimeOfDayMs + ms); };
    t.events = {{TrackEvent::Kind::Go, 3000, 2},
                {TrackEvent::Kind::HazardTick, 3020, 2, seed(3020), 31, 181},
                {TrackEvent::Kind::ClockTick, 3050, 3},
                {TrackEvent::Kind::HazardTick, 9000, 4, seed(9000), 250, 100}}; // a pointer the track has not
    run.hazards.routine = HazardRoutine::Cannon;
    run.hazards.state.cannonTick = 12;
    return run;
}

// A file of worldRun() made from its parts: the header with `count` points,
// the packed points and the world as given, then the trailer.
QByteArray worldFile(const BestRun& run, std::uint32_t count, const QByteArray& packed, const QByteArray& world)
{
    QByteArray b = encodeBestRun(run).left(bestrunfile::HeaderBytes + run.key.toUtf8().size());
    put32(b, 74, qint32(count));
    LittleEndianWriter w;
    w.u32(std::uint32_t(packed.size()));
    w.bytes.append(packed);
    w.u32(std::uint32_t(world.size()));
    w.bytes.append(world);
    w.u32(0);
    return resigned(b + w.bytes);
}

// Points as steps, the way the file packs them: (ms, x, y) steps.
QByteArray steps(std::initializer_list<std::array<std::int64_t, 3>> list)
{
    LittleEndianWriter w;
    for (const auto& [ms, x, y] : list) {
        w.varint(std::uint32_t(ms));
        w.varint(std::uint32_t((x << 1) ^ (x >> 63)));
        w.varint(std::uint32_t((y << 1) ^ (y >> 63)));
    }
    return w.bytes;
}

// worldRun()'s points as steps, with the last one given.
QByteArray stepsEndingWith(std::array<std::int64_t, 3> last)
{
    return steps({{0, 30, 180}, {1200, 1, 1}, {1850, 29, -1}, {5950, 240, -5}, last});
}

QByteArray worldOf(const BestRun& run, int version = bestrunfile::Version)
{
    return hazardrecord::encodeWorld(run.track, run.hazards, version);
}

TEST(BestRunFile, ARunWithItsWorldIsWrittenPackedAndReadsBackTheSame)
{
    const BestRun run = worldRun();
    const QByteArray bytes = encodeBestRun(run);
    EXPECT_EQ(bytes[4], char(4));
    // The steps of this track take 3 to 5 bytes a point, not 8.
    EXPECT_EQ(bytes, worldFile(run, 5, stepsEndingWith({6340, 130, 5}), worldOf(run)));
    QString why;
    const auto back = decodeBestRun(bytes, &why);
    ASSERT_TRUE(back) << why.toStdString();
    EXPECT_EQ(*back, run);
    // No seed is in the file: the time of day at the press gives them.
    EXPECT_EQ(encodeBestRun(run, 3).size() - bytes.size(), 2 * 4 - 4);

    // Files of versions 2 (points unpacked) and 3 (packed), each hazard tick
    // with its seed and no time of day, still read the same.
    BestRun older = run;
    older.track.pressTimeOfDayMs = -1;
    QByteArray v2 = encodeBestRun(run).left(bestrunfile::HeaderBytes + run.key.toUtf8().size());
    put16(v2, 4, 2);
    LittleEndianWriter w;
    for (const TrackPoint& p : run.track.points) {
        w.u32(p.ms);
        w.u16(std::uint16_t(p.x));
        w.u16(std::uint16_t(p.y));
    }
    w.u32(std::uint32_t(worldOf(run, 2).size()));
    w.bytes.append(worldOf(run, 2));
    w.u32(0);
    const QByteArray v3 = encodeBestRun(run, 3);
    EXPECT_EQ(v3[4], char(3));
    EXPECT_EQ(v3, resigned(worldFile(run, 5, stepsEndingWith({6340, 130, 5}), worldOf(run, 3)).replace(4, 1, "\x03", 1)));
    for (const QByteArray& file : {resigned(v2 + w.bytes), v3}) {
        const auto old = decodeBestRun(file, &why);
        ASSERT_TRUE(old) << why.toStdString();
        EXPECT_EQ(*old, older);
    }
}

// Where the hazards' state starts in a world (after the flags, the reach and
// the routine, and its own size), and that size.
constexpr int stateAt = 8;
int stateBytes(const QByteArray& w)
{
    return std::uint8_t(w[6]) | std::uint8_t(w[7]) << 8;
}

TEST(HostileBestRunFiles, PackedPointsAndWorldsThatCannotBeAreRefusedWithTheirReason)
{
    const BestRun run = worldRun();
    const QByteArray good = stepsEndingWith({6340, 130, 5});
    const QByteArray world = worldOf(run);
    const auto worldEdited = [&](void (*change)(QByteArray&)) {
        QByteArray w = world;
        change(w);
        return worldFile(run, 5, good, w);
    };
    const struct {
        const char* what;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"a point fewer than the count", worldFile(run, 6, good, world), "軌跡"},
        {"bytes after the last point", worldFile(run, 5, good + QByteArray(1, '\0'), world), "軌跡"},
        {"more packed bytes than any count allows", worldFile(run, 1, good, world), "軌跡"},
        {"a number of six bytes",
         worldFile(run, 5, good.chopped(3) + QByteArray("\x80\x80\x80\x80\x80\x01", 6) + QByteArray(2, '\x0a'), world),
         "軌跡"},
        {"a step left of the window", worldFile(run, 5, stepsEndingWith({6340, -331, 5}), world), "コースの外"},
        {"a step past 16 bits", worldFile(run, 5, stepsEndingWith({6340, 40000, 5}), world), "コースの外"},
        {"a step back past 16 bits", worldFile(run, 5, stepsEndingWith({6340, -40000, 5}), world), "コースの外"},
        {"a time step past half an hour", worldFile(run, 5, stepsEndingWith({0xFFFFFFFF, 130, 5}), world), "時刻"},
        {"a world larger than any", worldFile(run, 5, good, QByteArray(hazardrecord::MaxWorldBytes + 1, '\0')),
         "ハザードの記録"},
        {"an unknown hazard routine", worldEdited([](QByteArray& w) { w[5] = 9; }), "ハザードの記録"},
        {"unknown flags", worldEdited([](QByteArray& w) { w[0] = 8; }), "ハザードの記録"},
        {"a state cut short", worldEdited([](QByteArray& w) { w[6] = char(w[6] - 1); }), "ハザードの状態"},
        {"more events than any run has",
         worldEdited([](QByteArray& w) {
             // After the flags, the reach, the routine, the state, the time of
             // day, the area and the (empty) difference.
             put32(w, stateAt + stateBytes(w) + 4 + 8, 0x7FFFFFFF);
         }),
         "ハザードの記録"},
        {"a time of day past midnight",
         worldEdited([](QByteArray& w) { put32(w, stateAt + stateBytes(w), 24 * 3600 * 1000); }), "押した時刻"},
        // A counter at the largest 32-bit value: one more tick would overflow.
        {"a shutter counter at its largest",
         worldEdited([](QByteArray& w) { put32(w, stateAt, std::numeric_limits<std::int32_t>::max()); }),
         "ハザードの状態がありえない値です: shutterTick"},
        {"a shutter counter past its cycle", worldEdited([](QByteArray& w) { put32(w, stateAt, 148); }),
         "ハザードの状態がありえない値です: shutterTick"},
        {"a block counter at its largest",
         worldEdited([](QByteArray& w) { put32(w, stateAt + 4, std::numeric_limits<std::int32_t>::max()); }),
         "ハザードの状態がありえない値です: blockTick"},
        {"a world cut in its events", worldEdited([](QByteArray& w) { w.chop(2); }), "ハザードの記録"},
        {"an event after the end",
         worldEdited([](QByteArray& w) {
             // The last event's time step (after its kind byte), 5950 ms, made
             // 13000: 16.05 s after the press, past the end at 15.34 s. The
             // event: kind, two bytes of time, one of points, its pointer.
             const int at = int(w.size()) - 8 + 1;
             ASSERT_EQ((std::uint8_t(w[at]) & 0x7F) | (std::uint8_t(w[at + 1]) & 0x7F) << 7, 5950);
             w[at] = char(0x80 | (13000 & 0x7F));
             w[at + 1] = char(13000 >> 7);
         }),
         "時刻"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString why;
        EXPECT_FALSE(decodeBestRun(c.file, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
    }
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(BestRunFile, AFullDiskLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("run.vxr");
    BestRun old = sampleRun();
    ASSERT_TRUE(writeBestRunFile(path, old, nullptr));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray before = in.readAll();
    in.close();

    // A bigger run, written by a child that may write no more than 200 bytes.
    BestRun big = sampleRun();
    for (std::uint32_t i = 0; i < 500; ++i)
        big.track.points.insert(big.track.points.end() - 1, {9000 + i * 10, 300, 175});
    const ChildResult child = runWithFileLimit(200, [&](int) {
        QString why;
        const bool ok = writeBestRunFile(path, big, &why);
        return ok ? 0 : (why.isEmpty() ? 2 : 1);
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.code, 1); // failed, with a reason
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), before);
    EXPECT_EQ(filesIn(dir.path()), QStringList{"run.vxr"});
}

// ---- the game keeps, replays, races and shares best runs ------------------------

// A test course saved as a file, loaded as a custom course under its path.
struct BestRunFixture : GameFixture {
    QString coursePath;
    explicit BestRunFixture(const TestCourse& c = TestCourse{}, const char* name = "course.bmp")
        : GameFixture(Start::Yes)
    {
        coursePath = dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(c.image().save(coursePath, "BMP"));
        loadCourse(c, coursePath);
    }
    QString replayFolder() const { return dir.filePath("Replays"); }
    QString bestRunFile() const { return QDir(replayFolder()).filePath(bestRunFileName(coursePath)); }
    QByteArray bestRunBytes() const
    {
        QFile f(bestRunFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Arms, waits for "Go!", follows the path in steps of 30 ms and enters the
    // goal after `seconds`.
    void clearIn(double seconds) { clearTestCourse(*game, host, clock, seconds); }
    QString highScore() { return profile.readString("HighScore", coursePath, "<none>", 50, ini()); }
};

TEST(KeepingBestRuns, ANewBestTimeKeepsItsRunBesideTheSettingsFile)
{
    BestRunFixture f;
    f.clearIn(12.0);
    EXPECT_EQ(f.highScore(), "1200");
    ASSERT_EQ(filesIn(f.replayFolder()), QStringList{bestRunFileName(f.coursePath)});
    QString why;
    const auto run = readBestRunFile(f.bestRunFile(), &why);
    ASSERT_TRUE(run) << why.toStdString();
    EXPECT_EQ(run->key, f.coursePath);
    EXPECT_EQ(run->courseSum, courseChecksum(TestCourse{}.image()));
    EXPECT_EQ(run->hundredths, 1200u);
    EXPECT_NEAR(double(run->dateMs), double(QDateTime::currentMSecsSinceEpoch()), 60'000.0);
    const Track& t = run->track;
    EXPECT_EQ(t.end, RunEnd::Clear);
    EXPECT_EQ(t.goMs, 3010u);
    EXPECT_EQ(t.endMs, 15010u);
    EXPECT_EQ(t.points.front(), (TrackPoint{0, 30, 180}));
    // The last move crosses from (380, 182) into the goal at (430, 180): the run
    // is cleared at the first goal pixel of that track, (400, 181).
    EXPECT_EQ(t.points.back(), (TrackPoint{15010, 400, 181}));
    EXPECT_EQ(t.points.size(), 22u); // the press, the 20 path positions, the goal
    EXPECT_EQ(f.game->parts().store.best(), run);

    // A slower clear is no new best: the kept run stays byte for byte.
    const QByteArray kept = f.bestRunBytes();
    f.clearIn(14.0);
    EXPECT_EQ(f.bestRunBytes(), kept);
    // A faster one replaces it.
    f.clearIn(9.0);
    EXPECT_NE(f.bestRunBytes(), kept);
    EXPECT_EQ(readBestRunFile(f.bestRunFile(), nullptr)->hundredths, 900u);
}

TEST(KeepingBestRuns, AFailedRunKeepsNothing)
{
    BestRunFixture f;
    f.armAndGo();
    f.clock.advance(1);
    f.game->move(TestCourse::WallX, TestCourse::WallY);
    EXPECT_FALSE(QFileInfo::exists(f.replayFolder()));
    EXPECT_FALSE(f.game->parts().store.best());
    EXPECT_EQ(f.game->parts().run.recorder().track().end, RunEnd::Failure);
}

TEST(KeepingBestRuns, AnUnwritableFolderIsReportedAndTheRunStillPlays)
{
    BestRunFixture f;
    QFile blocker(f.replayFolder()); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.clearIn(12.0);
    EXPECT_TRUE(f.host.messageTexts().last().startsWith("ベストランを保存できませんでした。"));
    EXPECT_TRUE(f.game->parts().store.best());
    EXPECT_TRUE(f.game->view().commands.replayBestRun.enabled);
    EXPECT_EQ(f.highScore(), "1200");
}

TEST(KeepingBestRuns, ACourseChangedSinceIsNotOfferedItsOldRun)
{
    BestRunFixture f;
    f.clearIn(12.0);
    // Reloaded as it is: the run is offered.
    f.loadCourse(TestCourse{}, f.coursePath);
    EXPECT_TRUE(f.game->parts().store.best());
    // The same path with one pixel changed (in Tessura, say): it is not.
    QImage changed = TestCourse{}.image();
    changed.setPixel(300, 50, qRgb(9, 9, 9));
        f.game->loadCourse(f.coursePath, changed);
    EXPECT_FALSE(f.game->parts().store.best());
    EXPECT_FALSE(f.game->view().commands.replayBestRun.enabled);
    EXPECT_TRUE(QFileInfo::exists(f.bestRunFile())); // left on disk
}

// The 記録 items' enabled states as the player meets them.
TEST(BestRunMenu, ItemsAreEnabledExactlyWhenTheyCanAct)
{
    BestRunFixture f;
    struct Expect {
        const char* when;
        bool replay, ghost, exportItem, importItem;
    };
    const auto check = [&](const Expect& e) {
        SCOPED_TRACE(e.when);
        EXPECT_EQ(f.game->view().commands.replayBestRun.enabled, e.replay);
        EXPECT_EQ(f.game->view().commands.ghost.enabled, e.ghost);
        EXPECT_EQ(f.game->view().commands.exportBestRun.enabled, e.exportItem);
        EXPECT_EQ(f.game->view().commands.importBestRun.enabled, e.importItem);
    };
    GameFixture fresh(Start::Yes);
    {
        SCOPED_TRACE("at start");
        EXPECT_FALSE(fresh.game->view().commands.replayBestRun.enabled);
        EXPECT_TRUE(fresh.game->view().commands.ghost.enabled);
        EXPECT_FALSE(fresh.game->view().commands.exportBestRun.enabled);
        EXPECT_FALSE(fresh.game->view().commands.importBestRun.enabled);
    }
    check({"a course without a best run", false, true, false, true});
    f.clearIn(12.0);
    check({"after a new best time", true, true, true, true});
    f.game->loadStage(Series::New, 0);
    check({"another stage without a best run", false, true, false, true});
    f.loadCourse(TestCourse{}, f.coursePath);
    check({"back on the course", true, true, true, true});
    // A disabled item does nothing even when its handler is reached.
    f.game->loadStage(Series::New, 0);
    const std::size_t messages = f.host.messages.size();
    f.game->replay(false);
    f.game->exportBestRun();
    EXPECT_FALSE(f.game->parts().player.replaying());
    EXPECT_EQ(f.host.messages.size(), messages);
}

TEST(BestRunMenu, TheGhostChoiceIsKeptInASectionOfItsOwn)
{
    BestRunFixture f;
    EXPECT_FALSE(f.game->view().commands.ghost.checked);
    f.game->toggle(Toggle::Ghost);
    EXPECT_TRUE(f.game->view().commands.ghost.checked);
    EXPECT_EQ(f.profile.readString("Replay", "Ghost", "<none>", 50, f.ini()), "1");
    GameFixture restarted;
    restarted.game = std::make_unique<Game>(restarted.host, f.profile, restarted.clock, restarted.random,
                                             restarted.sound, f.dir.path());
    restarted.game->startUp();
    restarted.settle();
    EXPECT_TRUE(restarted.game->view().commands.ghost.checked);
    f.game->toggle(Toggle::Ghost);
    EXPECT_EQ(f.profile.readString("Replay", "Ghost", "<none>", 50, f.ini()), "0");
}

TEST(Replay, PlaysTheBestRunInRealTimeWithLampsClockAndItsEnd)
{
    BestRunFixture f;
    f.clearIn(12.0);
    const BestRun best = *f.game->parts().store.best();
    QFile settings(f.ini());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray settingsBefore = settings.readAll();
    settings.close();
    f.host.messages.clear();
    f.sound.played.clear();
    const int centred = f.host.centred;

    f.game->replay(false);
    EXPECT_EQ(f.host.centred, centred + 1); // the stage was loaded again
    ASSERT_TRUE(f.game->parts().player.replaying());
    EXPECT_EQ(f.game->view().replayMarker, QPointF(30, 180));
    EXPECT_TRUE(f.game->view().signs.lampShown);
    EXPECT_EQ(int(f.game->view().signs.lamp), 0);
    EXPECT_EQ(f.sound.played.size(), 1u);

    struct Frame {
        double at; // seconds since the replay began
        int lamp;
        bool lampShown, go;
        const char* clock;
    };
    const Frame frames[] = {
        {0.5, 0, true, false, "0"}, {1.05, 1, true, false, "0"}, {2.2, 2, true, false, "0"},
        {3.02, 0, false, true, "0"}, {4.5, 0, false, false, "1"}, {14.9, 0, false, false, "11"},
    };
    double now = 0;
    for (const Frame& fr : frames) {
        SCOPED_TRACE(fr.at);
        f.clock.advance(fr.at - now);
        now = fr.at;
        f.game->tick(GameClock::ReplayFrame);
        ASSERT_TRUE(f.game->parts().player.replaying());
        EXPECT_EQ(int(f.game->view().signs.lamp), fr.lamp);
        EXPECT_EQ(f.game->view().signs.lampShown, fr.lampShown);
        EXPECT_EQ(f.game->view().signs.goShown, fr.go);
        EXPECT_EQ(f.game->view().signs.clockText, QString::fromUtf8(fr.clock));
        EXPECT_EQ(*f.game->view().replayMarker, best.track.positionAt(fr.at * 1000));
        EXPECT_FALSE(f.game->parts().run.armed()); // nothing is judged
    }
    EXPECT_EQ(f.sound.played.size(), 4u); // three lamps and the start
    // The end: the clear burst as a clear draws it, and no dialog, no record.
    f.clock.advance(15.1 - now);
    f.game->tick(GameClock::ReplayFrame);
    EXPECT_FALSE(f.game->parts().player.replaying());
    EXPECT_FALSE(f.game->view().replayMarker);
    EXPECT_EQ(f.settle(), 1500 / Burst::CirclesPerFrame + 1); // the clear burst's circles, then black
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.host.clearLines.size(), 1u);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);
}

TEST(Replay, AFailureEndIsShownAsTheFailureBurst)
{
    BestRunFixture f;
    f.clearIn(5.0);
    // The replay draws whatever end its track has. A run that ends on a wall is
    // refused by the file reader (see HostileBestRunFiles), so the replay is
    // started and its run given a failure end in memory.
    f.game->replay(false);
    ASSERT_TRUE(f.game->parts().player.replaying());
    f.game->parts().store.best()->track.end = RunEnd::Failure;
    f.clock.advance(7.9);
    f.game->tick(GameClock::ReplayFrame);
    ASSERT_TRUE(f.game->parts().player.replaying());
    EXPECT_EQ(f.game->view().signs.clockText, "4");
    const std::size_t sounds = f.sound.played.size();
    f.clock.advance(0.2);
    f.game->tick(GameClock::ReplayFrame);
    EXPECT_FALSE(f.game->parts().player.replaying());
    EXPECT_EQ(f.settle(), 500 / Burst::CirclesPerFrame + 1); // the failure burst of 500 circles
    EXPECT_TRUE(f.game->view().signs.clockText.isEmpty());
    EXPECT_EQ(f.sound.played.size(), sounds + 1); // the failure sound
}

TEST(Replay, AClickOrAnyKeyStopsItAndTheClickArmsNothing)
{
    struct Stopper {
        const char* what;
        std::function<void(Game&)> act;
    };
    const Stopper stoppers[] = {
        {"click on the start", [](Game& f) { f.press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY); }},
        {"right click", [](Game& f) { f.press(MouseButton::Right, 300, 20); }},
        {"Esc", [](Game& f) { f.keyDown(Qt::Key_Escape, Qt::NoModifier); }},
        {"a letter", [](Game& f) { f.keyDown(Qt::Key_A, Qt::NoModifier); }},
        {"F2", [](Game& f) { f.keyDown(Qt::Key_F2, Qt::NoModifier); }},
    };
    for (const Stopper& s : stoppers) {
        SCOPED_TRACE(s.what);
        BestRunFixture f;
        f.clearIn(6.0);
        f.game->replay(false);
        f.clock.advance(4);
        f.game->tick(GameClock::ReplayFrame);
        ASSERT_TRUE(f.game->parts().player.replaying());
        ASSERT_TRUE(f.game->view().signs.goShown);
        f.game->move(300, 20); // the real pointer does not move the marker
        EXPECT_EQ(*f.game->view().replayMarker, f.game->parts().store.best()->track.positionAt(4000));
        const std::size_t checks = f.host.colourChecks.size();
        s.act(*f.game);
        EXPECT_FALSE(f.game->parts().player.replaying());
        EXPECT_FALSE(f.game->view().replayMarker);
        EXPECT_FALSE(f.game->parts().run.armed());
        EXPECT_FALSE(f.game->parts().run.countdownActive());
        EXPECT_FALSE(f.game->view().signs.goShown);
        EXPECT_EQ(f.host.colourChecks.size(), checks);
    }
}

// The ghost is shown beside the run, and the run sees exactly what it would see
// without it.
TEST(Ghost, NeverChangesWhatTheRunsTestsRead)
{
    BestRunFixture withGhost, without;
    for (BestRunFixture* f : {&withGhost, &without})
        f->clearIn(8.0);
    withGhost.game->toggle(Toggle::Ghost);
    const Track& best = withGhost.game->parts().store.best()->track;

    bool ghostSeen = false;
    for (BestRunFixture* f : {&withGhost, &without}) {
        f->random.seed(7);
        f->game->move(TestCourse::StartX, TestCourse::MidY);
        f->game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        EXPECT_FALSE(f->game->view().ghostMarker); // not before "Go!"
        f->clock.advance(3.01);
        f->game->tick(GameClock::Countdown);
    }
    for (int i = 1; i <= 45; ++i) {
        for (BestRunFixture* f : {&withGhost, &without}) {
            f->clock.advance(0.2);
            f->game->move(float(60 + i * 7), TestCourse::MidY + float(i % 5));
            f->game->tick(GameClock::Run);
        }
        const auto ghost = withGhost.game->view().ghostMarker;
        EXPECT_FALSE(without.game->view().ghostMarker);
        ASSERT_TRUE(ghost) << i;
        ghostSeen = true;
        // The ghost keeps the player's clock: best-run time since its "Go!".
        const double runMs = std::floor((withGhost.clock.t - withGhost.game->parts().run.goTime()) * 20) * 50;
        EXPECT_EQ(*ghost, best.positionAt(best.goMs + runMs));
        ASSERT_EQ(withGhost.game->surface().image(), without.game->surface().image()) << i;
        for (int x = 0; x < 480; x += 5)
            ASSERT_EQ(withGhost.game->parts().run.colourAt(float(x), float(ghost->y())),
                      without.game->parts().run.colourAt(float(x), float(ghost->y())));
    }
    EXPECT_TRUE(ghostSeen);
    // The ghost reaches the goal first: it stays there and ends nothing.
    EXPECT_EQ(*withGhost.game->view().ghostMarker, QPointF(best.endX, best.endY));
    EXPECT_TRUE(withGhost.game->parts().run.armed());
    for (BestRunFixture* f : {&withGhost, &without})
        f->game->move(TestCourse::WallX, TestCourse::WallY);
    EXPECT_FALSE(withGhost.game->view().ghostMarker); // gone with the run
    EXPECT_EQ(withGhost.game->surface().image(), without.game->surface().image());
    EXPECT_EQ(withGhost.random.draws, without.random.draws);
}

TEST(SharingBestRuns, ExportWritesTheRunAndImportOfItOnAnotherMachineAsksFirst)
{
    BestRunFixture mine;
    mine.clearIn(7.5);
    QTemporaryDir share;
    const QString shared = share.filePath("friend.vxr");
    QString suggested;
    mine.host.bestRunFile = [&](bool save, const QString& name) {
        EXPECT_TRUE(save);
        suggested = name;
        return shared;
    };
    mine.host.messages.clear();
    mine.game->exportBestRun();
    // The stage and the time as the name; a word that it saved.
    EXPECT_EQ(suggested, "course 7.5秒.vxr");
    ASSERT_EQ(mine.host.messages.size(), 1u);
    EXPECT_TRUE(mine.host.messages[0].text.startsWith("ベストランを書き出しました。")) << mine.host.messages[0].text.toStdString();
    EXPECT_TRUE(mine.host.messages[0].text.contains(shared));
    const auto exported = readBestRunFile(shared, nullptr);
    ASSERT_TRUE(exported);
    EXPECT_EQ(*exported, *mine.game->parts().store.best());

    // A friend with the same course under another path, a slower record and a
    // best run of their own.
    BestRunFixture friendGame(TestCourse{}, "their course.bmp");
    friendGame.clearIn(11.0);
    const QByteArray theirs = friendGame.bestRunBytes();
    friendGame.host.bestRunFile = [&](bool save, const QString&) {
        EXPECT_FALSE(save);
        return shared;
    };
    friendGame.host.messages.clear();
    friendGame.host.answers = {MsgResult::No};
    friendGame.game->importBestRun();
    ASSERT_EQ(friendGame.host.messages.size(), 1u);
    const MessageRecord& q = friendGame.host.messages[0];
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_TRUE(q.defaultNo);
    EXPECT_TRUE(q.text.startsWith("7.5秒（")) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains("ライバルの記録にしますか")) << q.text.toStdString();
    EXPECT_EQ(friendGame.bestRunBytes(), theirs); // No: nothing changed
    const QString rivalFile = friendGame.game->parts().store.rivalPathFor(friendGame.coursePath);
    EXPECT_FALSE(QFile::exists(rivalFile));

    friendGame.host.answers = {MsgResult::Yes};
    friendGame.game->importBestRun();
    const auto now = readBestRunFile(rivalFile, nullptr);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->key, friendGame.coursePath); // under the friend's own key
    EXPECT_EQ(now->hundredths, 750u);
    EXPECT_EQ(now->track, exported->track);
    EXPECT_EQ(friendGame.game->parts().store.rival(), now);
    // The own best run stays, beside the rival.
    EXPECT_EQ(friendGame.bestRunBytes(), theirs);
    // Importing again asks to replace the rival.
    friendGame.host.messages.clear();
    friendGame.host.answers = {MsgResult::No};
    friendGame.game->importBestRun();
    ASSERT_EQ(friendGame.host.messages.size(), 1u);
    EXPECT_TRUE(friendGame.host.messages[0].text.contains("ライバルの記録をこの記録に置き換えますか"));
    // The record is set only by playing.
    EXPECT_EQ(friendGame.highScore(), "1100");
    EXPECT_EQ(friendGame.game->view().bestTime, 1100);
}

TEST(SharingBestRuns, FilesThatDoNotFitAreRefusedWithAMessageAndChangeNothing)
{
    BestRunFixture f;
    f.clearIn(9.0);
    const QByteArray kept = f.bestRunBytes();
    const QString highScore = f.highScore();
    QTemporaryDir share;

    BestRun otherCourse = *f.game->parts().store.best();
    TestCourse other;
    other.limitStep = 9;
    otherCourse.courseSum = courseChecksum(other.image());
    BestRun notCleared = *f.game->parts().store.best();
    notCleared.track.end = RunEnd::Failure;

    struct Case {
        const char* what;
        QByteArray bytes; // empty: no file at all
        const char* reason;
    };
    const Case cases[] = {
        {"another course", encodeBestRun(otherCourse), "このステージのコースの記録ではありません"},
        {"a run that failed", encodeBestRun(notCleared), "ゴールしていない"},
        {"damaged", encodeBestRun(sampleRun()).left(100), "途中で切れて"},
        {"a picture", QByteArray("BM") + QByteArray(5000, 'x'), "ベストランのファイルではありません"},
        {"missing", QByteArray(), "開けません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = share.filePath(QString::fromUtf8(c.what) + ".vxr");
        if (!c.bytes.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        ASSERT_EQ(importBestRunFile(f, path).size(), 1u);
        EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(f.host.messages[0].text.startsWith("ベストランを読み込めませんでした。"));
        EXPECT_TRUE(f.host.messages[0].text.contains(path));
        EXPECT_TRUE(f.host.messages[0].text.contains(QString::fromUtf8(c.reason)))
            << f.host.messages[0].text.toStdString();
        EXPECT_EQ(f.bestRunBytes(), kept);
        EXPECT_EQ(f.highScore(), highScore);
        EXPECT_EQ(f.game->parts().store.best()->hundredths, 900u);
    }
    // Cancelling the dialog does nothing at all.
    f.host.bestRunFile = nullptr;
    f.host.messages.clear();
    f.game->importBestRun();
    f.game->exportBestRun();
    EXPECT_TRUE(f.host.messages.empty());
}

// A FIFO where a best run is looked for, and one chosen for an import: each is
// refused at once with its reason (no writer ever comes to end an open() or a
// read of it).
TEST(HostileBestRunFiles, AFifoIsRefusedAtOnceWhereverItIsMet)
{
    BestRunFixture f;
    QTemporaryDir share;
    struct Case {
        const char* what;
        QString fifo;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the stage's own best run", f.bestRunFile(), [&] { f.loadCourse(TestCourse{}, f.coursePath); }},
        {"an import", share.filePath("friend.vxr"),
         [&] {
             f.host.bestRunFile = [&](bool, const QString&) { return share.filePath("friend.vxr"); };
             f.game->importBestRun();
         }},
    };
    ASSERT_TRUE(QDir().mkpath(f.replayFolder()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.fifo).constData(), 0600), 0);
        const TimedChildResult child = runInChildWithin(std::chrono::seconds(1), [&](int fd) {
            f.host.messages.clear();
            c.act();
            QString why;
            const bool read = readBestRunFile(c.fifo, &why).has_value();
            report(fd, (why + '|' + f.host.messageTexts().join('|')).toUtf8());
            return f.game->parts().store.best() || read ? 1 : 0;
        });
        ASSERT_FALSE(child.timedOut) << "the FIFO was waited on";
        EXPECT_TRUE(child.exited);
        EXPECT_EQ(child.code, 0) << "a FIFO was taken for a best run";
        const QStringList said = QString::fromUtf8(child.said).split('|');
        EXPECT_TRUE(said[0].contains("普通のファイルではなく")) << said[0].toStdString();
        EXPECT_TRUE(said.last().contains("普通のファイルではなく")) << "not told: " << child.said.toStdString();
    }
}

// The first and last dates a run can have are read; the reader and the writer
// agree on both ends of the range.
TEST(BestRunFile, DatesFrom2000UpTo2200AreKept)
{
    for (const qint64 ms : {qint64(946'684'800'000), qint64(7'258'118'399'999)}) {
        BestRun run = sampleRun();
        run.dateMs = ms;
        QString why;
        const auto back = decodeBestRun(encodeBestRun(run), &why);
        ASSERT_TRUE(back) << why.toStdString();
        EXPECT_EQ(back->dateMs, ms);
    }
}

// A file in Replays/ that cannot be used (a failed run dropped there) is not
// offered, and is told once for the stage, not at every load.
TEST(HostileBestRunFiles, ARefusedFileInReplaysIsToldOncePerStage)
{
    BestRunFixture f;
    f.clearIn(9.0);
    BestRun failed = *f.game->parts().store.best();
    failed.track.end = RunEnd::Failure;
    {
        QFile out(f.bestRunFile());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeBestRun(failed));
    }
    f.host.messages.clear();
    for (int load = 0; load < 3; ++load)
        f.loadCourse(TestCourse{}, f.coursePath);
    EXPECT_FALSE(f.game->parts().store.best());
    EXPECT_FALSE(f.game->view().commands.replayBestRun.enabled);
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_TRUE(f.host.messages[0].text.contains(f.bestRunFile()));
    EXPECT_TRUE(f.host.messages[0].text.contains("ゴールしていない")) << f.host.messages[0].text.toStdString();
    // A stage with no file at all says nothing.
    f.host.messages.clear();
    f.loadCourse(TestCourse{}, f.dir.filePath("other.bmp"));
    EXPECT_TRUE(f.host.messages.empty());
}

// A symbolic link planted at the best-run file's name, pointing at another
// file: the next best run replaces the link, and the file it named stays as it
// was.
TEST(HostileBestRunFiles, ALinkAtTheNameIsReplacedNotWrittenThrough)
{
    BestRunFixture f;
    const QString victim = f.dir.filePath("precious.txt");
    {
        QFile out(victim);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("keep me");
    }
    ASSERT_TRUE(QDir().mkpath(f.replayFolder()));
    ASSERT_TRUE(QFile::link(victim, f.bestRunFile()));
    f.host.messages.clear();
    f.clearIn(9.0);
    EXPECT_FALSE(QFileInfo(f.bestRunFile()).isSymLink());
    QString why;
    const auto kept = readBestRunFile(f.bestRunFile(), &why);
    ASSERT_TRUE(kept) << why.toStdString();
    EXPECT_EQ(kept->hundredths, 900u);
    QFile in(victim);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "keep me");
}

} // namespace
