// Run control: arming, the countdown, the move / release / clock tests, the run
// states, and the failure effect.
#include "fakes.h"

#include <gtest/gtest.h>

namespace {

enum class Outcome { None, Clear, Failure };

struct RunProbe {
    GameFixture& f;
    long drawsBefore;
    std::size_t messagesBefore;
    explicit RunProbe(GameFixture& fx) : f(fx), drawsBefore(fx.random.draws), messagesBefore(fx.host.messages.size()) {}
    Outcome outcome() const
    {
        const long draws = f.random.draws - drawsBefore;
        if (f.host.messages.size() > messagesBefore
            && f.host.messages[messagesBefore].text.startsWith(QStringLiteral("ステージクリア！")))
            return Outcome::Clear;
        return draws > 0 ? Outcome::Failure : Outcome::None;
    }
};

bool isRunning(const Form1& f) { return f.running != 0; }
bool isCounting(const Form1& f) { return f.countingDown != 0; }

} // namespace

TEST(RunControl, PressOffTheStartOrBeforeAnyLoadDoesNothing)
{
    GameFixture f(Start::Yes);
    // The title picture holds no white pixel, and startColor is white.
    for (int x = 0; x < 600; x += 7)
        for (int y = 0; y < 360; y += 7)
            f.form->mouseDown(MouseButton::Left, x, y);
    EXPECT_FALSE(isRunning(*f.form));
    f.loadCourse(TestCourse{});
    f.form->mouseDown(MouseButton::Left, TestCourse::PathX, TestCourse::MidY);
    f.form->mouseDown(MouseButton::Left, TestCourse::WallX, TestCourse::WallY);
    EXPECT_FALSE(isRunning(*f.form));
    EXPECT_TRUE(f.sound.played.empty());
}

