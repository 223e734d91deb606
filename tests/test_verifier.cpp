// Best runs that prove themselves: the world a run is recorded with, replays
// that draw exactly what the player saw, and the verifier's answer on runs the
// game made and on forged ones.
#include "coursecheck.h"
#include "fakes.h"
#include "verifier.h"
#include "stage_table.h"
#include "surface.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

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

struct LiveRun {
    std::vector<QImage> shown; // the course area after every hazard tick from the press on
    std::vector<double> at;    // each tick's time after the press, seconds
    bool cleared = false;
};

// Plays a run through the game with the real clock-seeded random source: the
// hazards tick every 50 ms for a while before the press and all through the run,
// the run's clock every 50 ms between them, the pointer moves every 10 ms.
LiveRun playThrough(GameFixtureOf<LcgRandom>& f, float y)
{
    LiveRun live;
    for (int i = 0; i < 37; ++i) {
        f.clock.advance(0.05);
        f.game->tick(GameClock::Hazards);
    }
    f.game->move(TestCourse::StartX, y);
    f.game->press(MouseButton::Left, TestCourse::StartX, y);
    const double t0 = f.clock.now();
    float x = TestCourse::StartX;
    for (int step = 1; step < 2000 && f.game->parts().run.armed(); ++step) {
        f.clock.advance(0.01);
        f.game->tick(GameClock::Countdown);
        if (step % 5 == 0) {
            f.game->tick(GameClock::Hazards);
            live.shown.push_back(f.game->surface().image().copy(0, 0, CourseWidth, CourseHeight));
            live.at.push_back(f.clock.now() - t0);
        }
        if (step % 5 == 2 && f.game->view().signs.clockRunning) // the run's clock runs from "Go!"
            f.game->tick(GameClock::Run);
        if (!f.game->parts().run.countingDown() && f.game->parts().run.armed()) {
            // Along the path, then to and fro on the goal's first column until
            // it shows (a hazard may hide it).
            x = x < 430 ? x + 3 : (x == 430 ? 431 : 430);
            f.game->move(x, y);
        }
    }
    const Track& t = f.game->parts().run.recorder().track();
    live.cleared = f.game->view().clocks.burstFrames && t.end == RunEnd::Clear;
    f.settle();
    return live;
}

std::vector<const GameStage*> hazardStages()
{
    std::vector<const GameStage*> stages;
    for (const BuiltinCourse& c : builtinCourses())
        if (const GameStage* s = gameStage(builtinStageName(c.series, c.menuIndex)); s && s->hazard != HazardRoutine::None)
            stages.push_back(s);
    return stages;
}

QString nameOf(const GameStage* s)
{
    return builtinStageName(s->course().series, s->course().menuIndex);
}

// On every hazard stage: the run the game keeps verifies as genuine, and its
// hazards played again from the kept file draw, after every tick, exactly the
// course area the player saw.
TEST(RunWorld, ReplayedHazardsDrawWhatTheLiveRunShowedAndTheRunVerifies)
{
    const auto stages = hazardStages();
    ASSERT_EQ(stages.size(), 6u);
    for (const GameStage* stage : stages) {
        const QString name = nameOf(stage);
        SCOPED_TRACE(name.toStdString());
        GameFixtureOf<LcgRandom> f(Start::Yes);
        const QImage picture = blackPathCourse().image();
        f.game->loadCourse(name, picture);
        const LiveRun live = playThrough(f, TestCourse::MidY);
        ASSERT_TRUE(live.cleared);
        ASSERT_TRUE(f.game->parts().store.best());
        const auto kept = readBestRunFile(f.game->parts().store.pathFor(name), nullptr);
        ASSERT_TRUE(kept);
        EXPECT_EQ(*kept, *f.game->parts().store.best());
        ASSERT_TRUE(kept->track.world);
        EXPECT_EQ(kept->hazards.routine, stage->hazard);

        const Verification v = verifyBestRun(*kept, picture, stage->hazard);
        EXPECT_TRUE(v.genuine()) << v.reason.toStdString();

        // The kept hazards from the press on, on a surface of their own.
        Surface surface(GameAreaWidth, GameAreaHeight, Black);
        surface.setPicture(picture);
        ASSERT_TRUE(hazardrecord::show(surface, kept->hazards));
        LcgRandom random;
        FakeClock clock;
        Hazards hazards(surface, random, clock, [](Sound) {});
        hazards.setState(kept->hazards.state);
        std::size_t tick = 0;
        for (const TrackEvent& e : kept->track.events) {
            if (e.kind != TrackEvent::Kind::HazardTick)
                continue;
            hazards.tick(stage->hazard, {float(e.x), float(e.y), true, Black},
                         Hazards::seeded(stage->hazard) ? std::optional<std::uint32_t>(e.seed) : std::nullopt);
            ASSERT_LT(tick, live.shown.size());
            EXPECT_NEAR(e.ms / 1000.0, live.at[tick], 0.0011);
            ASSERT_EQ(surface.image().copy(0, 0, CourseWidth, CourseHeight), live.shown[tick]) << "tick " << tick;
            ++tick;
        }
        // Every tick of the run but the one that drew after its end.
        EXPECT_GE(tick + 1, live.shown.size());
        EXPECT_GT(tick, 60u);
    }
}

