// Best runs that prove themselves: the world a run is recorded with, replays
// that draw exactly what the player saw, the verifier's answer on every run
// the game makes (every stage, every count speed, clocks late on a busy
// machine, files the released game wrote) and on forged ones, one forgery for
// each rule, refused everywhere with the same reason.
#include "coursecheck.h"
#include "fakes.h"
#include "hazard_reach.h"
#include "replays/verifier.h"
#include "stage_table.h"
#include "surface.h"
#include "timing.h"
#include "window_timers.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace {

// A test course whose path is black, so the black parts of every hazard are
// path where they cross it; loaded under a built-in stage's name, the stage's
// hazards run over it.
TestCourse blackPathCourse()
{
    TestCourse c;
    c.path = Black;
    return c;
}

// ---- runs played through the game ---------------------------------------------------

using Late = std::function<double(WindowTimers::Which)>;
// Where the pointer goes next, 10 ms after the last place.
using Steer = std::function<QPointF(Game&)>;

struct Played {
    std::vector<QImage> shown; // the course area after every hazard tick from the press on
    std::vector<double> at;    // each such tick's time after the press, seconds
    bool cleared = false;
};

// Plays one run through the game with the window's timers on the fake clock
// (late as `late` says): the hazards tick for a while before the press, the
// press at `from`, then every 10 ms after "Go!" the pointer goes where `steer`
// says, until the run ends.
Played play(GameFixtureOf<LcgRandom>& f, QPointF from, const Steer& steer, const Late& late = {})
{
    Played played;
    WindowTimers w(*f.game, f.clock);
    if (late)
        w.late = late;
    w.runUntil(f.clock.t + 1.853);
    w.press(float(from.x()), float(from.y()));
    const double pressed = f.clock.t;
    w.afterHazardTick = [&] {
        if (!f.game->parts().run.armed())
            return;
        played.shown.push_back(f.game->surface().image().copy(0, 0, CourseWidth, CourseHeight));
        played.at.push_back(f.clock.t - pressed);
    };
    double t = pressed;
    for (int step = 0; step < 30000 && f.game->parts().run.armed(); ++step) {
        t += 0.01;
        w.runUntil(t);
        if (f.game->parts().run.armed() && !f.game->parts().run.countingDown()) {
            const QPointF to = steer(*f.game);
            w.move(float(to.x()), float(to.y()));
        }
    }
    played.cleared = f.game->view().clocks.burstFrames && f.game->parts().run.recorder().track().end == RunEnd::Clear;
    f.settle();
    return played;
}

// Along a straight corridor at height y to the goal's first column, then to
// and fro there until it shows (a hazard may hide it).
Steer corridor(float y)
{
    return [y, x = TestCourse::StartX](Game&) mutable {
        x = x < 430 ? x + 3 : (x == 430 ? 431 : 430);
        return QPointF(x, y);
    };
}

// Along a route, three of its pixels every 10 ms (300 px a second).
Steer along(std::vector<QPoint> route)
{
    return [route = std::move(route), at = std::size_t(0)](Game&) mutable {
        at = std::min(at + 3, route.size() - 1);
        return QPointF(route[at]);
    };
}

QString nameOf(const BuiltinCourse& c)
{
    return builtinStageName(c.series, c.menuIndex);
}

// How a built-in stage is played: a stage without hazards along its best
// route on its own picture, a hazard stage along the black-path course's
// corridor under the stage's name.
struct StagePlay {
    QString name;
    HazardRoutine routine = HazardRoutine::None;
    QImage picture;
    QPointF from;
    std::function<Steer()> steer; // a fresh steer for each run
};

// The corridor's row below the piston wave and above the lift's bars, where no
// hazard but the cannon's shards ever draws a wall.
constexpr float HazardFreeY = 189;

StagePlay stagePlay(const BuiltinCourse& c)
{
    StagePlay s;
    s.name = nameOf(c);
    s.routine = gameStage(s.name)->hazard;
    if (s.routine != HazardRoutine::None) {
        s.picture = blackPathCourse().image();
        s.from = {TestCourse::StartX, HazardFreeY};
        s.steer = [] { return corridor(HazardFreeY); };
        return s;
    }
    s.picture = QImage(builtinCoursePath(c));
    const CourseCheck check =
        checkCourseArea(s.picture.copy(0, 0, CourseWidth, CourseHeight), {c.start, c.goal, c.path, c.timeLimit});
    s.from = check.best.route.front();
    s.steer = [route = check.best.route] { return along(route); };
    return s;
}

// The stage played until a run clears (the cannon's shards may hit the
// pointer anywhere): up to five runs, each pressed a little later.
Played playStage(GameFixtureOf<LcgRandom>& f, const StagePlay& s, const Late& late = {})
{
    Played played;
    for (int attempt = 0; attempt < 5 && !played.cleared; ++attempt) {
        f.clock.advance(0.37 * attempt);
        played = play(f, s.from, s.steer(), late);
    }
    return played;
}

const BuiltinCourse& builtinOf(HazardRoutine routine)
{
    for (const BuiltinCourse& c : builtinCourses())
        if (gameStage(nameOf(c))->hazard == routine)
            return c;
    return builtinCourses().front();
}

// The stage's run as the game kept it in its file.
std::optional<BestRun> keptRun(GameFixtureOf<LcgRandom>& f, const QString& name)
{
    return readBestRunFile(f.game->parts().store.pathFor(name), nullptr);
}

// ---- genuine runs ---------------------------------------------------------------------

