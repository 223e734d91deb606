// The moving hazards: what each routine draws tick by tick, and which state it
// keeps. Courses are plain pictures made here; the hazards draw over them.
#include "cannon_flight.h"
#include "fakes.h"
#include "hazard_cycles.h"
#include "hazard_reach.h"
#include "hazards.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace {

// Checks the hazard routines by painting over a plain one-colour course and reading pixels and
// HazardState fields back after each tick. HazardGame wraps the GameFixture with a 480 by 360
// picture in Course, the side panel in Panel and Path as the path colour. A test either ticks one
// routine directly with `in` (the full tick, or fixedTick without pointer or random input) or runs
// the game's hazard clock, which picks a routine by stage name. The scanners firstRow,
// firstColumn, boxIs and runs turn the surface into positions and sizes. ScriptedGame scripts the
// fixture's random source, and the reach tests hold what is painted and reached against the
// hazardreach declarations.
constexpr Colour Path = rgb(0, 200, 0);       // the course's path colour
// Every course pixel that is not path; after a tick, a pixel still in Course was either left alone
// or set back, which is how the tests tell a trail from a clean redraw.
constexpr Colour Course = rgb(90, 90, 160);   // every other course pixel
// Differs from every course colour, so a check at x 480 or beyond shows whether a routine painted
// past the course onto the panel.
constexpr Colour Panel = rgb(212, 208, 200);  // the side panel's background

// Stage names handed to loadCourse; the dispatch tests pair each with the one counter its routine
// advances, and near variants of them must select nothing.
const QString OldStage4 = QStringLiteral("旧ステージ4");
const QString OldFinal = QStringLiteral("旧ファイナルステージ");
const QString Stage3 = QStringLiteral("ステージ3");
const QString Stage4 = QStringLiteral("ステージ4");
const QString Stage5 = QStringLiteral("ステージ5");
const QString Final = QStringLiteral("ファイナルステージ");

// Made fresh for each fixture and each reload; its size gives the columns 0 to 479 and rows 0 to
// 359 the tests address, with the panel starting at x 480.
QImage coursePicture()
{
    QImage picture(480, 360, QImage::Format_RGB32);
    picture.fill(toQRgb(Course));
    return picture;
}

QByteArray waveResource(Sound sound)
{
    // An empty array when the resource cannot be opened; the tests compare these bytes with what
    // the sound fake recorded as played.
    QFile f(soundResource(sound));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A fresh game with a plain course, the path colour set and the side panel in
// its own colour; the hazards' routines run on its surface with the pointer,
// run and path colour of `in`.
struct HazardGame : GameFixture {
    // Pointer position, running flag and path colour handed to direct routine ticks; tests change
    // its fields between ticks to steer the routine.
    HazardInputs in;
    HazardGame()
    {
        game->surface().setPicture(coursePicture());
        game->surface().setBackground(Panel);
        // The run's legend gets Path as well, so game ticks that go through the run and direct
        // ticks through `in` agree on the path colour.
        RunLegend legend = game->parts().run.legend();
        legend.path = Path;
        game->parts().run.setLegend(legend);
        in.path = Path;
        // Drops the dirty region the setup left behind, so dirty() afterwards holds only what the
        // hazards draw.
        game->surface().takeDirty();
    }
    Colour at(int x, int y) const { return game->surface().colourAt(x, y); }
    HazardState& state() { return game->parts().hazards.state(); }
    // tick runs the whole routine; fixedTick runs the variant without pointer or random input,
    // which the FixedTicks test compares against it.
    void tick(HazardRoutine routine) { game->parts().hazards.tick(routine, in); }
    void fixedTick(HazardRoutine routine) { game->parts().hazards.fixedTick(routine, in); }
    // The game's own hazard clock tick, with the pointer where `in` has it.
    void gameTick()
    {
        // The game's own tick takes the pointer from the run, not from `in`, so it is copied there
        // first.
        game->parts().run.setPointer(in.pointerX, in.pointerY);
        game->tick(GameClock::Hazards);
    }
};

// The same with random numbers under the test's control: the script, then 0.5.
struct ScriptedGame : HazardGame {
    ScriptedGame() { random.fallback = 0.5; }
};

// First y from y0 to y1 (either direction) in column x with colour c; -1 if none.
int firstRow(const Surface& s, int x, int y0, int y1, Colour c)
{
    // The direction follows the arguments, so firstRow(s, x, 359, 0, c) scans bottom-up and finds
    // the lowest row of c; both ends are tested, and y0 == y1 checks a single pixel.
    const int step = y0 <= y1 ? 1 : -1;
    for (int y = y0;; y += step) {
        if (s.colourAt(x, y) == c)
            return y;
        if (y == y1)
            return -1;
    }
}

int firstColumn(const Surface& s, int y, int x0, int x1, Colour c)
{
    // Left to right only, both ends included; a test that needs the right edge of something reads
    // it from the box it knows.
    for (int x = x0; x <= x1; ++x)
        if (s.colourAt(x, y) == c)
            return x;
    return -1;
}

// Every pixel of the box (both corners included) has colour c.
bool boxIs(const Surface& s, int x1, int y1, int x2, int y2, Colour c)
{
    // Inclusive on every side, so (100, 68)-(480, 68) checks 381 pixels; a box with x2 < x1 or y2
    // < y1 checks nothing and yields true.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x)
            if (s.colourAt(x, y) != c)
                return false;
    return true;
}

// Runs of colour c in row y between x0 and x1: {start, length}.
std::vector<std::pair<int, int>> runs(const Surface& s, int y, int x0, int x1, Colour c)
{
    std::vector<std::pair<int, int>> out;
    for (int x = x0; x <= x1; ++x) {
        if (s.colourAt(x, y) != c)
            continue;
        // Grows the run to its last pixel of c but never past x1, so a run that crosses x1 is cut
        // there and its length is only the part inside.
        int end = x;
        while (end + 1 <= x1 && s.colourAt(end + 1, y) == c)
            ++end;
        out.push_back({x, end - x + 1});
        // Jumps to the run's end so the loop's ++x lands on a pixel known not to be c. Example:
        // blue at 132..136 and 162..166 gives {132, 5} and {162, 5}.
        x = end;
    }
    return out;
}

// Pointers to the six per-routine tick counters, so a test can check them all in one loop through
// state().*counter.
std::int32_t HazardState::*const Counters[] = {
    &HazardState::shutterTick, &HazardState::blockTick,   &HazardState::waveTick,
    &HazardState::combTick,    &HazardState::trackerTick, &HazardState::cannonTick,
};

} // namespace

// ---- dispatch ---------------------------------------------------------------

