// Run control: arming, the countdown, the move / release / clock tests, the run
// states, and the failure effect.
#include "fakes.h"

#include <gtest/gtest.h>

namespace {

enum class Outcome { None, Clear, Failure };

// How an event left the run, from the run's own record of its end.
struct RunProbe {
    GameFixture& f;
    bool wasRecording;
    explicit RunProbe(GameFixture& fx) : f(fx), wasRecording(fx.game->parts().run.recorder().recording()) {}
    Outcome outcome() const
    {
        if (!wasRecording || f.game->parts().run.recorder().recording())
            return Outcome::None;
        const RunEnd end = f.game->parts().run.recorder().track().end;
        return end == RunEnd::Clear ? Outcome::Clear : end == RunEnd::Failure ? Outcome::Failure : Outcome::None;
    }
};

bool isRunning(const Game& f) { return f.parts().run.armed() != 0; }
bool isCounting(const Game& f) { return f.parts().run.countingDown() != 0; }

} // namespace

TEST(RunControl, PressOffTheStartOrBeforeAnyLoadDoesNothing)
{
    GameFixture f(Start::Yes);
    // The title picture holds no white pixel, and startColor is white.
    for (int x = 0; x < 600; x += 7)
        for (int y = 0; y < 360; y += 7)
            f.game->press(MouseButton::Left, x, y);
    EXPECT_FALSE(isRunning(*f.game));
    f.loadCourse(TestCourse{});
    f.game->press(MouseButton::Left, TestCourse::PathX, TestCourse::MidY);
    f.game->press(MouseButton::Left, TestCourse::WallX, TestCourse::WallY);
    EXPECT_FALSE(isRunning(*f.game));
    EXPECT_TRUE(f.sound.played.empty());
}

TEST(RunControl, ArmingStartsTheCountdownWithTheRedLamp)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    EXPECT_TRUE(isRunning(*f.game));
    EXPECT_TRUE(isCounting(*f.game));
    EXPECT_EQ(f.game->view().signs.clockText, "0");
    EXPECT_FALSE(f.game->view().signs.clockRunning);
    EXPECT_TRUE(f.game->view().signs.lampShown);
    EXPECT_EQ(int(f.game->view().signs.lamp), 0);
    EXPECT_EQ(f.sound.played.size(), 1u);
    EXPECT_TRUE(f.game->parts().run.countdownActive());
    // A second press during the countdown is ignored.
    f.clock.advance(0.5);
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    EXPECT_EQ(f.sound.played.size(), 1u);
}

struct SpeedCase {
    std::int16_t index;
    double yellow, green, start;
};

class CountdownTiming : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(CountdownTiming, LampsAndStartAtTheirTargetsFromThePress)
{
    const SpeedCase c = GetParam();
    GameFixture f(Start::Yes);
    f.game->choose(Choice::CountSpeed, c.index);
    f.loadCourse(TestCourse{});
    const double t0 = f.clock.t;
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    struct Step { double at; int lamp; bool counting; };
    const Step steps[] = {{c.yellow, 1, true}, {c.green, 2, true}, {c.start, 0, false}};
    for (const Step& s : steps) {
        const int lampBefore = int(f.game->view().signs.lamp);
        f.clock.t = t0 + s.at - 0.005;
        f.game->tick(GameClock::Countdown);
        EXPECT_EQ(int(f.game->view().signs.lamp), lampBefore) << "too early at " << s.at;
        f.clock.t = t0 + s.at + 0.005;
        f.game->tick(GameClock::Countdown);
        EXPECT_EQ(int(f.game->view().signs.lamp), s.lamp) << "at " << s.at;
        EXPECT_EQ(isCounting(*f.game), s.counting);
    }
    EXPECT_FALSE(f.game->view().signs.lampShown);
    EXPECT_TRUE(f.game->view().signs.clockRunning);
    EXPECT_TRUE(f.game->view().signs.goShown && f.game->view().signs.goShown);
    EXPECT_DOUBLE_EQ(f.game->parts().run.goTime(), f.clock.t);
    // Three lamp sounds, then the start sound.
    ASSERT_EQ(f.sound.played.size(), 4u);
    EXPECT_NE(f.sound.played[3], f.sound.played[0]);
}