// On every hazard stage: the run the game keeps verifies as genuine, and its
// hazards played again from the kept file draw, after every tick, exactly the
// course area the player saw.
TEST(RunWorld, ReplayedHazardsDrawWhatTheLiveRunShowedAndTheRunVerifies)
{
    int stages = 0;
    for (const BuiltinCourse& c : builtinCourses()) {
        const StagePlay s = stagePlay(c);
        if (s.routine == HazardRoutine::None)
            continue;
        ++stages;
        SCOPED_TRACE(s.name.toStdString());
        GameFixtureOf<LcgRandom> f(Start::Yes);
        f.game->loadCourse(s.name, s.picture);
        const Played live = playStage(f, s);
        ASSERT_TRUE(live.cleared);
        ASSERT_TRUE(f.game->parts().store.best());
        const auto kept = keptRun(f, s.name);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *f.game->parts().store.best());
        ASSERT_TRUE(kept->track.world);
        EXPECT_EQ(kept->hazards.routine, s.routine);

        const Verification v = verifyBestRun(*kept, s.picture, s.routine);
        EXPECT_TRUE(v.genuine()) << v.reason.toStdString();
        EXPECT_EQ(v.code, "genuine");

        // The kept hazards from the press on, on a surface of their own.
        Surface surface(GameAreaWidth, GameAreaHeight, Black);
        surface.setPicture(s.picture);
        ASSERT_TRUE(hazardrecord::show(surface, kept->hazards));
        LcgRandom random;
        FakeClock clock;
        Hazards hazards(surface, random, clock, [](Sound) {});
        hazards.setState(kept->hazards.state);
        std::size_t tick = 0;
        for (const TrackEvent& e : kept->track.events) {
            if (e.kind != TrackEvent::Kind::HazardTick)
                continue;
            hazards.tick(s.routine, {float(e.x), float(e.y), true, Black},
                         Hazards::seeded(s.routine) ? std::optional<std::uint32_t>(e.seed) : std::nullopt);
            ASSERT_LT(tick, live.shown.size());
            EXPECT_NEAR(e.ms / 1000.0, live.at[tick], 0.0011);
            ASSERT_EQ(surface.image().copy(0, 0, CourseWidth, CourseHeight), live.shown[tick]) << "tick " << tick;
            ++tick;
        }
        EXPECT_EQ(tick, live.shown.size());
        EXPECT_GT(tick, 60u);
    }
    EXPECT_EQ(stages, 6);
}

// Every run the game records verifies: all eleven stages at each of the four
// count speeds, played through the game with its timers.
TEST(RunWorld, EveryStageAtEveryCountSpeedVerifies)
{
    for (const BuiltinCourse& c : builtinCourses()) {
        const StagePlay s = stagePlay(c);
        for (int speed = 0; speed < 4; ++speed) {
            SCOPED_TRACE(s.name.toStdString() + " count speed " + std::to_string(speed));
            GameFixtureOf<LcgRandom> f(Start::Yes);
            f.game->choose(Choice::CountSpeed, speed);
            f.game->loadCourse(s.name, s.picture);
            ASSERT_TRUE(playStage(f, s).cleared);
            const auto kept = keptRun(f, s.name);
            ASSERT_TRUE(kept);
            // "Go!" once more than three steps of the speed have passed.
            EXPECT_GE(kept->track.goMs, 100u * timing::CountdownSteps[std::size_t(speed)]);
            const Verification v = verifyBestRun(*kept, s.picture, s.routine);
            EXPECT_TRUE(v.genuine()) << v.reason.toStdString();
        }
    }
}

// On a busy machine the clocks tick late: mostly a little, now and then by
// most of a tick and past it (the timer starts its grid again and a tick is
// lost), within the bounds the verifier allows. Such runs still verify, on
// every hazard stage.
TEST(RunWorld, RunsWithTheClocksLateOnABusyMachineVerify)
{
    for (const BuiltinCourse& c : builtinCourses()) {
        const StagePlay s = stagePlay(c);
        if (s.routine == HazardRoutine::None)
            continue;
        SCOPED_TRACE(s.name.toStdString());
        std::mt19937 random(c.number);
        std::uniform_real_distribution<double> uniform(0, 1);
        int ticks = 0, longLate = 0;
        const Late busy = [&](WindowTimers::Which which) {
            const double u = uniform(random);
            if (which == WindowTimers::Poll)
                return u * 0.004;
            // Every seventeenth tick of a clock 30 to 97 ms late (past 50 ms
            // the timer starts its grid again), six of them a run; the rest
            // up to 12 ms.
            if (++ticks % 17 == 0 && longLate < 6) {
                ++longLate;
                return 0.030 + 0.067 * u;
            }
            return u * 0.012;
        };
        GameFixtureOf<LcgRandom> f(Start::Yes);
        f.game->loadCourse(s.name, s.picture);
        ASSERT_TRUE(playStage(f, s, busy).cleared);
        EXPECT_GT(longLate, 0);
        const auto kept = keptRun(f, s.name);
        ASSERT_TRUE(kept);
        // Some tick came well past its period after the one before.
        std::uint32_t before = 0, worst = 0;
        for (const TrackEvent& e : kept->track.events)
            if (e.kind == TrackEvent::Kind::HazardTick) {
                if (before)
                    worst = std::max(worst, e.ms - before);
                before = e.ms;
            }
        EXPECT_GT(worst, 80u);
        const Verification v = verifyBestRun(*kept, s.picture, s.routine);
        EXPECT_TRUE(v.genuine()) << v.reason.toStdString();
    }
}

// On the stages that re-seed their random source, a run draws its seeds from
// the time of day at the press and each tick's time since: the file keeps that
// time of day and no seed, and reads back each seed the run drew.
TEST(RunWorld, SeededStagesDrawFromTheTimeOfDayAtThePress)
{
    for (const HazardRoutine routine : {HazardRoutine::CombAndRoamers, HazardRoutine::Cannon}) {
        const StagePlay s = stagePlay(builtinOf(routine));
        SCOPED_TRACE(s.name.toStdString());
        GameFixtureOf<LcgRandom> f(Start::Yes);
        f.game->loadCourse(s.name, s.picture);
        f.clock.tod = 86'399.5 - 3.7; // so that the run passes midnight
        ASSERT_TRUE(playStage(f, s).cleared);
        const BestRun& best = *f.game->parts().store.best();
        const Track& t = best.track;
        ASSERT_GE(t.pressTimeOfDayMs, 0);
        int ticks = 0;
        for (const TrackEvent& e : t.events)
            if (e.kind == TrackEvent::Kind::HazardTick) {
                ++ticks;
                EXPECT_EQ(e.seed, Hazards::seedAt((t.pressTimeOfDayMs + e.ms) % TrackRecorder::DayMs)) << e.ms;
            }
        EXPECT_GT(ticks, 60);
        const auto kept = keptRun(f, s.name);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, best);
        EXPECT_TRUE(verifyBestRun(*kept, s.picture, s.routine).genuine());
    }
}