TEST(HazardDispatch, NamesWithoutAHazardDrawNothing)
{
    // None of these may select a hazard: a full-width digit, a trailing blank, a suffix after the
    // name or a folder path before it must all fall through, as must the empty name and stages
    // that have no hazard.
    const QString names[] = {
        QString(),
        QStringLiteral("ステージ1"),
        QStringLiteral("旧ステージ1"),
        QStringLiteral("旧ステージ3"),
        QStringLiteral("ステージ５"),          // full-width digit
        QStringLiteral("ステージ5 "),          // trailing blank
        QStringLiteral("ファイナルステージ(&6)"),
        QStringLiteral("C:\\courses\\ステージ5"),
        QStringLiteral("/home/player/courses/ファイナルステージ.bmp"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        HazardGame g;
        // The course's own picture is reloaded under the new name, so only the name differs from
        // case to case.
        g.game->loadCourse(name, g.game->surface().picture());
        // Clears what the load marked, so the dirty check after the ticks sees only hazard
        // drawing.
        g.game->surface().takeDirty();
        g.in.pointerX = 300;
        g.in.pointerY = 200;
        const QImage before = g.game->surface().image();
        // Five hazard-clock ticks with the pointer mid-course; after them nothing may have been
        // marked, drawn, counted or played.
        for (int i = 0; i < 5; ++i)
            g.gameTick();
        EXPECT_TRUE(g.game->surface().dirty().isEmpty());
        EXPECT_EQ(g.game->surface().image(), before);
        for (auto counter : Counters)
            EXPECT_EQ(g.state().*counter, 0);
        EXPECT_TRUE(g.sound.played.empty());
    }
}

// Two game ticks must bring exactly the named stage's counter to 2, leave the other five at 0 and
// mark something as drawn.
TEST(HazardDispatch, EachHazardStageRunsItsOwnRoutineOnly)
{
    const struct {
        QString name;
        std::int32_t HazardState::*counter;
    } cases[] = {
        {OldStage4, &HazardState::blockTick}, {OldFinal, &HazardState::trackerTick},
        {Stage3, &HazardState::shutterTick},  {Stage4, &HazardState::waveTick},
        {Stage5, &HazardState::combTick},     {Final, &HazardState::cannonTick},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        HazardGame g;
        g.game->loadCourse(c.name, g.game->surface().picture());
        g.gameTick();
        g.gameTick();
        EXPECT_FALSE(g.game->surface().dirty().isEmpty());
        for (auto counter : Counters)
            EXPECT_EQ(g.state().*counter, counter == c.counter ? 2 : 0);
    }
}

// Game g leaves its stage after 7 ticks, spends 30 ticks on a stage without hazards and comes
// back, while straight never leaves. If a stage change reset the state, or the counters ran on
// while away, the values compared after 5 more ticks would differ from straight's 12 ticks.
TEST(HazardDispatch, LeavingAStageAndComingBackContinuesWhereItStopped)
{
    for (const QString& name : {OldStage4, OldFinal, Stage3, Stage4, Stage5, Final}) {
        SCOPED_TRACE(name.toStdString());
        HazardGame g;
        HazardGame straight; // the same stage, never left
        g.game->loadCourse(name, g.game->surface().picture());
        straight.game->loadCourse(name, straight.game->surface().picture());
        for (HazardGame* game : {&g, &straight}) {
            game->in.pointerX = 300;
            game->in.pointerY = 100;
        }
        for (int i = 0; i < 7; ++i) {
            g.gameTick();
            straight.gameTick();
        }
        // Away to a stage without hazards (and a fresh picture, as a load gives).
        g.game->loadCourse(QStringLiteral("ステージ1"), g.game->surface().picture());
        for (int i = 0; i < 30; ++i)
            g.gameTick();
        // Both games get a fresh picture before the reload, so they go on drawing over the same
        // background.
        g.game->surface().setPicture(coursePicture());
        straight.game->surface().setPicture(coursePicture());
        g.game->loadCourse(name, g.game->surface().picture());
        for (int i = 0; i < 5; ++i) {
            g.gameTick();
            straight.gameTick();
        }
        for (auto counter : Counters)
            EXPECT_EQ(g.state().*counter, straight.state().*counter);
        EXPECT_EQ(g.state().trackerX, straight.state().trackerX);
        EXPECT_EQ(g.state().bouncerX, straight.state().bouncerX);
        EXPECT_EQ(g.state().cannonPhase, straight.state().cannonPhase);
        EXPECT_EQ(g.state().shotX[0], straight.state().shotX[0]);
    }
}

// ---- stage 3 shutter ----------------------------------------------------------

TEST(Shutter, BandTopRunsDownAndUpOverACycle)
{
    // Pointer x 300 is at or right of 70, where the shutter paints only its two strips instead of
    // the whole area.
    HazardGame g;
    g.in.pointerX = 300; // right of the shutter: only the strips are painted
    // 4, 8, ..., 296 on the way down, then 292, ..., 4, 0 on the way up, twice.
    std::vector<int> expected;
    // The band top moves 4 pixels a tick: 74 steps down to 296 and 74 back up to 0, 148 ticks in
    // all, matching shutterTick's range 0..147; the list is then doubled so the wrap into a second
    // cycle is checked as well.
    for (int k = 1; k <= 74; ++k)
        expected.push_back(4 * k);
    for (int k = 73; k >= 0; --k)
        expected.push_back(4 * k);
    expected.insert(expected.end(), expected.begin(), expected.end());

    for (std::size_t t = 0; t < expected.size(); ++t) {
        // Mark the shutter area so only what this tick restores shows the course.
        g.game->surface().fillBox(100, 0, 479, 359, Red);
        g.tick(HazardRoutine::Shutter);
        // The red fill covered x 100 to 479, so the first Course pixel down column 250 is the top
        // of the band this tick put back.
        const int top = firstRow(g.game->surface(), 250, 0, 359, Course);
        ASSERT_EQ(top, expected[t]) << "tick " << t;
        // Scanning up from the bottom finds the band's last row; top + 63 means the band is 64
        // rows high on every tick.
        EXPECT_EQ(firstRow(g.game->surface(), 250, 359, 0, Course), top + 63);
        EXPECT_GE(g.state().shutterTick, 0);
        EXPECT_LE(g.state().shutterTick, 147);
    }

    // At the last value of the cycle the next tick wraps the counter to 0 rather than to 148.
    g.state().shutterTick = 147;
    g.tick(HazardRoutine::Shutter);
    EXPECT_EQ(g.state().shutterTick, 0);
}

TEST(Shutter, PointerLeftOfItRepaintsAllElseOnlyTwoStrips)
{
    // 70 is the first x that no longer counts as left of the shutter: 69.9 still repaints the
    // whole area.
    const struct {
        float cursorX;
        bool whole;
    } cases[] = {{0, true}, {69.9f, true}, {70, false}, {400, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursorX);
        HazardGame g;
        g.in.pointerX = c.cursorX;
        g.tick(HazardRoutine::Shutter);
        // A whole repaint blackens everything outside the band from x 100 to 480, one column into
        // the panel; x 99 and x 481 lie outside anything the shutter touches.
        const Colour away = c.whole ? Black : Course; // far from the band and its strips
        EXPECT_EQ(g.at(300, 200), away);
        EXPECT_EQ(g.at(100, 359), away);
        EXPECT_EQ(g.at(479, 120), away);
        EXPECT_EQ(g.at(480, 200), c.whole ? Black : Panel); // one column into the panel
        EXPECT_EQ(g.at(481, 200), Panel);
        EXPECT_EQ(g.at(99, 200), Course);
        // Either way the strip under the band is black and the band shows the course.
        EXPECT_TRUE(boxIs(g.game->surface(), 100, 68, 480, 68, Black));
        // On the first tick the band is at rows 4..67, so the black strip checked above is row 68
        // and the band's own rows show the course.
        EXPECT_TRUE(boxIs(g.game->surface(), 100, 4, 479, 67, Course));
    }
}

TEST(Shutter, OneCycleWithThePointerRightBlackensAllButTheBand)
{
    HazardGame g;
    g.in.pointerX = 200;
    // 148 ticks are one full cycle; by then the strips have passed every row from 68 down, leaving
    // it all black.
    for (int i = 0; i < 148; ++i)
        g.tick(HazardRoutine::Shutter);
    // Back at the top moving down: the old and new bands together, rows 0 to 67.
    EXPECT_TRUE(boxIs(g.game->surface(), 100, 0, 479, 67, Course));
    EXPECT_TRUE(boxIs(g.game->surface(), 100, 68, 480, 359, Black));
    EXPECT_TRUE(boxIs(g.game->surface(), 0, 0, 99, 359, Course));
}

// ---- old stage 4 sliding blocks ------------------------------------------------

TEST(SlidingBlocks, LowerBlockSlidesAndThePlugStaysBlue)
{
    HazardGame g;
    // From a fresh counter: 44 to 188, back 172 to 36 (180 skipped), 36 again, 44.
    std::vector<int> expected;
    // Nineteen steps of 8 out to 188, eighteen back to 36, then 36 once more and 44: 39 ticks in
    // all.
    for (int x = 44; x <= 188; x += 8)
        expected.push_back(x);
    for (int x = 172; x >= 36; x -= 8)
        expected.push_back(x);
    expected.push_back(36);
    expected.push_back(44);

    std::vector<int> seen;
    for (std::size_t t = 0; t < expected.size(); ++t) {
        g.tick(HazardRoutine::SlidingBlocks);
        // Row 235 crosses the block; the first Blue column from x 32 is its left edge.
        const int left = firstColumn(g.game->surface(), 235, 32, 216, Blue);
        seen.push_back(left);
        // The block is 25 x 15 in a path-coloured corridor.
        EXPECT_TRUE(boxIs(g.game->surface(), left, 228, left + 24, 242, Blue));
        // Right of the block the corridor shows Path up to x 216 and Course beyond it, so the
        // block's place from the tick before, 8 pixels away, was set back to path.
        EXPECT_EQ(g.at(left + 25, 235), left + 25 <= 216 ? Path : Course);
        // The upper plug never moves: box 224..240 by 28..44 is blue on every tick.
        EXPECT_TRUE(boxIs(g.game->surface(), 224, 28, 240, 44, Blue)) << "plug, tick " << t;
    }
    EXPECT_EQ(seen, expected);
}

TEST(SlidingBlocks, CounterGoesBackToZeroPastTwoBillion)
{
    HazardGame g;
    // Past 2,000,000,000 the next tick sets the counter to 0, and the block is drawn at 36, its
    // place at the turn.
    g.state().blockTick = 2000000000;
    g.tick(HazardRoutine::SlidingBlocks);
    EXPECT_EQ(g.state().blockTick, 0);
    EXPECT_EQ(firstColumn(g.game->surface(), 235, 32, 216, Blue), 36);
}

// ---- stage 4 piston wave and lifts ---------------------------------------------

TEST(PistonWave, AfterOneCycleColumnsAreRedAboveAndYellowBelowTheirCell)
{
    HazardGame g;
    // 28 warm-up ticks so every column has been drawn once before the checks; the next 28 ticks
    // are checked.
    for (int i = 0; i < 28; ++i)
        g.tick(HazardRoutine::PistonWave);
    std::set<int> gaps;
    for (int t = 0; t < 28; ++t) {
        g.tick(HazardRoutine::PistonWave);
        int previous = -1;
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(testing::Message() << "tick " << t << " column " << i);
            // Ten columns of 14 pixels from x 140, so the wave spans x 140..279 and the columns at
            // 139 and 280 must stay Course.
            const int x1 = 140 + 14 * i, x2 = x1 + 13;
            // The 15-row Path cell is found from its top in the column's middle; red fills above
            // it from row 125 and yellow below it down to row 187.
            const int top = firstRow(g.game->surface(), x1 + 6, 120, 190, Path);
            ASSERT_GE(top, 128);
            EXPECT_TRUE(boxIs(g.game->surface(), x1, 125, x2, top - 1, Red));
            EXPECT_TRUE(boxIs(g.game->surface(), x1, top, x2, top + 14, Path));
            EXPECT_TRUE(boxIs(g.game->surface(), x1, top + 15, x2, 187, Yellow));
            EXPECT_EQ(g.at(x1, 124), Course);
            EXPECT_EQ(g.at(x1, 188), Course);
            if (previous >= 0) {
                gaps.insert(std::abs(top - previous));
            }
            previous = top;
        }
    }
    // Neighbouring columns' cells differ by 0 or 6 rows, and both must occur over the cycle, so
    // the wave moves in 6-row steps and never jumps.
    EXPECT_EQ(gaps, (std::set<int>{0, 6}));
    EXPECT_EQ(g.at(139, 150), Course);
    EXPECT_EQ(g.at(280, 150), Course);
}