TEST(RunControl, ArmingStartsTheCountdownWithTheRedLamp)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    EXPECT_TRUE(isRunning(*f.form));
    EXPECT_TRUE(isCounting(*f.form));
    EXPECT_EQ(f.form->Label1.text, "0");
    EXPECT_FALSE(f.form->Timer1.enabled);
    EXPECT_TRUE(f.form->Image2.visible);
    EXPECT_EQ(f.form->Image2.lamp, 0);
    EXPECT_EQ(f.sound.played.size(), 1u);
    EXPECT_TRUE(f.form->countdownActive());
    // A second press during the countdown is ignored.
    f.clock.advance(0.5);
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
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
    f.form->chooseCountSpeed(c.index);
    f.loadCourse(TestCourse{});
    const double t0 = f.clock.t;
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    struct Step { double at; int lamp; bool counting; };
    const Step steps[] = {{c.yellow, 1, true}, {c.green, 2, true}, {c.start, 0, false}};
    for (const Step& s : steps) {
        const int lampBefore = f.form->Image2.lamp;
        f.clock.t = t0 + s.at - 0.005;
        f.form->pollCountdown();
        EXPECT_EQ(f.form->Image2.lamp, lampBefore) << "too early at " << s.at;
        f.clock.t = t0 + s.at + 0.005;
        f.form->pollCountdown();
        EXPECT_EQ(f.form->Image2.lamp, s.lamp) << "at " << s.at;
        EXPECT_EQ(isCounting(*f.form), s.counting);
    }
    EXPECT_FALSE(f.form->Image2.visible);
    EXPECT_TRUE(f.form->Timer1.enabled);
    EXPECT_TRUE(f.form->Label2[0].visible && f.form->Label2[1].visible);
    EXPECT_EQ(f.form->tickCount, 0);
    EXPECT_DOUBLE_EQ(f.form->startTime, f.clock.t);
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
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.clock.advance(1.5); // a menu held open past the yellow lamp
    f.form->pollCountdown();
    EXPECT_EQ(f.form->Image2.lamp, 1);
    f.clock.advance(10); // held open past the end
    f.form->pollCountdown();
    EXPECT_FALSE(f.form->countdownActive());
    EXPECT_FALSE(isCounting(*f.form));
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
             f.form->surface.fillBox(60, 160, 69, 200, TestCourse{}.goal);
             f.form->mouseMove(64, TestCourse::MidY);
         },
         false, false, Outcome::Clear},
        {"counting: release on goal", false,
         [](GameFixture& f) {
             f.form->surface.fillBox(60, 160, 69, 200, TestCourse{}.goal);
             f.form->mouseUp(MouseButton::Left, 64, TestCourse::MidY);
         },
         false, false, Outcome::Clear},
        {"counting: move across the path onto goal", false,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::GoalX, TestCourse::MidY); }, false, true,
         Outcome::Failure},
        {"counting: move onto path", false,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::PathX, TestCourse::MidY); }, false, true, Outcome::Failure},
        {"counting: move onto wall", false,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::WallX, TestCourse::WallY); }, false, true,
         Outcome::Failure},
        {"counting: release off goal", false,
         [](GameFixture& f) { f.form->mouseUp(MouseButton::Left, TestCourse::StartX, TestCourse::MidY); }, false, true,
         Outcome::Failure},
        {"counting: stage load", false,
         [](GameFixture& f) { f.loadCourse(TestCourse{}); }, false, true, Outcome::None},
        {"running: move along the path", true,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::PathX, TestCourse::MidY); }, true, false, Outcome::None},
        {"running: move onto goal", true,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::GoalX, TestCourse::MidY); }, false, false, Outcome::Clear},
        {"running: release on goal", true,
         [](GameFixture& f) { f.form->mouseUp(MouseButton::Middle, TestCourse::GoalX, TestCourse::MidY); }, false,
         false, Outcome::Clear},
        {"running: move onto wall", true,
         [](GameFixture& f) { f.form->mouseMove(TestCourse::WallX, TestCourse::WallY); }, false, false,
         Outcome::Failure},
        {"running: move out of the window", true,
         [](GameFixture& f) { f.form->mouseMove(-40, TestCourse::MidY); }, false, false, Outcome::Failure},
        {"running: release off goal", true,
         [](GameFixture& f) { f.form->mouseUp(MouseButton::Left, TestCourse::PathX, TestCourse::MidY); }, false, false,
         Outcome::Failure},
        {"running: time-out", true,
         [](GameFixture& f) { f.clock.advance(30.25); f.form->timer1Tick(); }, false, false, Outcome::Failure},
        {"running: wall under the still pointer", true,
         [](GameFixture& f) {
             f.form->surface.fillBox(0, 150, 100, 210, rgb(1, 2, 3));
             f.form->timer1Tick();
         },
         false, false, Outcome::Failure},
        {"running: stage load", true,
         [](GameFixture& f) { f.loadCourse(TestCourse{}); }, false, false, Outcome::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GameFixture f(Start::Yes);
        f.loadCourse(course);
        f.form->mouseMove(TestCourse::StartX, TestCourse::MidY);
        f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        if (row.fromRunning) {
            f.clock.advance(3.01);
            f.form->pollCountdown();
            ASSERT_TRUE(isRunning(*f.form) && !isCounting(*f.form));
        }
        RunProbe probe(f);
        row.event(f);
        EXPECT_EQ(isRunning(*f.form), row.running);
        EXPECT_EQ(isCounting(*f.form), row.counting);
        EXPECT_EQ(probe.outcome(), row.outcome);
        if (row.outcome == Outcome::Failure) {
            EXPECT_FALSE(f.form->Timer1.enabled);
            EXPECT_TRUE(f.form->Label1.text.isEmpty());
            EXPECT_FALSE(f.form->Label2[0].visible);
        }
        if (!row.fromRunning) {
            // The countdown still plays to its end; "Go!" only for a live run.
            f.clock.advance(3.01);
            f.form->pollCountdown();
            EXPECT_FALSE(isCounting(*f.form));
            EXPECT_EQ(f.form->Label2[0].visible, row.running);
        }
    }
}