// Files the released game wrote (versions 2 and 3, tests/data/released_runs)
// verify as genuine: its own runs under Xvfb with real input and real clocks,
// and every stage played through its Game.
TEST(ReleasedRuns, VerifyAsGenuine)
{
    const QDir data(QStringLiteral(ZORVAK_TEST_DATA "/released_runs"));
    const QStringList files = data.entryList({QStringLiteral("*.vxr")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 19);
    QSet<int> versions;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        versions.insert(bytes[4]);
        QString why;
        const auto run = decodeBestRun(bytes, &why);
        ASSERT_TRUE(run) << why.toStdString();
        const GameStage* stage = gameStage(run->key);
        ASSERT_TRUE(stage);
        const BuiltinCourse* builtin = builtinCourseNamed(run->key);
        const QImage picture = name.startsWith(QLatin1String("fixture")) && stage->hazard != HazardRoutine::None
                                   ? blackPathCourse().image()
                                   : QImage(builtinCoursePath(*builtin));
        ASSERT_EQ(run->courseSum, courseChecksum(picture));
        const Verification v = verifyBestRun(*run, picture, stage->hazard);
        EXPECT_TRUE(v.genuine()) << v.reason.toStdString();
    }
    EXPECT_EQ(versions, (QSet<int>{2, 3}));
}

// The game's own replay: while it plays, the live hazard clock draws the
// replay's recorded hazards, and the stage's surface after each of them is the
// live run's.
TEST(RunWorld, TheGamesReplayDrawsTheRecordedHazardsInsteadOfLiveOnes)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::Shutter));
    f.game->loadCourse(s.name, s.picture);
    const Played live = playStage(f, s);
    ASSERT_TRUE(live.cleared);
    const BestRun kept = *f.game->parts().store.best();
    // A replay on the same surface: the stage reload of a built-in name brings
    // its own picture, so the best run is put in place by hand here.
    f.game->loadCourse(s.name, s.picture);
    ASSERT_TRUE(f.game->parts().store.best());
    f.game->parts().player.startReplay(f.clock.now());
    const double t0 = f.clock.now();
    f.game->parts().hazards.setState(kept.hazards.state);
    ASSERT_TRUE(hazardrecord::show(f.game->surface(), kept.hazards));
    std::size_t tick = 0;
    for (const TrackEvent& e : kept.track.events) {
        if (e.kind != TrackEvent::Kind::HazardTick)
            continue;
        f.clock.t = t0 + e.ms / 1000.0 + 1e-6;
        f.clock.tod = 50000; // the live clock's seed is not what the replay draws from
        f.game->tick(GameClock::Hazards);
        ASSERT_EQ(f.game->surface().image().copy(0, 0, CourseWidth, CourseHeight), live.shown[tick]) << tick;
        ++tick;
    }
    EXPECT_GT(tick, 60u);
}

// A replay starts from the course as the run's press found it, whatever the
// surface showed before: here the stage reloaded with its shutter drawn whole
// around a band of another tick than the press's.
TEST(RunWorld, AReplayStartsFromTheCourseAsShownAtThePress)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::Shutter));
    f.game->loadCourse(s.name, s.picture);
    ASSERT_TRUE(play(f, s.from, s.steer()).cleared);
    const BestRun kept = *f.game->parts().store.best();
    const std::optional<std::vector<QRgb>> diff = hazardrecord::unpackDifference(kept.hazards);
    ASSERT_TRUE(diff);
    ASSERT_FALSE(diff->empty());
    const QImage picture = s.picture.convertToFormat(QImage::Format_RGB32);
    QImage atPress(kept.hazards.width, kept.hazards.height, QImage::Format_RGB32);
    for (int y = 0; y < atPress.height(); ++y)
        for (int x = 0; x < atPress.width(); ++x)
            atPress.setPixel(x, y, (picture.pixel(x, y) ^ (*diff)[std::size_t(y * atPress.width() + x)]) | 0xFF000000u);

    f.game->loadCourse(s.name, s.picture);
    const QImage reloaded = f.game->surface().image().copy(atPress.rect()).convertToFormat(QImage::Format_RGB32);
    ASSERT_NE(reloaded, atPress); // the reload's shutter is not the press's
    f.game->parts().hazards.setState(kept.hazards.state);
    ASSERT_TRUE(hazardrecord::show(f.game->surface(), kept.hazards));
    EXPECT_EQ(f.game->surface().image().copy(atPress.rect()).convertToFormat(QImage::Format_RGB32), atPress);
}

// ---- forged files -------------------------------------------------------------------

// coursecheck --verify: its exit code and the line it printed.
struct VerifyLine {
    int exitCode = -1;
    QString out;
};
VerifyLine coursecheckVerify(const QStringList& args)
{
#ifdef ZORVAK_COURSECHECK
    QProcess p;
    p.start(QStringLiteral(ZORVAK_COURSECHECK), QStringList{"--verify"} + args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
#else
    ADD_FAILURE() << "coursecheck is not built";
    return {};
#endif
}

// The points recorded before ms.
std::uint32_t pointsBefore(const Track& t, std::uint32_t ms)
{
    const auto it = std::upper_bound(t.points.begin(), t.points.end(), ms,
                                     [](std::uint32_t v, const TrackPoint& p) { return v < p.ms; });
    return std::max<std::uint32_t>(1, std::uint32_t(it - t.points.begin()));
}

// Events put back in order after their times were changed: each after the
// points recorded before it.
void reorder(Track& t)
{
    for (TrackEvent& e : t.events) {
        e.points = pointsBefore(t, e.ms);
        const TrackPoint& at = t.points[e.points - 1];
        if (e.kind == TrackEvent::Kind::HazardTick) {
            e.x = at.x;
            e.y = at.y;
        }
    }
    std::stable_sort(t.events.begin(), t.events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.points != b.points ? a.points < b.points : a.ms < b.ms;
    });
}

// Every moment after `from` (points, events, "Go!", the end) a factor slower.
void stretchAfter(BestRun& r, std::uint32_t from, double factor)
{
    Track& t = r.track;
    const auto at = [&](std::uint32_t ms) { return ms <= from ? ms : std::uint32_t(from + (ms - from) * factor); };
    for (TrackPoint& p : t.points)
        p.ms = at(p.ms);
    for (TrackEvent& e : t.events)
        e.ms = at(e.ms);
    t.endMs = at(t.endMs);
    r.hundredths = (t.endMs - t.goMs) / 10;
}

void removeEvents(Track& t, TrackEvent::Kind kind)
{
    t.events.erase(std::remove_if(t.events.begin(), t.events.end(), [&](const TrackEvent& e) { return e.kind == kind; }),
                   t.events.end());
}

// The course as shown at the press: the picture with `paint` done on it.
HazardStart shownWith(const BestRun& r, const QImage& picture, const std::function<void(QImage&)>& paint)
{
    QImage shown = picture.convertToFormat(QImage::Format_RGB32);
    paint(shown);
    HazardStart start = hazardrecord::capture(HazardRoutine::Shutter, r.hazards.state, shown, picture);
    start.routine = r.hazards.routine;
    return start;
}