TEST(PistonWave, LiftBlocksAreMirrorImages)
{
    // The left lift is a yellow block 32 wide (x 28..59) and 33 high with a 6-row Path strip above
    // it; the right one is a red block at x 60..91.
    HazardGame g;
    std::set<int> leftTops;
    for (int t = 0; t < 22; ++t) {
        g.tick(HazardRoutine::PistonWave);
        const int left = firstRow(g.game->surface(), 40, 200, 359, Yellow);
        const int right = firstRow(g.game->surface(), 75, 200, 359, Red);
        // Both tops sit on 208 + 6k, and the left's k plus the right's k is 11: with the left at
        // 208 the right is at 274, and the two never meet.
        ASSERT_EQ((left - 208) % 6, 0);
        ASSERT_EQ((right - 208) % 6, 0);
        EXPECT_EQ((left - 208) / 6 + (right - 208) / 6, 11) << "tick " << t;
        EXPECT_NE(left, right);
        EXPECT_TRUE(boxIs(g.game->surface(), 28, left, 59, left + 32, Yellow));
        EXPECT_TRUE(boxIs(g.game->surface(), 28, left - 6, 59, left - 1, Path));
        EXPECT_TRUE(boxIs(g.game->surface(), 60, right, 91, right + 32, Red));
        leftTops.insert(left);
    }
    // Within 22 ticks the left top covers its whole range, 208 to 274.
    EXPECT_EQ(*leftTops.begin(), 208);
    EXPECT_EQ(*leftTops.rbegin(), 208 + 66);
}

// Counters that are never reset go back to 0 at a multiple of their cycle; the
// drawing continues as if they had counted on.
TEST(NeverResetCounters, PassTheLargestValueWithoutAJump)
{
    // The cycles are 308 ticks for the wave and 26 for the comb.
    const struct {
        QString stage;
        std::int32_t HazardState::*counter;
        int cycle;
    } cases[] = {{Stage4, &HazardState::waveTick, 308}, {Stage5, &HazardState::combTick, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage.toStdString());
        HazardGame nearMax, small;
        // 300 below the 32-bit maximum, so the 700 ticks cross the point where the counter would
        // overflow; small starts at the same place in the cycle, e.g. start % 308 for the wave.
        const std::int32_t start = std::numeric_limits<std::int32_t>::max() - 300;
        nearMax.state().*c.counter = start;
        small.state().*c.counter = start % c.cycle;
        for (HazardGame* g : {&nearMax, &small})
            g->game->loadCourse(c.stage, g->game->surface().picture());
        for (int t = 0; t < 700; ++t) {
            nearMax.gameTick();
            small.gameTick();
            ASSERT_GE(nearMax.state().*c.counter, 0);
            // After the wrap the counters differ but agree modulo the cycle, and every tick's
            // picture is the same in both games, so the drawing never jumps.
            ASSERT_EQ(nearMax.state().*c.counter % c.cycle, small.state().*c.counter % c.cycle);
            ASSERT_EQ(nearMax.game->surface().image(), small.game->surface().image()) << "tick " << t;
        }
        // Ending below the start shows the counter did wrap rather than stop at the maximum.
        EXPECT_LT(nearMax.state().*c.counter, start);
    }
}

// ---- stage 5 comb and roaming squares ------------------------------------------

TEST(RoamingSquares, FirstTickFromAFreshState)
{
    // The factor the expected steps multiply a heading in degrees by before taking sine and
    // cosine.
    constexpr double Rad = 0.017453292222222222;
    // The first random number gives square 0 its heading 1..88.
    for (int heading : {1, 14, 15, 45, 75, 76, 88}) {
        SCOPED_TRACE(heading);
        ScriptedGame g;
        g.clock.tod = 4321.25;
        // A script value in the middle of the heading's 1/88 slice, so rounding in the draw cannot
        // move it to a neighbouring heading.
        g.random.script = {(heading - 0.5) / 88};
        g.tick(HazardRoutine::CombAndRoamers);
        ASSERT_FALSE(g.random.seeds.empty());
        EXPECT_EQ(g.random.seeds.front(), 0x45870A00u); // 4321.25 s as a 32-bit float's bits

        // Squares 1 and 2 keep heading 0, bounce off the left edge and stay put.
        for (int i : {1, 2}) {
            EXPECT_EQ(g.state().roamerX[i], 0);
            EXPECT_EQ(g.state().roamerY[i], 0);
        }
        EXPECT_TRUE(boxIs(g.game->surface(), 0, 0, 32, 32, Black));

        // From (0, 0), headings below 15 give no x step and headings outside 15..75 give no y
        // step; otherwise each step is 8 times the sine or cosine, e.g. heading 45 moves to about
        // (5.657, 5.657).
        const float x = heading >= 15 ? float(8 * std::sin(heading * Rad)) : 0.f;
        const float y = heading >= 15 && heading <= 75 ? float(8 * std::cos(heading * Rad)) : 0.f;
        EXPECT_FLOAT_EQ(g.state().roamerX[0], x);
        EXPECT_FLOAT_EQ(g.state().roamerY[0], y);
        // The square is 33 by 33 black pixels from its rounded corner, and the pixels just past
        // its right and bottom edges stay Course.
        const int px = Surface::pix(x), py = Surface::pix(y);
        EXPECT_TRUE(boxIs(g.game->surface(), px, py, px + 32, py + 32, Black));
        EXPECT_EQ(g.at(px + 33, py + 10), Course);
        EXPECT_EQ(g.at(px + 10, py + 33), Course);
    }
}

TEST(RoamingSquares, HeadingEqualToOwnIndexIsRedrawn)
{
    const struct {
        int square;
        float heading;
        bool redrawn;
    } cases[] = {{0, 0, true}, {1, 1, true}, {2, 2, true}, {1, 2, false}, {2, 1, false}, {0, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "square " << c.square << " heading " << c.heading);
        ScriptedGame g;
        // All three squares mid-course at heading 45, so no edge can turn them and any draw comes
        // from the heading check alone.
        for (int i = 0; i < 3; ++i) { // mid-course, heading 45: no edge in reach
            g.state().roamerX[i] = 100 + 100 * i;
            g.state().roamerY[i] = 150;
            g.state().roamerAngle[i] = 45;
        }
        g.state().roamerAngle[c.square] = c.heading;
        g.random.script = {39.5 / 88}; // heading 40
        g.tick(HazardRoutine::CombAndRoamers);
        // A square whose heading equals its own index (0, 1 or 2) is given a new heading, drawing
        // one number, 39.5/88 giving 40; any other heading draws nothing and stays.
        EXPECT_EQ(g.random.draws, c.redrawn ? 1 : 0);
        EXPECT_EQ(g.state().roamerAngle[c.square], c.redrawn ? 40 : c.heading);
    }
}

TEST(RoamingSquares, EdgesTurnTheHeadingAndTheXBounceSteersTheYStep)
{
    constexpr double Rad = 0.017453292222222222;
    // Square 0 heading right into the right edge; the new heading (from 270 + 180r,
    // mod 360) already steers this tick's y step.
    ScriptedGame g;
    // x 440 at heading 90 would step past the square's limit of 446 (the largest roamerX the state
    // test accepts), so x stays and the heading is redrawn.
    g.state().roamerX[0] = 440;
    g.state().roamerY[0] = 100;
    g.state().roamerAngle[0] = 90;
    for (int i : {1, 2}) {
        g.state().roamerX[i] = 200;
        g.state().roamerY[i] = 200;
        g.state().roamerAngle[i] = 45;
    }
    // The new heading already steers this tick's y step, which is 8 times cos 45.
    g.random.script = {0.75}; // 270 + 135 = 405 -> 45
    g.tick(HazardRoutine::CombAndRoamers);
    EXPECT_EQ(g.state().roamerAngle[0], 45);
    EXPECT_EQ(g.state().roamerX[0], 440);
    EXPECT_FLOAT_EQ(g.state().roamerY[0], float(100 + 8 * std::cos(45 * Rad)));

    // Into the bottom edge: heading 180..359, y unchanged.
    g.state().roamerX[0] = 200;
    // y 320 plus about 7.88 would pass 326, so y stays and 0.5 lands mid-way in 180..359, at 270;
    // x has already stepped with the old heading 10.
    g.state().roamerY[0] = 320;
    g.state().roamerAngle[0] = 10;
    g.random.script = {0.5};
    g.tick(HazardRoutine::CombAndRoamers);
    EXPECT_EQ(g.state().roamerAngle[0], 270);
    EXPECT_EQ(g.state().roamerY[0], 320);
    EXPECT_FLOAT_EQ(g.state().roamerX[0], float(200 + 8 * std::sin(10 * Rad)));
}