INSTANTIATE_TEST_SUITE_P(AllSpeeds, CountdownTiming,
                         ::testing::Values(SpeedCase{0, 0.6, 1.2, 1.8}, SpeedCase{1, 0.8, 1.6, 2.4},
                                           SpeedCase{2, 1.0, 2.0, 3.0}, SpeedCase{3, 40 / 30.0, 80 / 30.0, 4.0}));

TEST(RunControl, ALatePollPerformsEveryOverdueStepAtOnce)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.clock.advance(1.5); // a menu held open past the yellow lamp
    f.game->tick(GameClock::Countdown);
    EXPECT_EQ(int(f.game->view().signs.lamp), 1);
    f.clock.advance(10); // held open past the end
    f.game->tick(GameClock::Countdown);
    EXPECT_FALSE(f.game->parts().run.countdownActive());
    EXPECT_FALSE(isCounting(*f.game));
    EXPECT_EQ(f.sound.played.size(), 4u);
}

TEST(RunControl, StateTable)
{
    const TestCourse course;
    struct Row {
        const char* name;
        bool fromRunning;                  // else from Counting down
        std::function<void(GameFixture&)> event;
        bool running, counting;            // state right after the event
        Outcome outcome;
    };
    const std::vector<Row> rows = {
        // Before "Go!" the goal is reached only where it touches the start area.
        {"counting: move onto goal", false,
         [](GameFixture& f) {
             f.game->surface().fillBox(60, 160, 69, 200, TestCourse{}.goal);
             f.game->move(64, TestCourse::MidY);
         },
         false, false, Outcome::Clear},
        {"counting: release on goal", false,
         [](GameFixture& f) {
             f.game->surface().fillBox(60, 160, 69, 200, TestCourse{}.goal);
             f.game->release(MouseButton::Left, 64, TestCourse::MidY);
         },
         false, false, Outcome::Clear},
        {"counting: move across the path onto goal", false,
         [](GameFixture& f) { f.game->move(TestCourse::GoalX, TestCourse::MidY); }, false, true,
         Outcome::Failure},
        {"counting: move onto path", false,
         [](GameFixture& f) { f.game->move(TestCourse::PathX, TestCourse::MidY); }, false, true, Outcome::Failure},
        {"counting: move onto wall", false,
         [](GameFixture& f) { f.game->move(TestCourse::WallX, TestCourse::WallY); }, false, true,
         Outcome::Failure},
        {"counting: release off goal", false,
         [](GameFixture& f) { f.game->release(MouseButton::Left, TestCourse::StartX, TestCourse::MidY); }, false, true,
         Outcome::Failure},
        {"counting: stage load", false,
         [](GameFixture& f) { f.loadCourse(TestCourse{}); }, false, true, Outcome::None},
        {"running: move along the path", true,
         [](GameFixture& f) { f.game->move(TestCourse::PathX, TestCourse::MidY); }, true, false, Outcome::None},
        {"running: move onto goal", true,
         [](GameFixture& f) { f.game->move(TestCourse::GoalX, TestCourse::MidY); }, false, false, Outcome::Clear},
        {"running: release on goal", true,
         [](GameFixture& f) { f.game->release(MouseButton::Middle, TestCourse::GoalX, TestCourse::MidY); }, false,
         false, Outcome::Clear},
        {"running: move onto wall", true,
         [](GameFixture& f) { f.game->move(TestCourse::WallX, TestCourse::WallY); }, false, false,
         Outcome::Failure},
        {"running: move out of the window", true,
         [](GameFixture& f) { f.game->move(-40, TestCourse::MidY); }, false, false, Outcome::Failure},
        {"running: release off goal", true,
         [](GameFixture& f) { f.game->release(MouseButton::Left, TestCourse::PathX, TestCourse::MidY); }, false, false,
         Outcome::Failure},
        {"running: time-out", true,
         [](GameFixture& f) { f.clock.advance(30.25); f.game->tick(GameClock::Run); }, false, false, Outcome::Failure},
        {"running: wall under the still pointer", true,
         [](GameFixture& f) {
             f.game->surface().fillBox(0, 150, 100, 210, rgb(1, 2, 3));
             f.game->tick(GameClock::Run);
         },
         false, false, Outcome::Failure},
        {"running: stage load", true,
         [](GameFixture& f) { f.loadCourse(TestCourse{}); }, false, false, Outcome::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameFixture f(Start::Yes);
        f.loadCourse(course);
        f.game->move(TestCourse::StartX, TestCourse::MidY);
        f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        if (row.fromRunning) {
            f.clock.advance(3.01);
            f.game->tick(GameClock::Countdown);
            ASSERT_TRUE(isRunning(*f.game) && !isCounting(*f.game));
        }
        RunProbe probe(f);
        row.event(f);
        EXPECT_EQ(isRunning(*f.game), row.running);
        EXPECT_EQ(isCounting(*f.game), row.counting);
        EXPECT_EQ(probe.outcome(), row.outcome);
        f.settle();
        if (row.outcome == Outcome::Failure) {
            EXPECT_FALSE(f.game->view().signs.clockRunning);
            EXPECT_TRUE(f.game->view().signs.clockText.isEmpty());
            EXPECT_FALSE(f.game->view().signs.goShown);
        }
        if (!row.fromRunning) {
            // The countdown still plays to its end; "Go!" only for a live run.
            f.clock.advance(3.01);
            f.game->tick(GameClock::Countdown);
            EXPECT_FALSE(isCounting(*f.game));
            EXPECT_EQ(f.game->view().signs.goShown, row.running);
        }
        // The countdown over, the window is asked for the run's clock only
        // while a run is judged (after a clear or a run that ended in its
        // countdown it would only count its ticks), and for no other clock.
        const GameClocks& clocks = f.game->view().clocks;
        EXPECT_EQ(clocks.run, isRunning(*f.game));
        EXPECT_FALSE(clocks.countdown || clocks.burstFrames || clocks.hazards || clocks.replayFrames);
    }
}

TEST(RunControl, AReleaseOffTheGoalFailsFromTheLastRecordedMove)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.game->move(250, 185);
    // The burst's lines all start at the failure point, so that pixel shows a
    // palette colour in the first frame of the burst.
    f.game->release(MouseButton::Left, 100, 170);
    ASSERT_TRUE(f.game->view().clocks.burstFrames);
    f.game->tick(GameClock::BurstFrame);
    const Colour atMove = f.game->surface().colourAt(250, 185);
    const Colour atRelease = f.game->surface().colourAt(100, 170);
    f.settle();
    EXPECT_NE(atMove, TestCourse{}.path);
    EXPECT_EQ(atRelease, TestCourse{}.path);
}