void fill(QImage& image, QRect box, Colour c)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            image.setPixel(x, y, toQRgb(c));
}

// qCompress's layout (the size, big-endian, then a zlib stream) of `bytes`
// zero bytes, saying it is `claimed` bytes.
QByteArray zeros(qsizetype bytes, qsizetype claimed)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE), Z_OK);
    QByteArray out(4, '\0');
    out[0] = char(claimed >> 24);
    out[1] = char(claimed >> 16);
    out[2] = char(claimed >> 8);
    out[3] = char(claimed);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray buffer(1 << 16, '\0');
    for (qsizetype left = bytes; left > 0 || z.avail_in > 0;) {
        const qsizetype now = std::min<qsizetype>(left, chunk.size());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        z.avail_in = uInt(now);
        left -= now;
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        int status;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            status = deflate(&z, flush);
            out.append(buffer.constData(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&z);
    return out;
}

// A genuine run to forge from, with its course.
struct Base {
    BestRun run;
    QImage picture;
    HazardRoutine routine = HazardRoutine::None;
};

// A clear played through the game, kept as it wrote it.
Base playedBase(const StagePlay& s)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    f.game->loadCourse(s.name, s.picture);
    EXPECT_TRUE(playStage(f, s).cleared);
    const auto kept = keptRun(f, s.name);
    EXPECT_TRUE(kept);
    return {kept.value_or(BestRun{}), s.picture, s.routine};
}

// A run the released game wrote (tests/data/released_runs).
Base releasedBase(const char* file, const QImage& picture)
{
    const auto run = readBestRunFile(QStringLiteral(ZORVAK_TEST_DATA "/released_runs/") + QLatin1String(file), nullptr);
    EXPECT_TRUE(run);
    return {run.value_or(BestRun{}), picture, gameStage(run ? run->key : QString())->hazard};
}

// Stage 1 played through the game with a corridor of path colour painted over
// the course from the start to the goal, straight through the walls; kept as
// a still stage keeps its runs (no course at the press).
Base corridorBase()
{
    const BuiltinCourse& c = builtinCourses()[5];
    const QImage picture(builtinCoursePath(c));
    GameFixtureOf<LcgRandom> f(Start::Yes);
    f.game->loadCourse(nameOf(c), picture);
    for (int y = 306; y <= 326; ++y)
        for (int x = 60; x <= 420; ++x)
            f.game->surface().pset(x, y, c.path);
    Steer right = [x = 50.0f](Game&) mutable {
        x += 5;
        return QPointF(x, 316);
    };
    EXPECT_TRUE(play(f, {50, 316}, right).cleared);
    const auto kept = keptRun(f, nameOf(c));
    EXPECT_TRUE(kept);
    return {kept.value_or(BestRun{}), picture, HazardRoutine::None};
}

struct Forgery {
    const char* what;
    Base* base;
    std::function<void(BestRun&, const Base&)> forge;
    const char* code; // the rule's code
    const char* says; // what the reason names
    Verification::Outcome outcome = Verification::Outcome::NotGenuine;
    // The reader refuses the file with this reason (nothing: it reads).
    const char* readerSays = nullptr;
    // Whether a file can hold the forgery at all.
    bool fileHolds = true;
};