TEST(RoamingSquares, EachTickRemovesTheSquaresItDrewBefore)
{
    HazardGame g;
    g.game->loadCourse(Stage5, g.game->surface().picture());
    for (int t = 0; t < 200; ++t) {
        // The clock moves 0.05 s a tick, so the random seed taken from the time of day differs
        // each tick.
        g.clock.advance(0.05);
        g.gameTick();
        // Outside the comb box only the three squares are black.
        const QImage& image = g.game->surface().image();
        // Counts black outside the comb box x 132..312, y 268..324; more than three 33 by 33
        // squares would mean a square's old place was left on the surface.
        int black = 0;
        for (int y = 0; y < 360; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < 480; ++x)
                if ((y < 268 || y > 324 || x < 132 || x > 312) && fromQRgb(row[x]) == Black)
                    ++black;
        }
        ASSERT_LE(black, 3 * 33 * 33) << "tick " << t;
        for (int i = 0; i < 3; ++i) {
            // Headings stay whole degrees in 0..359 however many bounces there are.
            EXPECT_GE(g.state().roamerAngle[i], 0);
            EXPECT_LT(g.state().roamerAngle[i], 360);
            EXPECT_EQ(g.state().roamerAngle[i], std::floor(g.state().roamerAngle[i]));
        }
    }
}

TEST(Comb, RowsAreMirrorImagesWithinTheBox)
{
    HazardGame g;
    int lowMin = 1000, lowMax = 0, upMin = 1000, upMax = 0;
    for (int t = 0; t < 26; ++t) {
        g.tick(HazardRoutine::CombAndRoamers);
        // Rows 310 and 280 cross the lower and upper bars; each row must hold six runs of 5
        // pixels, 30 apart.
        const auto lower = runs(g.game->surface(), 310, 120, 330, Blue);
        const auto upper = runs(g.game->surface(), 280, 120, 330, Blue);
        ASSERT_EQ(lower.size(), 6u);
        ASSERT_EQ(upper.size(), 6u);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(lower[i].second, 5);
            EXPECT_EQ(upper[i].second, 5);
            EXPECT_EQ(lower[i].first, lower[0].first + 30 * i);
            EXPECT_EQ(upper[i].first, upper[0].first + 30 * i);
        }
        // b + d = 13: the two rows' offsets from x 132 add up to 26 pixels.
        EXPECT_EQ(lower[0].first + upper[0].first, 2 * 132 + 26) << "tick " << t;
        // For example, the lower row at 132 puts the upper row at 158, so the rows move opposite
        // ways; over the 26-tick cycle both must reach both box edges, 132 and the last bar's
        // right end at 312.
        lowMin = std::min(lowMin, lower[0].first);
        lowMax = std::max(lowMax, lower[5].first + 4);
        upMin = std::min(upMin, upper[0].first);
        upMax = std::max(upMax, upper[5].first + 4);
        // The bars stand 29 rows high, rows 268..296 and 296..324.
        EXPECT_TRUE(boxIs(g.game->surface(), lower[0].first, 296, lower[0].first + 4, 324, Blue));
        // The two rows of bars share row 296.
        EXPECT_TRUE(boxIs(g.game->surface(), upper[0].first, 268, upper[0].first + 4, 296, Blue));
        // Just right of a bar shows Path, while the columns at 131 and 313 and row 325 stay
        // Course: nothing is drawn outside the box.
        EXPECT_EQ(g.at(lower[0].first + 5, 320), Path);
        EXPECT_EQ(g.at(131, 300), Course);
        EXPECT_EQ(g.at(313, 300), Course);
        EXPECT_EQ(g.at(200, 325), Course);
    }
    EXPECT_EQ(lowMin, 132);
    EXPECT_EQ(lowMax, 312);
    EXPECT_EQ(upMin, 132);
    EXPECT_EQ(upMax, 312);
}

// ---- old final stage tracker ---------------------------------------------------

TEST(Tracker, SpeedFollowsRunning)
{
    // Per axis the disc steps 2.5 towards the pointer when not running and 0.5 when running, e.g.
    // from 100 towards 300 it reaches 102.5 or 100.5; an axis level with the pointer stays put.
    const struct {
        bool running;
        float cursorX, cursorY;
        double x, y;
    } cases[] = {
        {false, 300, 300, 102.5, 102.5}, {true, 300, 300, 100.5, 100.5},
        {false, 0, 0, 97.5, 97.5},       {true, 0, 0, 99.5, 99.5},
        {false, 300, 0, 102.5, 97.5},    {true, 100, 50, 100, 99.5},
        // Less than a step ahead, the two tests of an axis undo each other; less
        // than a step behind, it steps past the pointer once and stays there.
        {false, 101.2f, 101.9f, 100, 100}, {true, 100.3f, 100.2f, 100, 100},
        {false, 98.9f, 99.5f, 97.5, 97.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " " << c.cursorX << "," << c.cursorY);
        HazardGame g;
        g.state().trackerX = g.state().trackerY = 100;
        g.in.runArmed = c.running;
        g.in.pointerX = c.cursorX;
        g.in.pointerY = c.cursorY;
        g.tick(HazardRoutine::TrackerDisc);
        EXPECT_EQ(g.state().trackerX, c.x);
        EXPECT_EQ(g.state().trackerY, c.y);
    }
}

TEST(Tracker, StopsAtItsLimits)
{
    // Running, the disc settles exactly on 1 or 479 (359 down); not running, its 2.5 steps leave
    // it within 2 of the limit, depending on where it started.
    const struct {
        bool running;
        double startX, startY;
        float cursor; // on both axes
        double lowX, highX, lowY, highY;
    } cases[] = {
        {true, 470, 350, 700, 479, 479, 359, 359},    {true, 300.5, 180.5, 700, 479, 479, 359, 359},
        {false, 470, 350, 700, 477, 479, 357, 359},   {false, 471, 351, 700, 477, 479, 357, 359},
        {false, 472, 352, 700, 477, 479, 357, 359},   {false, 300.5, 180.5, 700, 477, 479, 357, 359},
        {true, 10, 10, -50, 1, 1, 1, 1},              {true, 200.5, 100.5, -50, 1, 1, 1, 1},
        {false, 10, 10, -50, 1, 3, 1, 3},             {false, 11, 11, -50, 1, 3, 1, 3},
        {false, 12, 12, -50, 1, 3, 1, 3},             {false, 200.5, 100.5, -50, 1, 3, 1, 3},
        // Over the side panel and below the window.
        {true, 400, 300, 617, 479, 479, 359, 359},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.running << " from " << c.startX << "," << c.startY << " to "
                                        << c.cursor);
        HazardGame g;
        g.state().trackerX = c.startX;
        g.state().trackerY = c.startY;
        g.in.runArmed = c.running;
        g.in.pointerX = g.in.pointerY = c.cursor;
        // 420 ticks are more than the 399 half-pixel steps of the longest way.
        for (int t = 0; t < 420; ++t) // the longest way, 199.5 pixels at 0.5
            g.tick(HazardRoutine::TrackerDisc);
        const double x = g.state().trackerX, y = g.state().trackerY;
        g.tick(HazardRoutine::TrackerDisc);
        // One more tick after settling must not move it, so it neither swings about the limit nor
        // creeps on.
        EXPECT_EQ(g.state().trackerX, x); // it has stopped
        EXPECT_EQ(g.state().trackerY, y);
        EXPECT_GE(x, c.lowX);
        EXPECT_LE(x, c.highX);
        EXPECT_GE(y, c.lowY);
        EXPECT_LE(y, c.highY);
    }
}

// A fresh state is at (0, 0): a pointer at -20 gives no step on that axis, a pointer at 50 gives
// 2.5, or 0.5 when running.
TEST(Tracker, FromAFreshStateItMovesOnlyRightAndDown)
{
    const struct {
        float cursorX, cursorY;
        double x, y;
    } cases[] = {{-20, -20, 0, 0}, {50, -20, 2.5, 0}, {-20, 50, 0, 2.5}, {50, 50, 2.5, 2.5}};
    for (bool running : {false, true}) {
        for (const auto& c : cases) {
            HazardGame g;
            g.in.runArmed = running;
            g.in.pointerX = c.cursorX;
            g.in.pointerY = c.cursorY;
            g.tick(HazardRoutine::TrackerDisc);
            // The running step is a fifth of the walking one, so c.x / 5 turns 2.5 into 0.5.
            EXPECT_EQ(g.state().trackerX, running ? c.x / 5 : c.x);
            EXPECT_EQ(g.state().trackerY, running ? c.y / 5 : c.y);
        }
    }
}