// Every built-in stage without hazards, on its own picture: a run along the
// course's best route, played through the game with real moves and clock
// ticks, clears, is kept, and verifies as genuine from the kept file.
TEST(RunWorld, ClearsTheGameRecordsOnTheBuiltInCoursesVerify)
{
    int stages = 0;
    for (const BuiltinCourse& c : builtinCourses()) {
        const QString name = builtinStageName(c.series, c.menuIndex);
        const GameStage* stage = gameStage(name);
        ASSERT_TRUE(stage);
        if (stage->hazard != HazardRoutine::None)
            continue;
        SCOPED_TRACE(name.toStdString());
        ++stages;
        GameFixtureOf<LcgRandom> f(Start::Yes);
        const QImage picture(builtinCoursePath(c));
        f.game->loadCourse(name, picture);
        const QImage area = picture.copy(0, 0, CourseWidth, CourseHeight);
        const CourseCheck check = checkCourseArea(area, {c.start, c.goal, c.path, c.timeLimit});
        const std::vector<QPoint>& route = check.best.route;
        ASSERT_GT(route.size(), 10u);

        f.game->move(route[0].x(), route[0].y());
        f.game->press(MouseButton::Left, route[0].x(), route[0].y());
        ASSERT_TRUE(f.game->parts().run.armed());
        std::size_t at = 0;
        for (int step = 1; step < 20000 && f.game->parts().run.armed(); ++step) {
            f.clock.advance(0.01);
            f.game->tick(GameClock::Countdown);
            if (step % 5 == 2 && f.game->view().signs.clockRunning)
                f.game->tick(GameClock::Run);
            if (!f.game->parts().run.countingDown() && f.game->parts().run.armed() && at + 1 < route.size()) {
                at = std::min(at + 3, route.size() - 1); // 300 px a second, a hand's pace
                f.game->move(route[at].x(), route[at].y());
            }
        }
        const Track& t = f.game->parts().run.recorder().track();
        ASSERT_EQ(t.end, RunEnd::Clear);
        f.settle();
        const auto kept = readBestRunFile(f.game->parts().store.pathFor(name), nullptr);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->track.world);
        const Verification v = verifyBestRun(*kept, picture, HazardRoutine::None);
        EXPECT_TRUE(v.genuine()) << v.reason.toStdString();
    }
    EXPECT_EQ(stages, 5);
}