// Every rule of the verifier refuses its own forgery with its code and a
// reason that names what is wrong, and the same reason is given everywhere:
// by coursecheck --verify (exit 1), by the import (no question asked) and when
// the file lies in Replays/ as the player's own best run (set aside).
TEST(Forgeries, EachRuleRefusesItsForgeryWithItsCodeEverywhere)
{
    const auto& courses = builtinCourses();
    Base stage1 = playedBase(stagePlay(courses[5]));
    Base corridor = corridorBase();
    Base stage3 = releasedBase("game-v3-stage3-18.61s.vxr", QImage(builtinCoursePath(*builtinCourseNumbered(23))));
    Base shutter = playedBase(stagePlay(builtinOf(HazardRoutine::Shutter)));
    Base roamers = playedBase(stagePlay(builtinOf(HazardRoutine::CombAndRoamers)));
    Base cannon = playedBase(stagePlay(builtinOf(HazardRoutine::Cannon)));
    Base tracker = playedBase(stagePlay(builtinOf(HazardRoutine::TrackerDisc)));
    Base roamersReleased = releasedBase("fixture-v3-25.vxr", blackPathCourse().image());
    // The corridor's run is genuine only over its painted course.
    EXPECT_EQ(verifyBestRun(corridor.run, corridor.picture, corridor.routine).code, "wall");
    for (Base* b : {&stage1, &stage3, &shutter, &roamers, &cannon, &tracker, &roamersReleased})
        ASSERT_TRUE(verifyBestRun(b->run, b->picture, b->routine).genuine())
            << verifyBestRun(b->run, b->picture, b->routine).reason.toStdString();

    using Kind = TrackEvent::Kind;
    const Forgery forgeries[] = {
        // ---- the six kinds a cheater tried first ----
        {"through the walls of stage 1: a corridor painted into the course at the press", &corridor,
         [](BestRun& r, const Base& b) {
             r.hazards = shownWith(r, b.picture, [&](QImage& i) { fill(i, QRect(QPoint(60, 306), QPoint(420, 326)), Red); });
         },
         "shown-still", "ハザードのないステージなのに"},
        {"no time at all: press, lamps, \"Go!\" and every point at 0 ms", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             for (TrackPoint& p : t.points)
                 p.ms = 0;
             t.yellowMs = t.greenMs = t.goMs = t.endMs = 0;
             removeEvents(t, Kind::ClockTick);
             for (TrackEvent& e : t.events)
                 e.ms = 0;
             reorder(t);
             r.hundredths = 0;
         },
         "countdown", "カウントダウンがどの速さとも合いません"},
        {"no time at all, as version 1", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             for (TrackPoint& p : t.points)
                 p.ms = 0;
             t.yellowMs = t.greenMs = t.goMs = t.endMs = 0;
             t.world = false;
             t.events.clear();
             t.pressTimeOfDayMs = -1;
             r.hazards = {};
             r.hundredths = 0;
         },
         "countdown", "カウントダウンがどの速さとも合いません"},
        {"no time after \"Go!\": the whole route at its moment", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             for (TrackPoint& p : t.points)
                 p.ms = std::min(p.ms, t.goMs);
             removeEvents(t, Kind::ClockTick);
             t.endMs = t.goMs;
             reorder(t);
             r.hundredths = 0;
         },
         "pointer-speed", "ポインターが速すぎます"},
        {"past the limit: 738 s on a 30 s stage, no clock ticks", &stage1,
         [](BestRun& r, const Base&) {
             removeEvents(r.track, Kind::ClockTick);
             stretchAfter(r, r.track.goMs, 738'000.0 / (r.track.endMs - r.track.goMs));
             reorder(r.track);
         },
         "time-limit", "制限時間を過ぎています"},
        {"past the limit, as version 1", &stage1,
         [](BestRun& r, const Base&) {
             r.track.world = false;
             r.track.events.clear();
             r.hazards = {};
             stretchAfter(r, r.track.goMs, 738'000.0 / (r.track.endMs - r.track.goMs));
         },
         "time-limit", "制限時間を過ぎています"},
        {"past the limit, as version 1 of a hazard stage (which cannot be verified)", &stage3,
         [](BestRun& r, const Base&) {
             r.track.world = false;
             r.track.events.clear();
             r.hazards = {};
             stretchAfter(r, r.track.goMs, 50'000.0 / (r.track.endMs - r.track.goMs));
         },
         "time-limit", "制限時間を過ぎています"},
        {"hazards removed: stage 3's track at twice its pace, with no hazard ticks (nor clock ticks) at all", &stage3,
         [](BestRun& r, const Base&) {
             removeEvents(r.track, Kind::HazardTick);
             removeEvents(r.track, Kind::ClockTick);
             stretchAfter(r, r.track.goMs, 0.5);
             reorder(r.track);
         },
         "hazard", "ハザードに触れています"},
        {"version 1 of a hazard stage, jumping from the start into the shutter", &stage3,
         [](BestRun& r, const Base&) {
             r.track.world = false;
             r.track.events.clear();
             r.hazards = {};
         },
         "no-world", "確かめられません", Verification::Outcome::NotVerifiable},
        {"a hazard counter at the largest 32-bit value", &shutter,
         [](BestRun& r, const Base&) { r.hazards.state.shutterTick = std::numeric_limits<std::int32_t>::max(); },
         "hazard-state", "shutterTick", Verification::Outcome::NotGenuine, "shutterTick"},
        {"a course at the press that unpacks to more than the course area", &shutter,
         [](BestRun& r, const Base&) {
             r.hazards.width = CourseWidth;
             r.hazards.height = CourseHeight;
             r.hazards.shownDiff = zeros(CourseWidth * CourseHeight * 4 + 65536, CourseWidth * CourseHeight * 4);
         },
         "shown-size", "コースの広さを超えて"},
        // ---- each rule ----
        {"a course at the press that does not unpack", &shutter,
         [](BestRun& r, const Base&) {
             r.hazards.width = CourseWidth;
             r.hazards.height = CourseHeight;
             r.hazards.shownDiff = zeros(0, CourseWidth * CourseHeight * 4).left(4) + QByteArray(100, '\xff');
         },
         "world-mismatch", "このコースに合いません"},
        {"a change of the course where the shutter never reaches", &stage3,
         [](BestRun& r, const Base& b) {
             r.hazards = shownWith(r, b.picture, [](QImage& i) { fill(i, QRect(QPoint(60, 60), QPoint(90, 70)), Yellow); });
         },
         "shown-reach", "ハザードの届かない (60, 60)"},
        {"path colour on a wall the shutter only blackens", &stage3,
         [](BestRun& r, const Base& b) {
             r.hazards = shownWith(r, b.picture, [](QImage& i) { fill(i, QRect(QPoint(120, 300), QPoint(180, 310)), Yellow); });
         },
         "shown-colour", "壁の上のコースの色"},
        {"the final stage's lift shaft shown as path all through", &cannon,
         [](BestRun& r, const Base& b) {
             r.hazards = shownWith(r, b.picture, [](QImage& i) { fill(i, QRect(QPoint(120, 156), QPoint(199, 321)), Black); });
         },
         "shown-stale", "塗り替えられないまま残ります"},
        {"the hazards of another stage", &shutter,
         [](BestRun& r, const Base&) { r.hazards.routine = HazardRoutine::PistonWave; }, "wrong-hazards",
         "このステージのハザードの記録ではありません"},
        {"lamps and \"Go!\" early, at half their times", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             const std::uint32_t shift = t.goMs / 2;
             for (TrackPoint& p : t.points)
                 p.ms = p.ms > t.goMs ? p.ms - shift : std::min(p.ms, t.goMs - shift);
             for (TrackEvent& e : t.events)
                 e.ms -= shift;
             t.yellowMs /= 2;
             t.greenMs /= 2;
             t.goMs -= shift;
             t.endMs -= shift;
             reorder(t);
         },
         "countdown", "カウントダウンがどの速さとも合いません"},
        {"lamps and \"Go!\" a second late each", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             for (TrackPoint& p : t.points)
                 p.ms += p.ms > t.goMs ? 3000 : 0;
             for (TrackEvent& e : t.events)
                 e.ms += 3000;
             t.yellowMs += 1000;
             t.greenMs += 2000;
             t.goMs += 3000;
             t.endMs += 3000;
             reorder(t);
         },
         "countdown", "カウントダウンがどの速さとも合いません"},
        {"a clock tick 10 ms after \"Go!\"", &stage1,
         [](BestRun& r, const Base&) {
             r.track.events.push_back({Kind::ClockTick, r.track.goMs + 10, 0});
             reorder(r.track);
         },
         "clock-tick", "早すぎます"},
        {"the run's clock falling behind by 20 ms a tick", &stage1,
         [](BestRun& r, const Base&) {
             int k = 0;
             for (TrackEvent& e : r.track.events)
                 if (e.kind == Kind::ClockTick)
                     e.ms += 20 * k++;
             r.track.events.erase(std::remove_if(r.track.events.begin(), r.track.events.end(),
                                                 [&](const TrackEvent& e) { return e.ms >= r.track.endMs; }),
                                  r.track.events.end());
             reorder(r.track);
         },
         "clock-tick", "遅れています"},
        {"the hazard clock falling behind by 30 ms a tick", &shutter,
         [](BestRun& r, const Base&) {
             int k = 0;
             for (TrackEvent& e : r.track.events)
                 if (e.kind == Kind::HazardTick)
                     e.ms += 30 * k++;
             r.track.events.erase(std::remove_if(r.track.events.begin(), r.track.events.end(),
                                                 [&](const TrackEvent& e) { return e.ms >= r.track.endMs; }),
                                  r.track.events.end());
             reorder(r.track);
         },
         "hazard-tick", "遅れています"},
        {"extra hazard ticks: each of the first second's twice", &shutter,
         [](BestRun& r, const Base&) {
             std::vector<TrackEvent> extra;
             for (const TrackEvent& e : r.track.events)
                 if (e.kind == Kind::HazardTick && e.ms < 1000)
                     extra.push_back({Kind::HazardTick, e.ms + 1, 0});
             r.track.events.insert(r.track.events.end(), extra.begin(), extra.end());
             reorder(r.track);
         },
         "hazard-tick", "遅れています"},
        {"a hazard tick on a stage without hazards", &stage1,
         [](BestRun& r, const Base&) {
             r.track.events.push_back({Kind::HazardTick, r.track.goMs + 20, 0});
             reorder(r.track);
         },
         "hazard-tick", "ハザードのないステージ"},
        {"a seed picked for a tick (no file can hold it: version 4 keeps no seeds)", &roamers,
         [](BestRun& r, const Base&) {
             for (TrackEvent& e : r.track.events)
                 if (e.kind == Kind::HazardTick && e.ms > 2000) {
                     e.seed ^= 0x1234;
                     break;
                 }
         },
         "seed", "乱数の種", Verification::Outcome::NotGenuine, nullptr, false},
        {"a seed picked for a tick of a file the released game wrote", &roamersReleased,
         [](BestRun& r, const Base&) {
             for (TrackEvent& e : r.track.events)
                 if (e.kind == Kind::HazardTick && e.ms > 2000) {
                     e.seed = Hazards::seedAt(40'000'000);
                     break;
                 }
         },
         "seed", "乱数の種"},
        {"hazard ticks that see the pointer in the far corner", &tracker,
         [](BestRun& r, const Base&) {
             for (TrackEvent& e : r.track.events)
                 if (e.kind == Kind::HazardTick) {
                     e.x = 470;
                     e.y = 350;
                 }
         },
         "hazard-pointer", "軌跡にないポインターの位置 (470, 350)"},
        {"a clock tick at the next one's time, after points it is kept before", &stage1,
         [](BestRun& r, const Base&) {
             auto& events = r.track.events;
             for (std::size_t i = 0; i + 1 < events.size(); ++i)
                 if (events[i].kind == Kind::ClockTick && events[i].points > 20) {
                     events[i].ms = events[i + 1].ms;
                     break;
                 }
         },
         "event-order", "記録の出来事の時刻が軌跡と合いません"},
        {"a second \"Go!\"", &stage1,
         [](BestRun& r, const Base&) {
             r.track.events.push_back({Kind::Go, r.track.goMs + 500, 0});
             reorder(r.track);
         },
         "event-order", "「Go!」が一度ではありません"},
        {"a clock tick at the very moment the limit passes, the clear 40 ms later", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             const std::uint32_t limit = t.goMs + 30'200;
             stretchAfter(r, t.goMs, double(limit + 40 - t.goMs) / (t.endMs - t.goMs));
             removeEvents(t, Kind::ClockTick);
             for (std::uint32_t ms = t.goMs + 50; ms < t.endMs; ms += 50)
                 t.events.push_back({Kind::ClockTick, ms, 0});
             reorder(t);
         },
         "time-limit", "制限時間を過ぎています"},
        {"through a wall", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             t.points[t.points.size() / 2].y += 60;
         },
         "wall", "の壁に触れています"},
        {"the first point off the start", &stage1, [](BestRun& r, const Base&) { r.track.points[0].x = 240; }, "not-start",
         "はスタートではありません"},
        {"a clear claimed short of the goal", &stage1,
         [](BestRun& r, const Base&) {
             Track& t = r.track;
             t.points.pop_back();
             t.endX = t.points.back().x;
             t.endY = t.points.back().y;
             t.endMs = t.points.back().ms;
             t.cut = false;
             t.events.erase(std::remove_if(t.events.begin(), t.events.end(), [&](const TrackEvent& e) { return e.ms > t.endMs; }),
                            t.events.end());
             r.hundredths = (t.endMs - t.goMs) / 10;
         },
         "not-goal", "はゴールではありません"},
        {"a clear claimed a tick after it happened", &stage1,
         [](BestRun& r, const Base&) {
             r.track.endMs += 60;
             r.hundredths += 6;
         },
         "end-mismatch", "でゴールしています"},
        {"a time kept 11 to 20 ms shorter than the track's (as much as the reader lets pass)", &stage1,
         [](BestRun& r, const Base&) { r.hundredths = (r.track.endMs - r.track.goMs - 11) / 10; }, "time-mismatch", "軌跡の"},
        {"a run that ended otherwise", &stage1, [](BestRun& r, const Base&) { r.track.end = RunEnd::Failure; },
         "not-cleared", "ゴールしていない", Verification::Outcome::NotGenuine, "ゴールしていない"},
    };

    QTemporaryDir share;
    int rows = 0;
    QSet<QString> codes;
    for (const Forgery& c : forgeries) {
        SCOPED_TRACE(c.what);
        ++rows;
        BestRun forged = c.base->run;
        c.forge(forged, *c.base);
        const Verification v = verifyBestRun(forged, c.base->picture, c.base->routine);
        EXPECT_EQ(v.outcome, c.outcome) << v.code.toStdString() << ": " << v.reason.toStdString();
        EXPECT_EQ(v.code.toStdString(), c.code) << v.reason.toStdString();
        EXPECT_TRUE(v.reason.contains(QString::fromUtf8(c.says))) << v.reason.toStdString();
        codes.insert(v.code);

        // As a file: what the reader refuses, or the same verdict.
        const QString path = share.filePath(QStringLiteral("forged-%1.vxr").arg(rows));
        ASSERT_TRUE(writeBestRunFile(path, forged, nullptr));
        QString why;
        const auto read = readBestRunFile(path, &why);
        if (!c.fileHolds) {
            ASSERT_TRUE(read) << why.toStdString();
            EXPECT_TRUE(verifyBestRun(*read, c.base->picture, c.base->routine).genuine());
            continue;
        }
        if (c.readerSays) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.readerSays))) << why.toStdString();
            continue;
        }
        ASSERT_TRUE(read) << why.toStdString();
        const Verification again = verifyBestRun(*read, c.base->picture, c.base->routine);
        EXPECT_EQ(again.code, v.code);
        EXPECT_EQ(again.reason, v.reason);

        // coursecheck --verify: the reason, exit 1 (2 when it cannot be verified).
        const QString course = share.filePath(QStringLiteral("course-%1.bmp").arg(rows));
        ASSERT_TRUE(c.base->picture.save(course, "BMP"));
        const VerifyLine line = coursecheckVerify({path, course});
        EXPECT_EQ(line.exitCode, v.outcome == Verification::Outcome::NotGenuine ? 1 : 2) << line.out.toStdString();
        EXPECT_TRUE(line.out.contains(v.reason)) << line.out.toStdString();
        EXPECT_EQ(line.out.count(QLatin1Char('\n')), 1);

        // The import: one message with the reason, no question, no rival kept.
        GameFixtureOf<LcgRandom> f(Start::Yes);
        f.game->loadCourse(forged.key, c.base->picture);
        ASSERT_EQ(importBestRunFile(f, path).size(), 1u);
        EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(f.host.messages[0].text.contains(v.reason)) << f.host.messages[0].text.toStdString();
        EXPECT_FALSE(f.game->parts().store.haveRival());

        // As the player's own best run in Replays/: set aside with the reason
        // (a file that cannot be verified is kept: it was the player's own).
        const QString own = f.game->parts().store.pathFor(forged.key);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(own).absolutePath()));
        ASSERT_TRUE(writeBestRunFile(own, forged, nullptr));
        f.host.messages.clear();
        f.game->loadCourse(forged.key, c.base->picture);
        if (v.outcome == Verification::Outcome::NotVerifiable) {
            EXPECT_TRUE(f.host.messages.empty());
            EXPECT_TRUE(f.game->parts().store.haveBest());
            EXPECT_TRUE(QFile::exists(own));
            continue;
        }
        EXPECT_FALSE(f.game->parts().store.haveBest());
        EXPECT_TRUE(QFile::exists(own + ".rejected"));
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_TRUE(f.host.messages[0].text.contains(v.reason)) << f.host.messages[0].text.toStdString();
    }
    // Every rule's code is met by a row.
    for (const char* code : {"shown-still", "countdown", "pointer-speed", "time-limit", "hazard", "no-world",
                             "hazard-state", "shown-size", "world-mismatch", "shown-reach", "shown-colour",
                             "shown-stale", "wrong-hazards", "clock-tick", "hazard-tick", "seed", "hazard-pointer",
                             "event-order", "wall", "not-start", "not-goal", "end-mismatch", "time-mismatch",
                             "not-cleared"})
        EXPECT_TRUE(codes.contains(QLatin1String(code))) << code;
}