TEST(RunControl, AReleaseOffTheGoalFailsFromTheLastRecordedMove)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    f.form->mouseMove(250, 185);
    // The burst's lines all start at the failure point, so that pixel shows a
    // palette colour in the first frame of the burst.
    Colour atMove = NoColour, atRelease = NoColour;
    f.host.onPresent = [&] {
        if (atMove == NoColour) {
            atMove = f.form->surface.colourAt(250, 185);
            atRelease = f.form->surface.colourAt(100, 170);
        }
    };
    f.form->mouseUp(MouseButton::Left, 100, 170);
    EXPECT_NE(atMove, TestCourse{}.path);
    EXPECT_EQ(atRelease, TestCourse{}.path);
}

TEST(RunControl, RightButtonOnlyInTheHiddenModeAndItsReleaseIsIgnored)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.form->mouseDown(MouseButton::Right, TestCourse::StartX, TestCourse::MidY);
    EXPECT_FALSE(isRunning(*f.form));

    f.form->rightButtonEnabled = True16;
    f.armAndGo(MouseButton::Right);
    EXPECT_TRUE(isRunning(*f.form));
    EXPECT_TRUE(f.form->rightButtonRun);
    f.form->mouseUp(MouseButton::Right, TestCourse::WallX, TestCourse::WallY);
    EXPECT_TRUE(isRunning(*f.form));

    // A middle-button run keeps the previous rightButtonRun.
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Middle);
    EXPECT_TRUE(isRunning(*f.form));
    EXPECT_TRUE(f.form->rightButtonRun);
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Left);
    EXPECT_FALSE(f.form->rightButtonRun);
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
        f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        if (c.afterGo) {
            f.clock.advance(3.01);
            f.form->pollCountdown();
        }
        RunProbe probe(f);
        f.form->mouseMove(TestCourse::PathX, TestCourse::MidY);
        EXPECT_EQ(probe.outcome(), c.expected);
    }
}

TEST(RunControl, TimeOutAtTheFirstTickAtOrAfterLimitPlusAFifth)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{}); // 30 s
    f.armAndGo();
    const double start = f.form->startTime;
    f.clock.t = start + 30.1;
    f.form->timer1Tick();
    EXPECT_TRUE(isRunning(*f.form));
    EXPECT_EQ(f.form->Label1.text, "30");
    f.clock.t = start + 30.199;
    f.form->timer1Tick();
    EXPECT_TRUE(isRunning(*f.form));
    f.clock.t = start + 30.2;
    f.form->timer1Tick();
    EXPECT_FALSE(isRunning(*f.form));
    EXPECT_TRUE(f.form->Label1.text.isEmpty());
}

TEST(RunControl, GoIsHiddenOnThe21stTickAndTickCountWraps)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.armAndGo();
    for (int i = 1; i <= 20; ++i)
        f.form->timer1Tick();
    EXPECT_TRUE(f.form->Label2[0].visible);
    f.form->timer1Tick();
    EXPECT_FALSE(f.form->Label2[0].visible);
    EXPECT_FALSE(f.form->Label2[1].visible);

    f.form->tickCount = 29999;
    f.form->timer1Tick();
    EXPECT_EQ(f.form->tickCount, 30000);
    f.form->timer1Tick();
    EXPECT_EQ(f.form->tickCount, 1000);
}

TEST(RunControl, AHazardOverAStillPointerDoesNoHarmDuringTheCountdown)
{
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    f.form->mouseMove(TestCourse::StartX, TestCourse::MidY);
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    f.form->surface.fillBox(0, 150, 100, 210, Black); // drawn over the pointer
    EXPECT_FALSE(f.form->Timer1.enabled);             // no clock tick tests it
    f.form->pollCountdown();
    EXPECT_TRUE(isRunning(*f.form));
    f.form->surface.clear();
    f.clock.advance(3.01);
    f.form->pollCountdown();
    f.form->surface.fillBox(0, 150, 100, 210, Black);
    f.form->timer1Tick();
    EXPECT_FALSE(isRunning(*f.form));
}