// The game's own replay: while it plays, the live hazard clock draws the
// replay's recorded hazards, and the stage's surface after each of them is the
// live run's.
TEST(RunWorld, TheGamesReplayDrawsTheRecordedHazardsInsteadOfLiveOnes)
{
    GameFixtureOf<LcgRandom> f(Start::Yes);
    // A custom course kept as a file, replayed with the shutter's kept world.
    const QString name = nameOf(hazardStages()[0]);
    const QImage picture = blackPathCourse().image();
    f.game->loadCourse(name, picture);
    const LiveRun live = playThrough(f, TestCourse::MidY);
    ASSERT_TRUE(live.cleared);
    const BestRun kept = *f.game->parts().store.best();
    // A replay on the same surface: the stage reload of a built-in name brings
    // its own picture, so the best run is put in place by hand here.
    f.game->loadCourse(name, picture);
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

// ---- forged files -------------------------------------------------------------------

struct ForgedFixture : GameFixtureOf<LcgRandom> {
    QImage picture = blackPathCourse().image();
    QString stage;
    HazardRoutine routine;
    BestRun genuine;
    explicit ForgedFixture(HazardRoutine which = HazardRoutine::SlidingBlocks) : GameFixtureOf<LcgRandom>(Start::Yes), routine(which)
    {
        for (const GameStage* s : hazardStages())
            if (s->hazard == which)
                stage = nameOf(s);
        game->loadCourse(stage, picture);
        EXPECT_TRUE(playThrough(*this, TestCourse::MidY).cleared);
        if (game->parts().store.best())
            genuine = *game->parts().store.best();
    }
};

// The first point at or right of x.
std::size_t pointAtX(const Track& t, int x)
{
    std::size_t i = 0;
    while (i + 1 < t.points.size() && t.points[i].x < x)
        ++i;
    return i;
}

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

struct Forgery {
    const char* what;
    std::function<void(BestRun&)> forge;
    const char* says; // what the refusal names
};

TEST(Verifier, ForgedRunsAreRefusedByImportWithThePixelNamed)
{
    ForgedFixture f;
    ASSERT_TRUE(f.game->parts().store.best());
    ASSERT_TRUE(verifyBestRun(f.genuine, f.picture, f.routine).genuine());
    const Forgery forgeries[] = {
        {"through walls", [](BestRun& r) { r.track.points[pointAtX(r.track, 150)].y = 100; }, "の壁に触れています"},
        {"a jump to the goal in 0.01 s",
         [](BestRun& r) {
             // Straight from where the run stood at "Go!" to the goal.
             Track& t = r.track;
             const std::size_t from = pointAtX(t, 31);
             t.points.resize(from + 1);
             t.points.push_back({t.points.back().ms + 10, t.endX, t.endY});
             t.endMs = t.points.back().ms;
             t.events.erase(std::remove_if(t.events.begin(), t.events.end(),
                                           [&](const TrackEvent& e) { return e.ms > t.endMs || e.points > from + 1; }),
                            t.events.end());
             t.points.back().y = 100; // over the wall
             t.endY = 100;
             t.cut = false;
             r.hundredths = (t.endMs - t.goMs) / 10;
         },
         "の壁に触れています"},
        {"a time shorter than the track allows",
         [](BestRun& r) {
             // "Go!" claimed a second later: the run left the start during the countdown.
             Track& t = r.track;
             t.goMs += 1000;
             r.hundredths -= 100;
             for (TrackEvent& e : t.events)
                 if (e.kind == TrackEvent::Kind::Go) {
                     e.ms = t.goMs;
                     e.points = std::uint32_t(pointAtX(t, 0));
                     while (e.points < t.points.size() && t.points[e.points].ms < t.goMs)
                         ++e.points;
                 }
             std::stable_sort(t.events.begin(), t.events.end(),
                              [](const TrackEvent& a, const TrackEvent& b) { return a.points < b.points; });
         },
         "カウントダウン中に"},
        {"points reordered",
         [](BestRun& r) {
             // The positions swapped, the times left in order.
             TrackPoint& a = r.track.points[0];
             TrackPoint& b = r.track.points[pointAtX(r.track, 150)];
             std::swap(a.x, b.x);
             std::swap(a.y, b.y);
         },
         "はスタートではありません"},
        {"a clear at a pixel that is not goal",
         [](BestRun& r) {
             // The run stops short on the path and claims the clear there.
             Track& t = r.track;
             t.points.pop_back();
             t.endX = t.points.back().x;
             t.endY = t.points.back().y;
             t.cut = false;
         },
         "はゴールではありません"},
        {"altered recorded hazards",
         [](BestRun& r) {
             // The course as shown at the press claimed with a block of wall across the path.
             QImage shown = blackPathCourse().image().convertToFormat(QImage::Format_RGB32);
             for (int y = TestCourse::Top; y <= TestCourse::Bottom; ++y)
                 for (int x = 150; x < 160; ++x)
                     shown.setPixel(x, y, toQRgb(TestCourse{}.wall));
             r.hazards = hazardrecord::capture(r.hazards.routine, r.hazards.state, shown, blackPathCourse().image());
         },
         "(150, 180) の壁に触れています"},
    };
    QTemporaryDir share;
    const QString course = share.filePath("course.bmp");
    ASSERT_TRUE(f.picture.save(course, "BMP"));
    const QString genuineFile = share.filePath("genuine.vxr");
    ASSERT_TRUE(writeBestRunFile(genuineFile, f.genuine, nullptr));
    const VerifyLine genuine = coursecheckVerify({genuineFile, course});
    EXPECT_EQ(genuine.exitCode, 0) << genuine.out.toStdString();
    EXPECT_TRUE(genuine.out.contains("本物")) << genuine.out.toStdString();
    // Unreadable, and the course missing or another one: 2.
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
    for (const Forgery& c : forgeries) {
        SCOPED_TRACE(c.what);
        BestRun forged = f.genuine;
        c.forge(forged);
        const Verification v = verifyBestRun(forged, f.picture, f.routine);
        EXPECT_EQ(v.outcome, Verification::Outcome::NotGenuine);
        EXPECT_TRUE(v.reason.contains(QString::fromUtf8(c.says))) << v.reason.toStdString();
        EXPECT_TRUE(v.reason.contains(QStringLiteral("(%1, %2)").arg(v.x).arg(v.y))) << v.reason.toStdString();

        const QString path = share.filePath(QString::fromUtf8(c.what) + ".vxr");
        ASSERT_TRUE(writeBestRunFile(path, forged, nullptr));
        const VerifyLine line = coursecheckVerify({path, course});
        EXPECT_EQ(line.exitCode, 1) << line.out.toStdString();
        EXPECT_TRUE(line.out.contains(v.reason)) << line.out.toStdString();
        EXPECT_EQ(line.out.count(QLatin1Char('\n')), 1);
        f.host.bestRunFile = [&](bool, const QString&) { return path; };
        f.host.messages.clear();
        f.host.answers = {MsgResult::Yes};
        f.game->importBestRun();
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::Ok);
        EXPECT_TRUE(f.host.messages[0].text.contains(v.reason)) << f.host.messages[0].text.toStdString();
        EXPECT_FALSE(f.game->parts().store.haveRival());
    }
}