// coursecheck --verify tells unreadable files and files of another course or
// none apart from forgeries: exit 2.
TEST(Forgeries, CoursecheckTellsUnreadableFilesAndOtherCoursesApart)
{
    QTemporaryDir share;
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::SlidingBlocks));
    const Base base = playedBase(s);
    const QString course = share.filePath("course.bmp");
    ASSERT_TRUE(base.picture.save(course, "BMP"));
    const QString genuineFile = share.filePath("genuine.vxr");
    ASSERT_TRUE(writeBestRunFile(genuineFile, base.run, nullptr));
    const VerifyLine genuine = coursecheckVerify({genuineFile, course});
    EXPECT_EQ(genuine.exitCode, 0) << genuine.out.toStdString();
    EXPECT_TRUE(genuine.out.contains("本物")) << genuine.out.toStdString();
    QFile junk(share.filePath("junk.vxr"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("ZVXR nothing more");
    junk.close();
    TestCourse other;
    other.limitStep = 9;
    const QString otherCourse = share.filePath("other.bmp");
    ASSERT_TRUE(other.image().save(otherCourse, "BMP"));
    for (const QStringList& args : {QStringList{junk.fileName(), course}, QStringList{genuineFile},
                                    QStringList{genuineFile, otherCourse}, QStringList{genuineFile, share.filePath("none.bmp")}}) {
        const VerifyLine r = coursecheckVerify(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r.out.toStdString();
    }
}

// The game's own best run that no longer verifies is set aside, renamed, with
// a message; the rival file is never replaced by the player's clears.
TEST(Verifier, AnOwnRunThatFailsIsSetAsideAndTheRivalOutlivesClears)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::SlidingBlocks));
    f.game->loadCourse(s.name, s.picture);
    ASSERT_TRUE(playStage(f, s).cleared);
    const BestRun genuine = *f.game->parts().store.best();
    const QString path = f.game->parts().store.pathFor(s.name);
    BestRun forged = genuine;
    forged.track.points[forged.track.points.size() / 2].y = 100;
    ASSERT_TRUE(writeBestRunFile(path, forged, nullptr));
    f.host.messages.clear();
    f.game->loadCourse(s.name, s.picture);
    EXPECT_FALSE(f.game->parts().store.haveBest());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + ".rejected"));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_TRUE(f.host.messages[0].text.contains("の壁に触れています"));

    // A friend's genuine run becomes the rival; the player's next clear keeps it.
    QTemporaryDir share;
    const QString friendFile = share.filePath("friend.vxr");
    ASSERT_TRUE(writeBestRunFile(friendFile, genuine, nullptr));
    importBestRunFile(f, friendFile);
    ASSERT_TRUE(f.game->parts().store.haveRival());
    const QString rival = f.game->parts().store.rivalPathFor(s.name);
    QFile in(rival);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray rivalBytes = in.readAll();
    in.close();
    EXPECT_TRUE(f.game->view().commands.replayRival.enabled);
    EXPECT_TRUE(f.game->view().commands.raceRival.enabled);
    ASSERT_TRUE(play(f, {TestCourse::StartX, HazardFreeY - 5}, corridor(HazardFreeY - 5)).cleared);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), rivalBytes);
    f.game->loadCourse(s.name, s.picture);
    EXPECT_TRUE(f.game->parts().store.haveRival());
    // Racing the rival and the own ghost exclude each other.
    f.game->toggle(Toggle::Ghost);
    f.game->toggle(Toggle::RaceRival);
    EXPECT_TRUE(f.game->view().commands.raceRival.checked);
    EXPECT_FALSE(f.game->view().commands.ghost.checked);
}