TEST(Tracker, DiscIsSolidBlackAndLeavesNoTrail)
{
    HazardGame g;
    g.state().trackerX = 200;
    g.state().trackerY = 260;
    g.in.pointerX = 400;
    g.in.pointerY = 260;
    g.tick(HazardRoutine::TrackerDisc);
    // The surface's solid-fill flag must be off again after the disc is drawn.
    EXPECT_FALSE(g.game->surface().fillSolid());
    // Centre (202.5, 260) shows at pixel 203.
    EXPECT_TRUE(boxIs(g.game->surface(), 203 - 8, 260 - 8, 203 + 8, 260 + 8, Black));
    // Pixels 12 out along each axis are black; 13 out, and the diagonal (10, 10) at about 14.1,
    // are not.
    const int rim[][2] = {{12, 0}, {-12, 0}, {0, 12}, {0, -12}};
    for (const auto& d : rim)
        EXPECT_EQ(g.at(203 + d[0], 260 + d[1]), Black);
    const int beyond[][2] = {{13, 0}, {-13, 0}, {0, 13}, {0, -13}, {10, 10}};
    for (const auto& d : beyond)
        EXPECT_EQ(g.at(203 + d[0], 260 + d[1]), Course);

    // 40 ticks at 2.5 move the disc 100 pixels right, so its old area 180..230 must be all Course
    // again.
    for (int t = 0; t < 40; ++t)
        g.tick(HazardRoutine::TrackerDisc);
    EXPECT_TRUE(boxIs(g.game->surface(), 180, 240, 230, 280, Course));
    EXPECT_EQ(g.at(Surface::pix(g.state().trackerX), 260), Black);
}

TEST(Tracker, PlatformGoesRoundTheLoop)
{
    // The platform's place depends on the counter modulo 104: 14 ticks of 4 pixels along the top
    // from x 40 to 96, 38 ticks down to 184, 14 back and 38 up. So 104 * 5 + 36 draws as 36 does,
    // and the reset from 200,000,000 draws as 103 does.
    const struct {
        std::int32_t before; // trackerTick before the tick
        int left, top;
    } cases[] = {
        {103, 40, 184}, {36, 40, 36}, {37, 40, 32}, {50, 92, 32}, {51, 96, 32},
        {88, 96, 180},  {89, 96, 184}, {102, 44, 184}, {104 * 5 + 36, 40, 36},
        {200000000, 40, 184}, // past 200,000,000 the counter goes back to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        HazardGame g;
        g.state().trackerX = g.state().trackerY = 300;
        g.in.pointerX = g.in.pointerY = 300;
        g.state().trackerTick = c.before;
        g.tick(HazardRoutine::TrackerDisc);
        EXPECT_TRUE(boxIs(g.game->surface(), c.left, c.top, c.left + 32, c.top + 32, Path));
        // The pixel just outside each side is not Path, so the platform is exactly 33 by 33.
        EXPECT_NE(g.at(c.left - 1, c.top), Path);
        EXPECT_NE(g.at(c.left + 33, c.top), Path);
        EXPECT_NE(g.at(c.left, c.top - 1), Path);
        EXPECT_NE(g.at(c.left, c.top + 33), Path);
    }
}

TEST(Tracker, PlatformMovesFourPixelsEveryTickAndTheLoopAreaIsRestored)
{
    HazardGame g;
    g.state().trackerX = g.state().trackerY = 300;
    g.in.pointerX = g.in.pointerY = 300;
    int lastLeft = -1, lastTop = -1;
    for (int t = 0; t < 2 * 104; ++t) {
        g.tick(HazardRoutine::TrackerDisc);
        int left = -1, top = -1;
        // Finds the platform's top-left as the first Path pixel in rows 32..217 of the loop area x
        // 40..129.
        for (int y = 32; y <= 217 && top < 0; ++y) {
            const int x = firstColumn(g.game->surface(), y, 40, 129, Path);
            if (x >= 0) {
                left = x;
                top = y;
            }
        }
        ASSERT_GE(top, 0);
        int count = 0;
        for (int y = 32; y <= 217; ++y)
            for (int x = 40; x <= 129; ++x)
                count += g.at(x, y) == Path;
        // Exactly one 33 by 33 patch of Path in the area means the platform's previous place was
        // set back.
        EXPECT_EQ(count, 33 * 33) << "only the platform in the loop area, tick " << t;
        if (lastLeft >= 0) {
            // Each tick moves 4 pixels along one axis, corners included.
            EXPECT_EQ(std::abs(left - lastLeft) + std::abs(top - lastTop), 4) << "tick " << t;
        }
        lastLeft = left;
        lastTop = top;
    }
}

TEST(Tracker, BouncingSquareSequences)
{
    HazardGame g;
    g.state().trackerX = g.state().trackerY = 300;
    g.in.pointerX = g.in.pointerY = 300;
    // x steps 11 from 328, stops at 392 and turns back, a 12-tick cycle; y steps 13 from 96 to 160
    // and back, a 10-tick cycle; 60 ticks cover every pairing.
    const int xs[] = {328, 339, 350, 361, 372, 383, 392, 381, 370, 359, 348, 337};
    const int ys[] = {96, 109, 122, 135, 148, 160, 147, 134, 121, 108};
    for (int t = 0; t < 60; ++t) {
        g.tick(HazardRoutine::TrackerDisc);
        int x = -1, y = -1;
        for (int row = 96; row <= 192 && y < 0; ++row) {
            x = firstColumn(g.game->surface(), row, 328, 424, Black);
            if (x >= 0)
                y = row;
        }
        ASSERT_EQ(x, xs[t % 12]) << "tick " << t;
        ASSERT_EQ(y, ys[t % 10]) << "tick " << t;
        EXPECT_TRUE(boxIs(g.game->surface(), x, y, x + 32, y + 32, Black));
        int black = 0; // nothing else of the square is left in its box
        for (int row = 96; row <= 192; ++row)
            for (int col = 328; col <= 424; ++col)
                black += g.at(col, row) == Black;
        // Exactly one square's worth of black inside the box 328..424 by 96..192 on every tick.
        EXPECT_EQ(black, 33 * 33);
        EXPECT_EQ(g.at(327, 100), Course);
        EXPECT_EQ(g.at(425, 100), Course);
    }
}

// ---- final stage cannon ------------------------------------------------------

TEST(Cannon, FiresFromTheCornerOppositeThePointer)
{
    // Left of 240 and above 160 fires from the bottom-right corner (448, 328) in phase 1; each
    // other quadrant fires from its opposite corner in phases 2 to 4. x 240 and y 160 count with
    // the right and lower halves, and a pointer over the panel counts as right.
    const struct {
        float x, y;
        float cornerX, cornerY;
        int phase;
    } cases[] = {
        {239, 159, 448, 328, 1},
        {239, 160, 448, 0, 2},
        {240, 160, 0, 0, 3},
        {240, 159, 0, 328, 4},
        {600, 20, 0, 328, 4}, // over the side panel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        HazardGame g;
        g.in.pointerX = c.x;
        g.in.pointerY = c.y;
        g.tick(HazardRoutine::Cannon);
        EXPECT_EQ(g.state().cannonPhase, c.phase);
        EXPECT_EQ(g.state().shotX[0], c.cornerX);
        EXPECT_EQ(g.state().shotY[0], c.cornerY);
        EXPECT_EQ(g.state().aimX, c.x);
        EXPECT_EQ(g.state().aimY, c.y);
        EXPECT_EQ(g.sound.played, std::vector<QByteArray>{waveResource(Sound::Lamp)});
        // Nothing of the shell yet.
        const int cx = int(c.cornerX), cy = int(c.cornerY);
        // From a corner at 448 or 328, 32 more would reach the panel or past the last row, so the
        // checked box is clipped to the course.
        EXPECT_TRUE(boxIs(g.game->surface(), cx, cy, std::min(cx + 32, 479), std::min(cy + 32, 359), Course));

        // The next tick draws it 15 pixels from the corner, straight at the target.
        g.in.pointerX = 10; // the pointer moving on does not change the aim
        g.in.pointerY = 10;
        g.tick(HazardRoutine::Cannon);
        // 15 pixels along the line from the corner to the aim, e.g. from (0, 0) towards (239, 159)
        // or from (448, 328) towards it.
        const double dx = c.x - c.cornerX, dy = c.y - c.cornerY, len = std::hypot(dx, dy);
        EXPECT_NEAR(g.state().shotX[0], c.cornerX + 15 * dx / len, 1e-3);
        EXPECT_NEAR(g.state().shotY[0], c.cornerY + 15 * dy / len, 1e-3);
        const int sx = Surface::pix(g.state().shotX[0]), sy = Surface::pix(g.state().shotY[0]);
        EXPECT_TRUE(boxIs(g.game->surface(), sx, sy, sx + 32, sy + 32, Black));
        // No second lamp sound while the shell flies.
        EXPECT_EQ(g.sound.played.size(), 1u);
    }
}