// The game's own best run that no longer verifies is set aside, renamed, with
// a message; the rival file is never replaced by the player's clears.
TEST(Verifier, AnOwnRunThatFailsIsSetAsideAndTheRivalOutlivesClears)
{
    ForgedFixture f;
    ASSERT_TRUE(f.game->parts().store.best());
    const QString path = f.game->parts().store.pathFor(f.stage);
    BestRun forged = f.genuine;
    forged.track.points[forged.track.points.size() / 2].y = 100;
    ASSERT_TRUE(writeBestRunFile(path, forged, nullptr));
    f.host.messages.clear();
    f.game->loadCourse(f.stage, f.picture);
    EXPECT_FALSE(f.game->parts().store.haveBest());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + ".rejected"));
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_TRUE(f.host.messages[0].text.contains("の壁に触れています"));

    // A friend's genuine run becomes the rival; the player's next clear keeps it.
    QTemporaryDir share;
    const QString friendFile = share.filePath("friend.vxr");
    ASSERT_TRUE(writeBestRunFile(friendFile, f.genuine, nullptr));
    f.host.bestRunFile = [&](bool, const QString&) { return friendFile; };
    f.host.answers = {MsgResult::Yes};
    f.game->importBestRun();
    ASSERT_TRUE(f.game->parts().store.haveRival());
    const QString rival = f.game->parts().store.rivalPathFor(f.stage);
    QFile in(rival);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray rivalBytes = in.readAll();
    in.close();
    EXPECT_TRUE(f.game->view().commands.replayRival.enabled);
    EXPECT_TRUE(f.game->view().commands.raceRival.enabled);
    ASSERT_TRUE(playThrough(f, TestCourse::MidY + 5).cleared);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), rivalBytes);
    f.game->loadCourse(f.stage, f.picture);
    EXPECT_TRUE(f.game->parts().store.haveRival());
    // Racing the rival and the own ghost exclude each other.
    f.game->toggle(Toggle::Ghost);
    f.game->toggle(Toggle::RaceRival);
    EXPECT_TRUE(f.game->view().commands.raceRival.checked);
    EXPECT_FALSE(f.game->view().commands.ghost.checked);
}

} // namespace