// A best run whose hazard counter stands at the largest 32-bit value: the
// next tick would overflow, which aborted every load of its stage. The file is
// refused with its reason and the stage loads and plays.
TEST(Verifier, AHazardCounterAtItsLargestIsRefusedAndTheStageLoads)
{
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::Shutter));
    GameFixtureOf<LcgRandom> f(Start::Yes);
    f.game->loadCourse(s.name, s.picture);
    ASSERT_TRUE(playStage(f, s).cleared);
    BestRun run = *f.game->parts().store.best();
    const HazardState kept = run.hazards.state;
    const struct {
        std::int32_t HazardState::*counter;
        const char* name;
    } counters[] = {{&HazardState::shutterTick, "shutterTick"}, {&HazardState::blockTick, "blockTick"},
                    {&HazardState::waveTick, "waveTick"},       {&HazardState::combTick, "combTick"},
                    {&HazardState::trackerTick, "trackerTick"}, {&HazardState::cannonTick, "cannonTick"}};
    f.host.messages.clear();
    for (const auto& c : counters) {
        SCOPED_TRACE(c.name);
        run.hazards.state = kept;
        run.hazards.state.*c.counter = std::numeric_limits<std::int32_t>::max();
        const QString path = f.game->parts().store.pathFor(s.name);
        ASSERT_TRUE(writeBestRunFile(path, run, nullptr));
        QString why;
        EXPECT_FALSE(readBestRunFile(path, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("ハザードの状態がありえない値です: %1").arg(QLatin1String(c.name))))
            << why.toStdString();
        f.game->loadCourse(s.name, s.picture);
        EXPECT_FALSE(f.game->parts().store.haveBest());
        // The stage plays on.
        for (int i = 0; i < 200; ++i) {
            f.clock.advance(0.05);
            f.game->tick(GameClock::Hazards);
        }
    }
    // Told once, at the first load, with the reason.
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_TRUE(f.host.messages[0].text.contains("ハザードの状態がありえない値です: shutterTick"))
        << f.host.messages[0].text.toStdString();
}