TEST(RunControl, RightButtonOnlyInTheHiddenModeAndItsReleaseIsIgnored)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.game->press(MouseButton::Right, TestCourse::StartX, TestCourse::MidY);
    EXPECT_FALSE(isRunning(*f.game));

    f.game->parts().records.setHiddenMode(true);
    f.armAndGo(MouseButton::Right);
    EXPECT_TRUE(isRunning(*f.game));
    EXPECT_TRUE(f.game->parts().run.rightButtonRun());
    f.game->release(MouseButton::Right, TestCourse::WallX, TestCourse::WallY);
    EXPECT_TRUE(isRunning(*f.game));

    // A middle-button run keeps the previous rightButtonRun.
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Middle);
    EXPECT_TRUE(isRunning(*f.game));
    EXPECT_TRUE(f.game->parts().run.rightButtonRun());
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Left);
    EXPECT_FALSE(f.game->parts().run.rightButtonRun());
}

TEST(RunControl, ColourTestOrderWhenLegendColoursCoincide)
{
    struct Case {
        const char* name;
        bool pathIsGoal, startIsPath;
        bool afterGo;
        Outcome expected;
    };
    const Case cases[] = {
        {"path = goal, countdown: counts as goal", true, false, false, Outcome::Clear},
        {"path = goal, after Go: path is safe", true, false, true, Outcome::None},
        {"start = path, countdown: start is safe", false, true, false, Outcome::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCourse course;
        if (c.pathIsGoal)
            course.goal = course.path;
        if (c.startIsPath)
            course.path = course.start;
        GameFixture f(Start::Yes);
        f.loadCourse(course);
        f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        if (c.afterGo) {
            f.clock.advance(3.01);
            f.game->tick(GameClock::Countdown);
        }
        RunProbe probe(f);
        f.game->move(TestCourse::PathX, TestCourse::MidY);
        EXPECT_EQ(probe.outcome(), c.expected);
    }
}

TEST(RunControl, TimeOutAtTheFirstTickAtOrAfterLimitPlusAFifth)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{}); // 30 s
    f.armAndGo();
    const double start = f.game->parts().run.goTime();
    f.clock.t = start + 30.1;
    f.game->tick(GameClock::Run);
    EXPECT_TRUE(isRunning(*f.game));
    EXPECT_EQ(f.game->view().signs.clockText, "30");
    f.clock.t = start + 30.199;
    f.game->tick(GameClock::Run);
    EXPECT_TRUE(isRunning(*f.game));
    f.clock.t = start + 30.2;
    f.game->tick(GameClock::Run);
    EXPECT_FALSE(isRunning(*f.game));
    EXPECT_TRUE(f.game->view().signs.clockText.isEmpty());
}