TEST(Cannon, ShellBurstsIntoFourShardsOnPassingItsTarget)
{
    ScriptedGame g;
    g.in.pointerX = 300;
    g.in.pointerY = 250;
    // Pointer right of and below the middle: fired from (0, 0) in phase 3.
    g.tick(HazardRoutine::Cannon); // fire from (0, 0)
    ASSERT_EQ(g.state().cannonPhase, 3);
    // Shard headings: right, down, left, up.
    g.random.script = {0.0, 0.25, 0.5, 0.75};
    float lastX = 0, lastY = 0;
    int flights = 0;
    // hypot(300, 250) is about 390.5, so 26 steps of 15 (390) fall short and the shell passes its
    // target on flight 27.
    while (g.state().cannonPhase == 3 && flights < 100) {
        // Until the burst the shell has not passed the target on both axes at once.
        EXPECT_TRUE(g.state().shotX[0] <= 300 || g.state().shotY[0] <= 250);
        g.tick(HazardRoutine::Cannon);
        ++flights;
        lastX = g.state().shotX[0];
        lastY = g.state().shotY[0];
    }
    ASSERT_EQ(g.state().cannonPhase, 5);
    EXPECT_EQ(flights, int(std::hypot(300, 250) / 15) + 1);
    EXPECT_GT(lastX, 300);
    EXPECT_GT(lastY, 250);
    // The shell is drawn at its last place in the burst tick, which sounds the burst.
    const int sx = Surface::pix(lastX), sy = Surface::pix(lastY);
    EXPECT_TRUE(boxIs(g.game->surface(), sx, sy, sx + 32, sy + 32, Black));
    // Two sounds in all: the lamp at firing and the burst.
    ASSERT_EQ(g.sound.played.size(), 2u);
    EXPECT_EQ(g.sound.played.back(), waveResource(Sound::Burst));
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(g.state().shardAlive[k], true);
        EXPECT_EQ(g.state().shotX[k], lastX);
        EXPECT_EQ(g.state().shotY[k], lastY);
    }
    // The burst draws one number per shard heading and nothing more.
    EXPECT_EQ(g.random.draws, 4);

    // Next tick: the shell goes, the shards fly 20 pixels in their own colours.
    g.random.script = {0.1, 0.9, 0.49, 0.5};
    // Four more draws give each shard a colour; with 0.1, 0.9, 0.49 and 0.5 the shards come out
    // Yellow, White, Yellow, White.
    g.tick(HazardRoutine::Cannon);
    EXPECT_EQ(g.state().cannonPhase, 6);
    EXPECT_EQ(g.random.draws, 8);
    const Colour colours[] = {Yellow, White, Yellow, White};
    const int dirs[][2] = {{20, 0}, {0, 20}, {-20, 0}, {0, -20}};
    std::vector<QRect> shards;
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const int x = Surface::pix(g.state().shotX[k]), y = Surface::pix(g.state().shotY[k]);
        EXPECT_EQ(x, sx + dirs[k - 1][0]);
        EXPECT_EQ(y, sy + dirs[k - 1][1]);
        shards.push_back(QRect(x, y, 25, 25));
    }
    // Shard by shard, 1 to 4: its old place (the burst point) is restored, then
    // it is drawn at its new one; so a later shard's restore cuts into the earlier
    // shards.
    const QRect burst(sx - 1, sy - 1, 26, 26);
    // Rebuilds the expected pixels in drawing order: for each shard in turn the burst box is set
    // back to Course, then the shard's 25 by 25 square is laid on, and a pixel's last write wins.
    for (int y = sy - 25; y <= sy + 57; ++y) {
        for (int x = sx - 25; x <= sx + 57; ++x) {
            Colour expected = Course;
            for (int k = 0; k < 4; ++k) {
                if (burst.contains(x, y))
                    expected = Course;
                if (shards[k].contains(x, y))
                    expected = colours[k];
            }
            ASSERT_EQ(g.at(x, y), expected) << x << "," << y;
        }
    }

    // Shards fly on until all have left; then the cannon fires at the pointer.
    int ticks = 0;
    // Shards fly on until all have left the course, which takes phase 6 to 0.
    while (g.state().cannonPhase == 6 && ticks < 100) {
        g.tick(HazardRoutine::Cannon);
        ++ticks;
    }
    EXPECT_EQ(g.state().cannonPhase, 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(g.state().shardAlive[k], false);
    g.in.pointerX = 100;
    g.in.pointerY = 300;
    g.tick(HazardRoutine::Cannon);
    // Pointer (100, 300) is left and below, so the next shell fires from (448, 0) in phase 2.
    EXPECT_EQ(g.state().cannonPhase, 2);
    EXPECT_EQ(g.state().aimX, 100);
    EXPECT_EQ(g.sound.played.back(), waveResource(Sound::Lamp));
    // Nothing yellow or white is left of the shards; white is only in the bars.
    const QRect bars[] = {QRect(QPoint(150, 192), QPoint(199, 202)), QRect(QPoint(120, 230), QPoint(170, 240)),
                          QRect(QPoint(150, 270), QPoint(199, 280))};
    // The white bars belong to the lift this routine also draws; any other white or yellow would
    // be a shard's remnant.
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 480; ++x) {
            const Colour c = g.at(x, y);
            const bool inBar = bars[0].contains(x, y) || bars[1].contains(x, y) || bars[2].contains(x, y);
            ASSERT_TRUE(c != Yellow && (c != White || inBar)) << x << "," << y;
        }
    }
}

TEST(Cannon, ShellBeyondTheCourseBurstsWithAllShardsLeavingAtOnce)
{
    ScriptedGame g;
    // Target over the panel, upper right: fired from (0, 328) in phase 4.
    g.in.pointerX = 600; // over the side panel
    g.in.pointerY = 100;
    g.tick(HazardRoutine::Cannon);
    ASSERT_EQ(g.state().cannonPhase, 4);
    int flights = 0;
    while (g.state().cannonPhase == 4 && flights < 100) {
        g.tick(HazardRoutine::Cannon);
        ++flights;
    }
    ASSERT_EQ(g.state().cannonPhase, 5);
    // The shell bursts only once past the course, with x beyond 456.
    EXPECT_GT(g.state().shotX[0], 456);
    const int drawsBefore = g.random.draws;
    // With the burst point off the course every shard leaves at once: the phase goes straight to 0
    // with none alive.
    g.tick(HazardRoutine::Cannon);
    // The colour number is drawn for each shard though none is shown.
    EXPECT_EQ(g.random.draws, drawsBefore + 4);
    EXPECT_EQ(g.state().cannonPhase, 0);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(g.state().shardAlive[k], false);
    // No shell or shard is left on the panel: it shows its background again.
    for (int y = 0; y < 360; ++y)
        for (int x = 480; x < 618; ++x)
            ASSERT_EQ(g.at(x, y), Panel) << x << "," << y;
    // The next tick fires again at the same pointer, the third sound after lamp and burst.
    g.tick(HazardRoutine::Cannon);
    EXPECT_EQ(g.state().cannonPhase, 4);
    EXPECT_EQ(g.sound.played.size(), 3u);
}

TEST(Cannon, RandomSourceIsSeededFromTheClockEveryTick)
{
    // Each tick's random seed is the time of day in seconds as a 32-bit float, its bits taken
    // as they are (worked out apart from the game: Python's struct.pack('<f')).
    const struct { double tod; std::uint32_t seed; } ticks[] = {
        {100.0, 0x42C80000u}, {100.05, 0x42C8199Au}, {86399.95, 0x47A8BFFAu}, {100.0, 0x42C80000u}};
    ScriptedGame g;
    // One seed per tick, taken from the clock at that tick; the same time of day gives the same
    // seed again.
    for (const auto& t : ticks) {
        g.clock.tod = t.tod;
        g.tick(HazardRoutine::Cannon);
        EXPECT_EQ(g.random.seeds.back(), t.seed) << t.tod;
    }
    EXPECT_EQ(g.random.seeds.size(), std::size(ticks));
}