// A first-version file of a hazard stage cannot be verified: the import
// refuses it without a question; the player's own (kept before worlds were
// recorded) is neither set aside nor refused.
TEST(Verifier, AFirstVersionRunOfAHazardStageIsRefusedOnImportAndKeptAsOwn)
{
    const StagePlay s = stagePlay(builtinOf(HazardRoutine::Shutter));
    GameFixtureOf<LcgRandom> f(Start::Yes);
    f.game->loadCourse(s.name, s.picture);
    ASSERT_TRUE(playStage(f, s).cleared);
    BestRun old = *f.game->parts().store.best();
    old.track.world = false;
    old.track.events.clear();
    old.hazards = {};
    QTemporaryDir share;
    const QString file = share.filePath("old.vxr");
    ASSERT_TRUE(writeBestRunFile(file, old, nullptr));
    ASSERT_EQ(importBestRunFile(f, file).size(), 1u);
    EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::Ok);
    EXPECT_TRUE(f.host.messages[0].text.contains("確かめられない記録です")) << f.host.messages[0].text.toStdString();
    EXPECT_FALSE(f.game->parts().store.haveRival());

    ASSERT_TRUE(writeBestRunFile(f.game->parts().store.pathFor(s.name), old, nullptr));
    f.host.messages.clear();
    f.game->loadCourse(s.name, s.picture);
    EXPECT_TRUE(f.host.messages.empty());
    ASSERT_TRUE(f.game->parts().store.haveBest());
    EXPECT_EQ(f.game->parts().store.bestVerified(), Verification::Outcome::NotVerifiable);
}

// The peak resident memory of `coursecheck --verify` on a file, in KB, from
// the kernel. It is run by a small Python of its own: a process's peak counts
// the memory of the process it was forked from, which for this test would be
// more than coursecheck's.
long peakMemoryOfVerifying(const QString& run, const QString& course)
{
#if defined(ZORVAK_COURSECHECK) && defined(ZORVAK_PYTHON)
    const QString launcher = QStringLiteral(
        "import os, sys\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    fd = os.open(os.devnull, os.O_WRONLY)\n"
        "    os.dup2(fd, 1)\n"
        "    os.dup2(fd, 2)\n"
        "    os.execv(sys.argv[1], sys.argv[1:])\n"
        "_, status, usage = os.wait4(pid, 0)\n"
        "print(os.waitstatus_to_exitcode(status), usage.ru_maxrss)\n");
    QProcess p;
    p.start(QStringLiteral(ZORVAK_PYTHON),
            {QStringLiteral("-c"), launcher, QStringLiteral(ZORVAK_COURSECHECK), QStringLiteral("--verify"), run, course});
    EXPECT_TRUE(p.waitForFinished(120000));
    const QStringList out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char(' '));
    EXPECT_EQ(out.size(), 2);
    EXPECT_TRUE(out.value(0) == QLatin1String("0") || out.value(0) == QLatin1String("1")) << out.value(0).toStdString();
    return out.value(1).trimmed().toLong();
#else
    ADD_FAILURE() << "coursecheck or Python is not there";
    return 0;
#endif
}

// The course at the press is unpacked into a buffer of the course area's size
// and no more: a file whose packed course unpacks to 64 MB (64 KB of it) costs
// coursecheck no more memory than a genuine file (measured by the kernel, in
// a process of its own); before, it unpacked the whole.
TEST(Verifier, ACourseThatUnpacksPastItsAreaStopsAtTheArea)
{
    const Base base = playedBase(stagePlay(builtinOf(HazardRoutine::Shutter)));
    QTemporaryDir share;
    const QString course = share.filePath("course.bmp");
    ASSERT_TRUE(base.picture.save(course, "BMP"));
    const QString genuine = share.filePath("genuine.vxr"), bomb = share.filePath("bomb.vxr");
    ASSERT_TRUE(writeBestRunFile(genuine, base.run, nullptr));
    BestRun forged = base.run;
    forged.hazards.width = CourseWidth;
    forged.hazards.height = CourseHeight;
    forged.hazards.shownDiff = zeros(qsizetype(64) << 20, CourseWidth * CourseHeight * 4);
    ASSERT_LT(forged.hazards.shownDiff.size(), 256 * 1024);
    ASSERT_TRUE(writeBestRunFile(bomb, forged, nullptr));
    ASSERT_TRUE(readBestRunFile(bomb, nullptr));
    EXPECT_EQ(verifyBestRun(forged, base.picture, base.routine).code, "shown-size");
    const long genuineKb = peakMemoryOfVerifying(genuine, course);
    const long bombKb = peakMemoryOfVerifying(bomb, course);
    EXPECT_LT(bombKb - genuineKb, 16 * 1024) << genuineKb << " KB for a genuine file, " << bombKb << " KB for the bomb";
}

} // namespace