TEST(RunControl, GoIsHiddenOnThe21stTickAndTickCountWraps)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    for (int i = 1; i <= 20; ++i)
        f.game->tick(GameClock::Run);
    EXPECT_TRUE(f.game->view().signs.goShown);
    f.game->tick(GameClock::Run);
    EXPECT_FALSE(f.game->view().signs.goShown);
    EXPECT_EQ(f.game->parts().run.clockTicks(), 21);

    // The clock's count goes back to 1000 after 30000 ticks, so it never runs
    // past its range however long the clock runs (it runs on after a run that
    // ended in its countdown). The clock does not move here, so the run stays
    // within its limit through all of them.
    ::Run& run = f.game->parts().run;
    while (run.clockTicks() < 30000)
        ASSERT_FALSE(run.clockTick().ended());
    ASSERT_FALSE(run.clockTick().ended());
    EXPECT_EQ(run.clockTicks(), 1000);
    ASSERT_FALSE(run.clockTick().ended());
    EXPECT_EQ(run.clockTicks(), 1001);
    // "Go!" stays hidden, and the run is still judged at every tick: a wall
    // drawn under the still pointer ends it.
    f.game->tick(GameClock::Run);
    EXPECT_FALSE(f.game->view().signs.goShown);
    EXPECT_TRUE(run.armed());
    f.game->surface().fillBox(0, 150, 100, 210, Black);
    f.game->tick(GameClock::Run);
    EXPECT_FALSE(run.armed());
}

TEST(RunControl, AHazardOverAStillPointerDoesNoHarmDuringTheCountdown)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.game->move(TestCourse::StartX, TestCourse::MidY);
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.game->surface().fillBox(0, 150, 100, 210, Black); // drawn over the pointer
    EXPECT_FALSE(f.game->view().signs.clockRunning);             // no clock tick tests it
    f.game->tick(GameClock::Countdown);
    EXPECT_TRUE(isRunning(*f.game));
    f.game->surface().clear();
    f.clock.advance(3.01);
    f.game->tick(GameClock::Countdown);
    f.game->surface().fillBox(0, 150, 100, 210, Black);
    f.game->tick(GameClock::Run);
    EXPECT_FALSE(isRunning(*f.game));
}