TEST(FailureEffect, DrawsItsCirclesPresentsFramesAndClearsTheWindow)
{
    for (std::int16_t index : {std::int16_t(0), std::int16_t(3)}) {
        GameFixture f(Start::Yes);
        f.form->chooseCircleCount(index);
        const int count = index == 0 ? 200 : 1000;
        f.loadCourse(TestCourse{});
        const QImage before = f.form->surface.image().copy();
        f.host.presents = 0;
        const long draws = f.random.draws;
        f.form->Failuer(-300, 900); // a point outside the client area
        EXPECT_EQ(f.random.draws - draws, 4L * count);
        EXPECT_GE(f.host.presents, count / 10);
        EXPECT_EQ(f.form->surface.image(), before);
        ASSERT_EQ(f.sound.played.size(), 1u);
        EXPECT_FALSE(f.form->Timer1.enabled);
    }
}

TEST(FailureEffect, TheBeepChoiceGivesOneBeepInsteadOfTheSound)
{
    GameFixture f(Start::Yes);
    f.form->chooseSound(0);
    f.loadCourse(TestCourse{});
    f.form->Failuer(10, 10);
    EXPECT_EQ(f.sound.beeps, 1);
    EXPECT_TRUE(f.sound.played.empty());
}

TEST(RunControl, TheCourseHeaderPixelsCountAsWall)
{
    // Limit step 6 paints (0,0) start, (1,0) goal, (2,0) path: one pixel apart.
    GameFixture f(Start::Yes);
    f.loadCourse(TestCourse{});
    ASSERT_EQ(f.form->surface.colourAt(0, 0), TestCourse{}.start);
    ASSERT_EQ(f.form->surface.colourAt(1, 0), TestCourse{}.goal);
    f.form->mouseDown(MouseButton::Left, 0, 0);
    f.form->mouseDown(MouseButton::Left, 0, 359);
    EXPECT_FALSE(f.form->running);
    // A run that reaches a header pixel touches a wall there.
    f.armAndGo();
    RunProbe probe(f);
    f.form->mouseMove(1, 0);
    EXPECT_EQ(probe.outcome(), Outcome::Failure);
}

// The game's sounds by number, as players hear them: 33 at start-up, 31 at each
// of the three lamps, 32 when the clock starts, 33 at a failure, and 33 now and
// then during the clear burst.
TEST(Sounds, EachMomentPlaysItsOwnSound)
{
    GameFixture f;
    f.form->load();
    EXPECT_EQ(f.sound.numbers(), std::vector<int>{33}) << "start-up";

    f.loadCourse(TestCourse{});
    const struct { double wait; std::vector<int> heard; const char* moment; } countdown[] = {
        {0.0, {33, 31}, "red lamp"},
        {1.01, {33, 31, 31}, "yellow lamp"},
        {1.0, {33, 31, 31, 31}, "green lamp"},
        {1.0, {33, 31, 31, 31, 32}, "clock starts"},
    };
    f.form->mouseMove(TestCourse::StartX, TestCourse::MidY);
    f.form->mouseDown(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    for (const auto& step : countdown) {
        f.clock.advance(step.wait);
        f.form->pollCountdown();
        EXPECT_EQ(f.sound.numbers(), step.heard) << step.moment;
    }
    f.form->mouseMove(TestCourse::WallX, TestCourse::WallY);
    EXPECT_EQ(f.sound.numbers(), (std::vector<int>{33, 31, 31, 31, 32, 33})) << "failure";

    // The clear burst: the fifth number drawn for a circle decides its sound.
    f.form->chooseCircleCount(0);
    f.armAndGo();
    f.sound.played.clear();
    f.random.script = {0.5, 0.5, 0.5, 0.5, 0.0};
    f.random.fallback = 0.5;
    f.form->mouseMove(TestCourse::GoalX, TestCourse::MidY);
    EXPECT_EQ(f.sound.numbers(), std::vector<int>{33}) << "clear burst";
}