// The seesaw swings over 64 ticks of cannonTick and lies level at 16 and 48 into each swing; e.g.
// 6448 is 100 swings plus 48.
TEST(Seesaw, LevelAtAQuarterAndThreeQuartersOfItsSwing)
{
    const struct {
        std::int32_t tick;
        bool level;
    } cases[] = {{16, true}, {48, true}, {64 + 16, true}, {64 * 100 + 48, true},
                 {0, false}, {15, false}, {32, false}, {50, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        HazardGame g;
        g.state().cannonTick = c.tick;
        // A line width set beforehand must still be in force after the tick.
        g.game->surface().setLineWidth(3);
        g.tick(HazardRoutine::Cannon);
        EXPECT_EQ(g.game->surface().lineWidth(), 3);
        // Top and bottom of the bar in columns 172 and 250 within rows 8..87; level means both
        // columns agree on both.
        const int leftTop = firstRow(g.game->surface(), 172, 8, 87, Path);
        const int rightTop = firstRow(g.game->surface(), 250, 8, 87, Path);
        const int leftBottom = firstRow(g.game->surface(), 172, 87, 8, Path);
        const int rightBottom = firstRow(g.game->surface(), 250, 87, 8, Path);
        ASSERT_GE(leftTop, 0);
        ASSERT_GE(rightTop, 0);
        EXPECT_EQ(leftTop == rightTop && leftBottom == rightBottom, c.level);
        EXPECT_GE(leftBottom - leftTop + 1, 11); // a thick bar
        if (c.level) {
            // Level, the bar passes row 48 at both ends, x 168 and 254.
            EXPECT_EQ(g.at(168, 48), Path);
            EXPECT_EQ(g.at(254, 48), Path);
            EXPECT_LE(leftTop, 48);
            EXPECT_GE(leftBottom, 48);
        }
    }
}

TEST(Seesaw, OldBarIsRemovedEachTick)
{
    HazardGame g;
    // 65 fixed ticks take the seesaw through a whole swing; only the current bar may be left on
    // the surface.
    for (int t = 0; t <= 64; ++t)
        g.fixedTick(HazardRoutine::Cannon);
    // At v = 0 the bar falls from (168, 16) to (254, 80): nothing is left of the others.
    EXPECT_EQ(g.at(168, 80), Course);
    EXPECT_EQ(g.at(254, 16), Course);
    EXPECT_EQ(g.at(168, 16), Path);
    EXPECT_EQ(g.at(254, 80), Path);
}

TEST(Lift, PlatformTopFollowsTheCounter)
{
    // The platform moves 2 pixels a tick between 156 and 308, a 152-tick cycle: 75 brings it to
    // 308 at the bottom, 76 and 77 rise again, and 151 wraps to the top.
    const struct {
        std::int32_t tick;
        int top;
    } cases[] = {{75, 308}, {76, 306}, {77, 304}, {0, 158}, {151, 156}, {2000000, 186}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        HazardGame g;
        g.state().cannonTick = c.tick;
        g.tick(HazardRoutine::Cannon);
        const int top = firstRow(g.game->surface(), 125, 150, 359, Path);
        EXPECT_EQ(top, c.top);
        // 30 wide (x 120..149) and 14 rows high.
        EXPECT_TRUE(boxIs(g.game->surface(), 120, c.top, 149, c.top + 13, Path));
        // The row below the platform shows white where a bar crosses the shaft (rows 230..240) and
        // Course elsewhere.
        EXPECT_EQ(g.at(125, c.top + 14), c.top + 14 >= 230 && c.top + 14 <= 240 ? White : Course);
        EXPECT_EQ(g.at(119, c.top), Course);
        EXPECT_EQ(g.at(200, c.top), Course);
        // The white bars lie over the shaft.
        EXPECT_TRUE(boxIs(g.game->surface(), 150, 192, 199, 202, White));
        EXPECT_TRUE(boxIs(g.game->surface(), 120, 230, 170, 240, White));
        EXPECT_TRUE(boxIs(g.game->surface(), 150, 270, 199, 280, White));
    }
    // 2,000,000 is past the counter's largest value, so the tick sets it to 0.
    HazardGame g;
    g.state().cannonTick = 2000000;
    g.tick(HazardRoutine::Cannon);
    EXPECT_EQ(g.state().cannonTick, 0);
}

TEST(Lift, PlatformMovesTwoPixelsATickAndLeavesNoTrail)
{
    HazardGame g;
    int last = -1;
    for (int t = 0; t < 152; ++t) {
        g.fixedTick(HazardRoutine::Cannon);
        // Each column of the shaft is crossed by a white bar somewhere; the platform
        // is never under bars in both of these columns.
        auto topIn = [&](int x) {
            const int y = firstRow(g.game->surface(), x, 150, 359, Path);
            return y < 0 ? 1000 : y;
        };
        // Column 125 lies under the bar at 230..240 and column 185 under the bars at 192..202 and
        // 270..280, so one of them always shows the platform's top.
        const int top = std::min(topIn(125), topIn(185));
        int count = 0;
        for (int y = 150; y < 360; ++y)
            count += g.at(135, y) == Path;
        // Column 135 crosses only the 230..240 bar, which hides the platform's rows there: e.g.
        // top 226 covers 226..239, 10 rows under the bar, leaving 4 Path pixels.
        EXPECT_EQ(count, 14 - std::max(0, std::min(top + 13, 240) - std::max(top, 230) + 1));
        if (last >= 0) {
            // 2 pixels each tick, the turns included.
            EXPECT_EQ(std::abs(top - last), 2) << "tick " << t;
        }
        last = top;
    }
}

// ---- the ticks without pointer or randomness, for the course checker -------------

TEST(FixedTicks, DrawTheSamePartsAsTheFullTicksAndNothingElse)
{
    const struct {
        const char* name;
        HazardRoutine routine;
        QRect same;   // drawn alike by both
        QRect absent; // drawn only by the full tick, at the place set below
    } cases[] = {
        {"stage 5", HazardRoutine::CombAndRoamers, QRect(132, 268, 181, 57), QRect(300, 60, 40, 40)},
        {"old final", HazardRoutine::TrackerDisc, QRect(40, 32, 385, 186), QRect(250, 260, 30, 30)},
        {"final", HazardRoutine::Cannon, QRect(120, 8, 142, 300), QRect(0, 0, 60, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both games start alike: roamers at (300, 60), the disc and pointer at (265, 275), a
        // shell in phase 3 at (10, 10) aimed at (400, 300).
        ScriptedGame full, fixed;
        for (ScriptedGame* g : {&full, &fixed}) {
            for (int i = 0; i < 3; ++i) {
                g->state().roamerX[i] = 300;
                g->state().roamerY[i] = 60;
                g->state().roamerAngle[i] = 45;
            }
            g->state().trackerX = 265;
            g->state().trackerY = 275;
            g->in.pointerX = 265;
            g->in.pointerY = 275;
            g->state().cannonPhase = 3; // a shell on its way from the top-left corner
            g->state().aimX = 400;
            g->state().aimY = 300;
            g->state().shotAngle[0] = 0.6435f;
            g->state().shotX[0] = g->state().shotY[0] = 10;
        }
        for (int t = 0; t < 3; ++t) {
            full.tick(c.routine);
            fixed.fixedTick(c.routine);
        }
        // The fixed part matches pixel for pixel; the pointer-driven and random parts appear only
        // with full ticks and leave Course in the fixed game.
        EXPECT_EQ(full.game->surface().image().copy(c.same), fixed.game->surface().image().copy(c.same));
        EXPECT_NE(full.game->surface().image().copy(c.absent), fixed.game->surface().image().copy(c.absent));
        EXPECT_TRUE(boxIs(fixed.game->surface(), c.absent.left(), c.absent.top(), c.absent.right(),
                          c.absent.bottom(), Course));
        // The counters of the fixed parts advance alike under both kinds of tick.
        EXPECT_EQ(full.state().combTick, fixed.state().combTick);
        EXPECT_EQ(full.state().trackerTick, fixed.state().trackerTick);
        EXPECT_EQ(full.state().bouncerX, fixed.state().bouncerX);
        EXPECT_EQ(full.state().cannonTick, fixed.state().cannonTick);
        // The fixed ticks leave the pointer-driven and random parts alone.
        EXPECT_EQ(fixed.state().roamerX[0], 300);
        EXPECT_EQ(fixed.state().trackerX, 265);
        EXPECT_EQ(fixed.state().cannonPhase, 3);
        EXPECT_EQ(fixed.state().shotX[0], 10);
        EXPECT_TRUE(fixed.random.seeds.empty());
        EXPECT_EQ(fixed.random.draws, 0);
        EXPECT_TRUE(fixed.sound.played.empty());
    }
}

// ---- what a recorded state and course may hold ---------------------------------

namespace {

// The six routines that draw; None is checked on its own at the end of the reach test.
const HazardRoutine Routines[] = {HazardRoutine::SlidingBlocks, HazardRoutine::TrackerDisc, HazardRoutine::Shutter,
                                  HazardRoutine::PistonWave,    HazardRoutine::CombAndRoamers,
                                  HazardRoutine::Cannon};

// The routine ticked over its cycles from the given states, with the pointer
// all over the window and beyond it: `each` after every tick.
void playRoutine(HazardGame& g, HazardRoutine routine, const std::function<void()>& each)
{
    // Ten pointer places, some far outside the window or over the panel; running alternates by
    // round, and each round is 70 ticks, 700 in all.
    const float spots[][2] = {{30, 30}, {65, 300}, {75, 20}, {240, 160}, {470, 350}, {600, 10},
                              {-3000, 120}, {250, 5000}, {460, 5}, {5, 340}};
    for (int round = 0; round < 10; ++round) {
        g.in.pointerX = spots[round][0];
        g.in.pointerY = spots[round][1];
        g.in.runArmed = round % 2 == 1;
        for (int t = 0; t < 70; ++t) {
            g.tick(routine);
            each();
        }
    }
}

} // namespace

// Every pixel a routine paints lies in the areas its reach declares, in a
// colour declared there; and each declared area and colour is painted.
TEST(HazardReach, EveryPaintedPixelIsDeclaredWhereItIsPainted)
{
    // A colour other than these six maps to 0, which no declaration can match, so it counts as
    // wrong.
    const auto paintOf = [](Colour c) -> std::uint8_t {
        return c == Path     ? hazardreach::PaintPath
               : c == Black  ? hazardreach::PaintBlack
               : c == Blue   ? hazardreach::PaintBlue
               : c == Red    ? hazardreach::PaintRed
               : c == Yellow ? hazardreach::PaintYellow
               : c == White  ? hazardreach::PaintWhite
                             : 0;
    };
    for (const HazardRoutine routine : Routines) {
        SCOPED_TRACE(int(routine));
        HazardGame g;
        // Counters near where they wrap, so the wrap is played too.
        g.state().waveTick = hazard::WaveWrap - 300;
        // Counters near their wraps, so the drawing around each wrap is checked too.
        g.state().blockTick = hazard::BlockTickMax - 200;
        g.state().cannonTick = hazard::CannonTickMax - 500;
        // One byte of paint bits per course pixel, both for the declaration and for what was seen.
        std::vector<std::uint8_t> declared(std::size_t(CourseWidth) * CourseHeight), painted(declared.size());
        for (int y = 0; y < CourseHeight; ++y)
            for (int x = 0; x < CourseWidth; ++x)
                declared[std::size_t(y) * CourseWidth + x] = hazardreach::paintsAt(routine, x, y);
        const QImage& shown = g.game->surface().image();
        int wrong = 0;
        playRoutine(g, routine, [&] {
            // Only the region dirtied since the last tick, clipped to the course, is scanned;
            // taking it clears it for the next tick.
            const QRect dirty = g.game->surface().takeDirty().intersected(QRect(0, 0, CourseWidth, CourseHeight));
            for (int y = dirty.top(); y <= dirty.bottom(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                for (int x = dirty.left(); x <= dirty.right(); ++x) {
                    const Colour c = fromQRgb(line[x]);
                    if (c == Course)
                        continue;
                    const std::size_t at = std::size_t(y) * CourseWidth + x;
                    const std::uint8_t paint = paintOf(c);
                    painted[at] |= paint;
                    // Every wrong pixel is counted, but only the first five are reported.
                    if ((declared[at] & paint) == 0 && wrong++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") painted " << std::hex << c << " not declared there";
                }
            }
        });
        EXPECT_EQ(wrong, 0);
        const auto areas = hazardreach::paintAreas(routine);
        // Each declared area must have been painted somewhere inside its box in every colour it
        // declares.
        for (std::size_t a = 0; a < areas.size(); ++a) {
            std::uint8_t seen = 0;
            const QRect& box = areas[a].box;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    seen |= painted[std::size_t(y) * CourseWidth + x];
            EXPECT_EQ(seen & areas[a].paints, areas[a].paints) << "area " << a;
        }
    }
    EXPECT_TRUE(hazardreach::paintAreas(HazardRoutine::None).empty());
}

// Every state the routines reach (from the game's start, over their cycles,
// with the pointer anywhere, the counters through their wraps) is one the
// reader accepts; and on the largest values it accepts no routine's
// arithmetic overflows (the sanitizers would stop the test).
TEST(HazardReach, StatesTheRoutinesReachAreAccepted)
{
    // A fresh state must be accepted, and so must every state reached after each tick from
    // counters near their limits.
    for (const HazardRoutine routine : Routines) {
        SCOPED_TRACE(int(routine));
        HazardGame g;
        ASSERT_EQ(hazardreach::unreachableField(g.state()), nullptr);
        g.state().waveTick = hazard::WaveWrap - 300;
        g.state().combTick = hazard::CombWrap - 300;
        g.state().blockTick = hazard::BlockTickMax - 200;
        g.state().trackerTick = hazard::TrackerTickMax - 200;
        g.state().cannonTick = hazard::CannonTickMax - 500;
        playRoutine(g, routine, [&] { ASSERT_EQ(hazardreach::unreachableField(g.state()), nullptr); });
    }
    // The largest values accepted, each routine ticked from them.
    HazardState top;
    // The largest accepted value of each field; three ticks of every routine from here must stay
    // accepted.
    top.shutterTick = hazard::ShutterCycle - 1;
    top.blockTick = hazard::BlockTickMax;
    top.waveTick = hazard::WaveWrap - 1;
    top.combTick = hazard::CombWrap - 1;
    top.trackerTick = hazard::TrackerTickMax;
    top.cannonTick = hazard::CannonTickMax;
    top.trackerX = 479;
    top.trackerY = 359;
    top.bouncerX = 392;
    top.bouncerY = 160;
    for (int i = 0; i < 3; ++i) {
        top.roamerX[i] = 446;
        top.roamerY[i] = 326;
        top.roamerAngle[i] = 359;
    }
    top.aimX = -32768;
    top.aimY = 32767;
    ASSERT_EQ(hazardreach::unreachableField(top), nullptr);
    for (const HazardRoutine routine : Routines) {
        HazardGame g;
        g.state() = top;
        for (int t = 0; t < 3; ++t)
            g.tick(routine);
        EXPECT_EQ(hazardreach::unreachableField(g.state()), nullptr);
    }
}

// A state no tick can leave is refused by the name of its field.
TEST(HazardReach, StatesNoTickReachesAreNamed)
{
    // Builds the state right after firing at (aimX, aimY) with the flight helpers: the corner and
    // phase the target gives, and the heading from that corner.
    const auto fired = [](float aimX, float aimY) {
        HazardState s;
        const flight::Corner c = flight::cornerFor(aimX, aimY);
        s.cannonPhase = c.phase;
        s.aimX = aimX;
        s.aimY = aimY;
        s.shotX[0] = c.x;
        s.shotY[0] = c.y;
        s.shotAngle[0] = flight::headingFor(c, aimX, aimY);
        return s;
    };
    const struct {
        const char* what;
        std::function<void(HazardState&)> change;
        const char* field;
    } cases[] = {
        {"a counter at the largest 32-bit value", [](HazardState& s) { s.shutterTick = std::numeric_limits<std::int32_t>::max(); }, "shutterTick"},
        {"a shutter past its cycle", [](HazardState& s) { s.shutterTick = hazard::ShutterCycle; }, "shutterTick"},
        {"a block counter past its largest", [](HazardState& s) { s.blockTick = hazard::BlockTickMax + 1; }, "blockTick"},
        {"a wave counter at its wrap", [](HazardState& s) { s.waveTick = hazard::WaveWrap; }, "waveTick"},
        {"a comb counter at its wrap", [](HazardState& s) { s.combTick = hazard::CombWrap; }, "combTick"},
        {"a tracker counter past its largest", [](HazardState& s) { s.trackerTick = hazard::TrackerTickMax + 1; }, "trackerTick"},
        {"a cannon counter past its largest", [](HazardState& s) { s.cannonTick = hazard::CannonTickMax + 1; }, "cannonTick"},
        {"a counter below 0", [](HazardState& s) { s.combTick = -1; }, "combTick"},
        {"a roaming square past its box", [](HazardState& s) { s.roamerX[1] = 447; }, "roamer"},
        {"a heading of no whole degree", [](HazardState& s) { s.roamerAngle[2] = 45.5f; }, "roamerAngle"},
        {"a heading of a full turn", [](HazardState& s) { s.roamerAngle[0] = 360; }, "roamerAngle"},
        {"the disc between half pixels", [](HazardState& s) { s.trackerX = 100.25; }, "tracker"},
        {"the disc past its limit", [](HazardState& s) { s.trackerY = 359.5; }, "tracker"},
        {"the bouncing square out of its box", [](HazardState& s) { s.bouncerX = 100; s.bouncerY = 100; }, "bouncer"},
        {"a cannon phase past the last", [](HazardState& s) { s.cannonPhase = 7; }, "cannonPhase"},
        {"a target beyond any pointer", [](HazardState& s) { s.aimX = 40000; }, "aim"},
        {"the unused shard alive", [](HazardState& s) { s.shardAlive[0] = true; }, "shardAlive"},
        {"shards flying with no burst", [](HazardState& s) { s.shardAlive[2] = true; }, "shardAlive"},
        {"a burst with a shard away from the shell",
         [](HazardState& s) {
             s.cannonPhase = 5;
             for (int k = 1; k <= 4; ++k)
                 s.shardAlive[k] = true;
             s.shotX[3] = 100;
         },
         "shard"},
        {"shards flying with none alive, so the cannon never fires again", [](HazardState& s) { s.cannonPhase = 6; }, "shardAlive"},
        {"a shell fired from a corner its target does not give",
         [&](HazardState& s) { s = fired(100, 100); s.cannonPhase = 3; },
         "shot"},
        {"a shell on another heading than its target's",
         [&](HazardState& s) { s = fired(100, 100); s.shotAngle[0] += 0.01f; },
         "shot"},
        {"a shell off its way, which would never pass its target",
         [&](HazardState& s) { s = fired(100, 100); s.shotX[0] = 50; s.shotY[0] = 300; },
         "shot"},
    };
    // Each case changes one field of a fresh state, or replaces the state, and the reader must
    // name exactly that field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HazardState s;
        c.change(s);
        const char* field = hazardreach::unreachableField(s);
        ASSERT_NE(field, nullptr);
        EXPECT_STREQ(field, c.field);
    }
    // A shell some steps on its way is where a flight takes it.
    HazardState flying = fired(100, 100);
    // Seven steps with the shell's own step length keep it on its way, so the state must still be
    // accepted.
    for (int k = 0; k < 7; ++k)
        flight::advance(flying.shotX[0], flying.shotY[0], flying.shotAngle[0], flight::ShellStep);
    EXPECT_EQ(hazardreach::unreachableField(flying), nullptr);
}