TEST(FailureEffect, DrawsItsCirclesPresentsFramesAndClearsTheWindow)
{
    for (std::int16_t index : {std::int16_t(0), std::int16_t(3)}) {
        GameFixture f(Start::Yes);
        f.game->choose(Choice::CircleCount, index);
        const int count = index == 0 ? 200 : 1000;
        // The start reaches the picture's left edge, so a run that leaves it
        // there fails at a point outside the game area.
        QImage picture = TestCourse{}.image();
        for (int y = TestCourse::Top; y <= TestCourse::Bottom; ++y)
            for (int x = 0; x < 10; ++x)
                picture.setPixel(x, y, toQRgb(TestCourse{}.start));
        f.game->loadCourse(QStringLiteral("テストコース"), picture);
        const QImage before = f.game->surface().image().copy();
        f.armAndGo();
        f.sound.played.clear();
        f.game->move(-300, TestCourse::MidY);
        ASSERT_EQ(f.game->parts().run.recorder().track().endX, -1);
        // The circles build up over many frames, ten at a time, then a black frame.
        EXPECT_EQ(f.settle(), count / Burst::CirclesPerFrame + 1);
        EXPECT_EQ(f.game->surface().image(), before);
        ASSERT_EQ(f.sound.played.size(), 1u);
        EXPECT_FALSE(f.game->view().signs.clockRunning);
    }
}

TEST(FailureEffect, TheBeepChoiceGivesOneBeepInsteadOfTheSound)
{
    GameFixture f(Start::Yes);
    f.game->choose(Choice::Sound, 0);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.sound.beeps = 0;
    f.game->move(TestCourse::WallX, TestCourse::WallY);
    f.settle();
    EXPECT_EQ(f.sound.beeps, 1);
    EXPECT_TRUE(f.sound.played.empty());
}

TEST(RunControl, TheCourseHeaderPixelsCountAsWall)
{
    // Limit step 6 paints (0,0) start, (1,0) goal, (2,0) path: one pixel apart.
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    ASSERT_EQ(f.game->surface().colourAt(0, 0), TestCourse{}.start);
    ASSERT_EQ(f.game->surface().colourAt(1, 0), TestCourse{}.goal);
    f.game->press(MouseButton::Left, 0, 0);
    f.game->press(MouseButton::Left, 0, 359);
    EXPECT_FALSE(f.game->parts().run.armed());
    // A run that reaches a header pixel touches a wall there.
    f.armAndGo();
    RunProbe probe(f);
    f.game->move(1, 0);
    EXPECT_EQ(probe.outcome(), Outcome::Failure);
}

// The game's sounds, as players hear them: the burst at start-up, the lamp at
// each of the three lamps, "Go!" when the clock starts, the burst at a failure,
// and the burst now and then during the clear burst.
TEST(Sounds, EachMomentPlaysItsOwnSound)
{
    GameFixture f;
    f.game->startUp();
    f.settle();
    EXPECT_EQ(f.sound.heard(), FakeSound::Heard{Sound::Burst}) << "start-up";

    f.loadCourse(TestCourse{});
    const struct { double wait; FakeSound::Heard heard; const char* moment; } countdown[] = {
        {0.0, {Sound::Burst, Sound::Lamp}, "red lamp"},
        {1.01, {Sound::Burst, Sound::Lamp, Sound::Lamp}, "yellow lamp"},
        {1.0, {Sound::Burst, Sound::Lamp, Sound::Lamp, Sound::Lamp}, "green lamp"},
        {1.0, {Sound::Burst, Sound::Lamp, Sound::Lamp, Sound::Lamp, Sound::Go}, "clock starts"},
    };
    f.game->move(TestCourse::StartX, TestCourse::MidY);
    f.game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    for (const auto& step : countdown) {
        f.clock.advance(step.wait);
        f.game->tick(GameClock::Countdown);
        EXPECT_EQ(f.sound.heard(), step.heard) << step.moment;
    }
    f.game->move(TestCourse::WallX, TestCourse::WallY);
    f.settle();
    EXPECT_EQ(f.sound.heard(), (FakeSound::Heard{Sound::Burst, Sound::Lamp, Sound::Lamp, Sound::Lamp, Sound::Go, Sound::Burst})) << "failure";

    // The clear burst: the fifth number drawn for a circle decides its sound.
    f.game->choose(Choice::CircleCount, 0);
    f.armAndGo();
    f.sound.played.clear();
    f.random.script = {0.5, 0.5, 0.5, 0.5, 0.0};
    f.random.fallback = 0.5;
    f.game->move(TestCourse::GoalX, TestCourse::MidY);
    f.settle();
    EXPECT_EQ(f.sound.heard(), FakeSound::Heard{Sound::Burst}) << "clear burst";
}
