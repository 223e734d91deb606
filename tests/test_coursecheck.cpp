// The course check on small courses drawn here: reaching the goal, the header
// pixels as wall, the narrowest passage, the earliest clear against the limit,
// the course maker's faults, the report, and the command-line checker.
#include "coursecheck.h"
#include "paint_box.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The role colours the sketches draw with. Wall stands for everything that is none of them. Unused
// is drawn nowhere, so a legend that names it points at a colour absent from the picture.
constexpr Colour Start = rgb(0, 0, 255);
constexpr Colour Goal = rgb(255, 255, 0);
constexpr Colour Path = rgb(200, 30, 30);
constexpr Colour Wall = rgb(90, 60, 30);
constexpr Colour Unused = rgb(1, 2, 3);

// A course drawn in boxes (both corners included) on a wall field.
struct Sketch {
    // The tests treat (0, 0), (1, 0), (2, 0), (479, 0), (0, 359) and (479, 359) as header pixels
    // of this image.
    QImage image{CourseWidth, CourseHeight, QImage::Format_RGB32};
    // Start, goal and path colours, then the time limit in seconds: the report of an unchanged
    // sketch reads a 30 s limit.
    CourseLegend legend{Start, Goal, Path, 30};

    // Wall goes everywhere first, so only the boxes drawn later make a course.
    Sketch() { image.fill(toQRgb(Wall)); }
    // Paints the inclusive rectangle from (x1, y1) to (x2, y2) and returns the sketch, so boxes
    // chain. A later box overwrites an earlier one, which the tests use to cut corridors and carve
    // necks.
    Sketch& box(int x1, int y1, int x2, int y2, Colour c)
    {
        paintBox(image, x1, y1, x2, y2, c);
        return *this;
    }
    Sketch& dot(int x, int y, Colour c) { return box(x, y, x, y, c); }
    // The flags say whether the start, goal and path colours have been assigned, in that order:
    // {true, false, true} yields a NotAssigned fault for role 1, the goal.
    CourseCheck check(const std::array<bool, 3>& assigned = {true, true, true}) const
    {
        return checkCourseArea(image, legend, assigned);
    }
};

// Start on the left, a corridor of `width` rows centred on y = 180 from x = 50 to
// 399, goal on the right: the shortest route is 351 steps.
Sketch corridor(int width)
{
    // Start spans x 20..49 and goal x 400..449, both on rows 150..210. From the last start column
    // 49 to the first goal column 400 is 351 steps.
    Sketch s;
    s.box(20, 150, 49, 210, Start).box(400, 150, 449, 210, Goal);
    // Integer halving keeps odd widths centred and puts an even width's extra row below: width 21
    // gives rows 170..190, width 4 rows 179..182, width 1 row 180 alone.
    const int top = 180 - (width - 1) / 2;
    s.box(50, top, 399, top + width - 1, Path);
    return s;
}

// The header pixels as a way through: a one-pixel path down the left edge,
// along the top row and down to the goal. Drawn one row lower, the same way
// misses the header pixels. Digits and path corner carry the path colour.
Sketch throughTheTopRow(int row)
{
    Sketch s;
    s.box(10, 40, 40, 60, Start);
    s.box(0, 50, 9, 50, Path);   // from the start to the left edge
    s.box(0, row, 0, 50, Path);  // up the left edge
    s.box(0, row, 60, row, Path); // along the row
    s.box(60, row, 60, 100, Path); // down to the goal
    s.box(50, 101, 70, 120, Goal);
    for (QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(479, 0)})
        s.dot(p.x(), p.y(), Path);
    // The bottom corners take the start and goal colours, as header pixels. The fault case with
    // the goal colour only at (479, 359) shows such a pixel doesn't count as a goal, so only the
    // drawn boxes serve.
    s.dot(0, 359, Start).dot(479, 359, Goal);
    return s;
}

// Each case states reachability and the shortest route in steps, with -1 when the goal can't be
// reached. For the row-1 way the sum comes to 219.
TEST(CourseCheckReach, GoalReachedOrNotAlongStartPathAndGoalPixels)
{
    const struct {
        const char* name;
        std::function<Sketch()> make;
        bool reachable;
        int route;
    } cases[] = {
        {"a wide corridor", [] { return corridor(21); }, true, 351},
        {"a corridor one pixel wide", [] { return corridor(1); }, true, 351},
        {"that corridor cut by one wall pixel", [] { return corridor(1).dot(200, 180, Wall); }, false, -1},
        {"a wide corridor cut by a wall one pixel thick", [] { return corridor(21).box(200, 0, 200, 359, Wall); },
         false, -1},
        {"a way only through the header pixels", [] { return throughTheTopRow(0); }, false, -1},
        // Out of the start, to the edge, up, along and down into the goal.
        {"the same way one row lower", [] { return throughTheTopRow(1); }, true, 1 + 9 + 49 + 60 + 99 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CourseCheck r = c.make().check();
        EXPECT_EQ(r.reachable, c.reachable);
        EXPECT_EQ(r.route, c.route);
        // An unreachable goal is Impossible and has no best route, yet the flood from the start is
        // still recorded.
        if (!c.reachable) {
            EXPECT_EQ(r.verdict, ClearVerdict::Impossible);
            EXPECT_TRUE(r.best.route.empty());
            EXPECT_FALSE(r.reach.empty()); // what the start reaches is known
        }
    }
}

TEST(CourseCheckReach, WhatTheStartReachesStopsAtTheCut)
{
    // The wall dot at (200, 180) splits the one-pixel corridor. The flood from the start covers
    // the start box and x 50..199, nothing from x 200 on, and never wall pixels such as (300, 20).
    const CourseCheck r = corridor(1).dot(200, 180, Wall).check();
    EXPECT_TRUE(r.reach.test(20, 150));
    EXPECT_TRUE(r.reach.test(199, 180));
    EXPECT_FALSE(r.reach.test(200, 180));
    EXPECT_FALSE(r.reach.test(201, 180));
    EXPECT_FALSE(r.reach.test(420, 180));
    EXPECT_FALSE(r.reach.test(300, 20)); // wall
}

TEST(CourseCheckPassage, NarrowestPassageMeasuredExactlyAndWhere)
{
    // A neck 40 long in a corridor 41 wide, across or upright: every width,
    // even or odd, reads as itself, and the square that wide stands in it.
    for (const bool upright : {false, true}) {
        for (int width = 1; width <= 12; ++width) {
            SCOPED_TRACE(testing::Message() << (upright ? "upright " : "across ") << width);
            // corridor(41) spans rows 160..200. Across, a 40-column wall block replaces it and the
            // neck is carved back as path.
            Sketch s = upright ? Sketch() : corridor(41);
            QRect neck;
            if (upright) {
                // Start above, goal below, the neck running down between them.
                s.box(200, 10, 260, 39, Start).box(200, 320, 260, 349, Goal).box(210, 40, 250, 319, Path);
                s.box(210, 160, 250, 199, Wall);
                // QRect takes a width and height, unlike box's two corners. Its right() and
                // bottom() give left + width - 1, so the carved neck is exactly width by 40; width
                // 4 across covers rows 179..182.
                neck = QRect(230 - (width - 1) / 2, 160, width, 40);
            } else {
                s.box(200, 160, 239, 200, Wall);
                neck = QRect(200, 180 - (width - 1) / 2, 40, width);
            }
            s.box(neck.left(), neck.top(), neck.right(), neck.bottom(), Path);
            const CourseCheck r = s.check();
            ASSERT_TRUE(r.reachable);
            // The width is the side of the largest square, so it reads exactly the neck's width,
            // and a square of that side must lie wholly inside the neck.
            EXPECT_DOUBLE_EQ(r.best.width, width);
            EXPECT_TRUE(neck.contains(r.best.at)) << r.best.at.x() << "," << r.best.at.y();
            EXPECT_EQ(r.best.square.size(), QSize(width, width));
            EXPECT_TRUE(neck.contains(r.best.square)) << r.best.square.x() << "," << r.best.square.y();
        }
    }
}

TEST(CourseCheckPassage, BestRouteGoesTheWideWayRoundAndPassesItsNarrowestPlace)
{
    // A neck of 3 on the straight way, a way round 15 wide (and longer).
    Sketch s = corridor(41);
    // The wall block fills rows 160..200 over x 200..239, leaving a three-row neck at y 179..181
    // on the straight line.
    s.box(200, 160, 239, 200, Wall).box(200, 179, 239, 181, Path);
    // The way round is a 15-wide shaft at x 100..114, a 15-tall band at y 40..54 and a shaft at x
    // 335..349. Both shafts meet the corridor's top row, 160.
    s.box(100, 40, 114, 160, Path).box(100, 40, 349, 54, Path).box(335, 40, 349, 160, Path);
    const CourseCheck r = s.check();
    ASSERT_TRUE(r.reachable);
    EXPECT_EQ(r.route, 351); // the shortest route still takes the neck
    // The best route is the one whose narrowest place is widest, so it takes the 15-wide way round
    // rather than the 3-wide neck, though that way is longer.
    EXPECT_DOUBLE_EQ(r.best.width, 15);
    EXPECT_LT(r.best.at.y(), 160); // the narrowest place is on the way round
    // The route: 4-connected, on course pixels, from the start to the goal,
    // through its narrowest place.
    const auto& route = r.best.route;
    ASSERT_GE(route.size(), 2u);
    const QImage& img = s.image;
    EXPECT_EQ(fromQRgb(img.pixel(route.front())), Start);
    EXPECT_EQ(fromQRgb(img.pixel(route.back())), Goal);
    for (std::size_t i = 1; i < route.size(); ++i) {
        // Consecutive route points differ by one in x or y: 4-connected, no diagonal steps.
        ASSERT_EQ((route[i] - route[i - 1]).manhattanLength(), 1) << i;
        EXPECT_NE(fromQRgb(img.pixel(route[i])), Wall) << route[i].x() << "," << route[i].y();
    }
    // best.at, the narrowest place, must itself lie on the route.
    EXPECT_NE(std::find(route.begin(), route.end(), r.best.at), route.end());
    for (const QPoint& p : route)
        EXPECT_FALSE(p.y() >= 179 && p.y() <= 181 && p.x() >= 200 && p.x() <= 239) << "through the neck";
}

// A one-pixel snake of 20 rows 440 pixels long, ten pixels apart, joined at
// alternate ends: the shortest route is 1 + 20 x 439 + 19 x 10 + 1 = 8972 steps,
// 1496 ticks at six steps a tick, 74.8 s.
Sketch snake()
{
    Sketch s;
    // The start at x 5..19 touches the first row at x 20, entering at (20, 20). The goal at y
    // 205..215 touches the last row, y 210, which, being odd, runs back leftwards to x 20.
    s.box(5, 15, 19, 25, Start);
    for (int k = 0; k < 20; ++k) {
        const int y = 20 + 10 * k;
        s.box(20, y, 459, y, Path);
        if (k < 19)
            s.box(k % 2 == 0 ? 459 : 20, y, k % 2 == 0 ? 459 : 20, y + 10, Path);
    }
    s.box(5, 205, 19, 215, Goal);
    return s;
}

// Ticks divide by 20 to give seconds (1496 / 20 = 74.8), and six steps a tick makes the report's
// 120 pixels a second. The cases put the Comfortable/Tight boundary between 68% and 71% of the
// limit (74.8 / 105 is 71.2%); a clear later than the limit is Impossible.
TEST(CourseCheckTime, EarliestClearAtTheReferencePaceAgainstTheLimit)
{
    Sketch s = snake();
    const struct {
        int limit;
        ClearVerdict verdict;
    } cases[] = {
        {135, ClearVerdict::Comfortable}, // 55%
        {110, ClearVerdict::Comfortable}, // 68%
        {105, ClearVerdict::Tight},       // 71%
        {75, ClearVerdict::Tight},        // 99.7%
        {70, ClearVerdict::Impossible},   // 107%
        {5, ClearVerdict::Impossible},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        // Only the limit changes between cases, so the route and clear time must stay put while
        // the verdict moves.
        s.legend.timeLimit = c.limit;
        const CourseCheck r = s.check();
        ASSERT_TRUE(r.reachable);
        EXPECT_EQ(r.route, 8972);
        EXPECT_EQ(r.clearTicks, 1496);
        EXPECT_NEAR(r.clearSeconds(), 74.8, 1e-9);
        EXPECT_EQ(r.verdict, c.verdict);
        // clearable() follows the verdict: true for Comfortable and Tight, false for Impossible.
        EXPECT_EQ(r.clearable(), c.verdict != ClearVerdict::Impossible);
    }
}

TEST(CourseCheckTime, ClearTicksRoundUpToAWholeTick)
{
    const struct {
        int steps, ticks;
    } cases[] = {{0, 0}, {1, 1}, {6, 1}, {7, 2}, {12, 2}, {351, 59}};
    for (const auto& c : cases)
        EXPECT_EQ(earliestClearTicks(c.steps), c.ticks) << c.steps;
}

std::vector<CourseFault> faultsOf(const CourseCheck& r)
{
    std::vector<CourseFault> f = r.faults;
    for (CourseFault& x : f)
        x.width = 0, x.at = QPoint(-1, -1); // compared by kind and roles
    return f;
}

// Each case expects exactly the listed faults in that order, so a missing fault and an extra one
// both fail.
TEST(CourseCheckFaults, EachCourseMakersFaultIsFoundAndOnlyIt)
{
    using F = CourseFault;
    const struct {
        const char* name;
        std::function<Sketch()> make;
        std::array<bool, 3> assigned;
        std::vector<CourseFault> faults;
    } cases[] = {
        {"a clean course", [] { return corridor(21); }, {true, true, true}, {}},
        {"the goal colour not assigned", [] { return corridor(21); }, {true, false, true}, {{F::NotAssigned, 1}}},
        {"nothing assigned (all black)",
         [] {
             Sketch s = corridor(21);
             // With all three colours black and none assigned, there are three NotAssigned faults
             // in role order and no Absent or SameColour fault for the shared black.
             s.legend = {Black, Black, Black, 135};
             return s;
         },
         {false, false, false},
         {{F::NotAssigned, 0}, {F::NotAssigned, 1}, {F::NotAssigned, 2}}},
        {"the path colour nowhere in the picture",
         [] {
             Sketch s = corridor(21);
             s.legend.pathColor = Unused;
             return s;
         },
         {true, true, true},
         {{F::Absent, 2}}},
        {"the goal colour only in a header pixel",
         [] {
             // The goal box is repainted as path, leaving the goal colour only at the header pixel
             // (479, 359). That pixel doesn't count, so the fault is Absent for role 1.
             Sketch s = corridor(21).box(400, 150, 449, 210, Path).dot(479, 359, Goal);
             return s;
         },
         {true, true, true},
         {{F::Absent, 1}}},
        {"goal and path one colour",
         [] {
             Sketch s = corridor(21);
             // With goal and path alike, the corridor pixel at x 50 beside the start now reads as
             // goal, hence the second fault.
             s.legend.goalColor = Path;
             return s;
         },
         {true, true, true},
         {{F::SameColour, 1, 2}, {F::StartTouchesGoal}}}, // the start is beside the path
        {"start and goal one colour",
         [] {
             Sketch s = corridor(21);
             // Start and goal alike give only SameColour 0, 1, with no StartTouchesGoal fault.
             s.legend.goalColor = Start;
             return s;
         },
         {true, true, true},
         {{F::SameColour, 0, 1}}},
        {"the start touching the goal side by side",
         [] { return corridor(21).box(20, 211, 49, 220, Goal); }, {true, true, true}, {{F::StartTouchesGoal}}},
        {"the start touching the goal at a corner only",
         [] { return corridor(21).box(50, 211, 60, 220, Goal); }, {true, true, true}, {{F::StartTouchesGoal}}},
        {"the start one wall pixel from the goal",
         [] { return corridor(21).box(51, 212, 60, 220, Goal); }, {true, true, true}, {}},
        {"a start of 5 x 5 is large enough",
         [] { return corridor(21).box(20, 150, 49, 210, Wall).box(45, 178, 49, 182, Start); }, {true, true, true}, {}},
        {"a start of 4 x 4 is too small",
         [] { return corridor(21).box(20, 150, 49, 210, Wall).box(46, 178, 49, 181, Start); }, {true, true, true},
         {{F::AreaTooSmall, 0}}},
        {"a goal a long line two pixels wide is too small",
         [] { return corridor(21).box(400, 150, 449, 210, Wall).box(400, 100, 401, 260, Goal); }, {true, true, true},
         {{F::AreaTooSmall, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Corner contact counts as touching: (49, 210) and (50, 211) meet only diagonally, while
        // one wall pixel between them clears the fault. Areas are judged by their largest square,
        // so 5 x 5 passes, 4 x 4 fails, and a goal 2 pixels wide fails however long.
        const CourseCheck r = c.make().check(c.assigned);
        EXPECT_EQ(faultsOf(r), c.faults);
    }
}

TEST(CourseCheckFaults, FaultsSayWhereAndHowSmall)
{
    // The fault's place is a goal pixel at the contact: (50, 211), diagonal to the start's corner
    // (49, 210).
    const CourseCheck touching = corridor(21).box(50, 211, 60, 220, Goal).check();
    ASSERT_EQ(touching.faults.size(), 1u);
    EXPECT_EQ(touching.faults[0].at, QPoint(50, 211));
    const CourseCheck small = corridor(21).box(20, 150, 49, 210, Wall).box(46, 178, 49, 181, Start).check();
    ASSERT_EQ(small.faults.size(), 1u);
    EXPECT_DOUBLE_EQ(small.faults[0].width, 4); // the side of the largest square in it
    // The place of the size fault lies inside the 4 x 4 start.
    EXPECT_TRUE(QRect(46, 178, 4, 4).contains(small.faults[0].at));
}

// The gap is the fewest wall pixels a crossing must pass from the start's flood to what reaches
// the goal; the slant case shows diagonal contact between wall pixels is enough to block it.
TEST(CourseCheckReach, TheThinnestWallBetweenWhatTheStartAndTheGoalReachIsFoundToThePixel)
{
    const struct {
        const char* name;
        std::function<Sketch()> make;
        int thickness;
        QRect within; // where the middle of the wall's crossing may be
    } cases[] = {
        {"one wall pixel in a one-pixel corridor", [] { return corridor(1).dot(200, 180, Wall); }, 1,
         QRect(200, 180, 1, 1)},
        {"a wall one pixel thick across a wide corridor",
         [] { return corridor(21).box(200, 0, 200, 359, Wall); }, 1, QRect(200, 170, 1, 21)},
        {"a wall five pixels thick", [] { return corridor(21).box(300, 0, 304, 359, Wall); }, 5,
         QRect(302, 170, 1, 21)},
        {"a wall one pixel thick at a slant",
         [] {
             Sketch s = corridor(21);
             for (int i = 0; i < 21; ++i)
                 s.dot(200 + i, 170 + i, Wall); // no step up, down or across passes it
             return s;
         },
         1, QRect(200, 170, 21, 21)},
    };
    // For the five-pixel wall at x 300..304, the crossing's middle is x 302, on any of the
    // corridor's rows 170..190.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CourseCheck r = c.make().check();
        ASSERT_FALSE(r.reachable);
        EXPECT_EQ(r.gap.thickness, c.thickness);
        EXPECT_TRUE(c.within.contains(r.gap.at)) << r.gap.at.x() << "," << r.gap.at.y();
        // The crossing runs from what the start reaches to what reaches the goal.
        ASSERT_EQ(int(r.gap.crossing.size()), c.thickness + 2);
        EXPECT_TRUE(r.reach.test(r.gap.crossing.front().x(), r.gap.crossing.front().y()));
        EXPECT_FALSE(r.reach.test(r.gap.crossing.back().x(), r.gap.crossing.back().y()));
    }
    // A reachable goal has no gap.
    EXPECT_EQ(corridor(21).check().gap.thickness, -1);
}

TEST(CourseCheckReach, APictureThatIsNotACourseGetsNoRouteNoTimeAndNoVerdictOfClearing)
{
    const struct {
        const char* name;
        std::function<Sketch()> make;
        std::array<bool, 3> assigned;
    } cases[] = {
        // A picture without a header whose corners all read the wall colour.
        {"three roles of one colour",
         [] {
             Sketch s = corridor(21);
             s.legend = {Wall, Wall, Wall, 135};
             return s;
         },
         {true, true, true}},
        {"start and path one colour, a way between them",
         [] {
             Sketch s = corridor(21);
             // Start and path share a colour, so the start area runs straight into the corridor.
             s.legend.startColor = Path;
             return s;
         },
         {true, true, true}},
        {"the goal colour nowhere", [] {
             Sketch s = corridor(21);
             s.legend.goalColor = Unused;
             return s;
         },
         {true, true, true}},
        {"a colour not assigned", [] { return corridor(21); }, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CourseCheck r = c.make().check(c.assigned);
        // Each case gives NotACourse: no route (-1), no best route, not clearable, and a report
        // that says so.
        EXPECT_EQ(r.verdict, ClearVerdict::NotACourse);
        EXPECT_FALSE(r.isCourse());
        EXPECT_FALSE(r.clearable());
        EXPECT_FALSE(r.reachable);
        EXPECT_EQ(r.route, -1);
        EXPECT_TRUE(r.best.route.empty());
        const QString text = courseCheckReport(r);
        // '判定: コースになっていません' is the verdict 'not a course', and the faults list must follow with at
        // least one bullet.
        EXPECT_TRUE(text.contains(QStringLiteral("判定: コースになっていません"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("コース作りの問題:\n・"))) << text.toStdString();
        // None of the reach, route, clear-time or narrowest-place wording may appear, nor any of
        // the three clearing verdicts.
        for (const char* never : {"到達", "最短経路", "最速クリア", "いちばん狭い所", "余裕あり", "ぎりぎり", "クリア不可能"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(never))) << text.toStdString() << "\nhas " << never;
    }
}

TEST(CourseCheckLegend, ARealLegendHasThreeColoursEachInThePictureAndAFairLimit)
{
    // Paints a header into a copy of the sketch through writeCourseHeader's pixel callback and
    // returns the image. Step 4 comes back as a 20 s limit.
    const auto withHeader = [](Sketch s, Colour start, Colour goal, Colour path, int step) {
        writeCourseHeader([&](int x, int y, Colour c) { s.image.setPixel(x, y, toQRgb(c)); }, start, goal, path, step);
        return s.image;
    };
    const struct {
        const char* name;
        QImage area;
        bool real;
    } cases[] = {
        {"a course saved with three colours", withHeader(corridor(21), Start, Goal, Path, 4), true},
        {"a plain picture: every corner the wall", corridor(21).image, false},
        {"goal and path one colour", withHeader(corridor(21), Start, Path, Path, 4), false},
        {"a colour found only in the header", withHeader(corridor(21), Start, Goal, Unused, 4), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases refuse a plain picture whose corners all read wall, a goal and path sharing a
        // colour, and a colour that only the header carries.
        const std::optional<CourseLegend> legend = realLegendOf(c.area);
        ASSERT_EQ(legend.has_value(), c.real);
        if (c.real) {
            EXPECT_TRUE(sameLegend(*legend, CourseLegend{Start, Goal, Path, 20}));
        }
    }
}

TEST(CourseCheckReport, SaysTheFindingsInJapanese)
{
    // The corridor's 351 steps make 59 ticks, 2.95 s, about 10% of the default 30 s limit
    // (Comfortable). The snake's 74.80 s is 249% of that limit, so it is Impossible.
    const struct {
        const char* name;
        CourseCheck check;
        std::vector<const char*> lines;
    } cases[] = {
        {"reachable",
         corridor(21).check(),
         {"到達: スタートからゴールまで行けます。", "いちばん狭い所: 21 ピクセル (x ", "最短経路: 351 ピクセル",
          "最速クリア: 2.95 秒 (毎秒 120 ピクセルの基準の速さで", "制限時間: 30 秒 (最速クリアはその 10%)",
          "判定: 余裕あり",
          "コース作りの問題: なし"}},
        {"cut off",
         corridor(1).dot(200, 180, Wall).check(),
         {"到達: ゴールに届きません。", "制限時間: 30 秒", "判定: クリア不可能"}},
        {"too little time",
         snake().check(),
         {"最速クリア: 74.80 秒", "制限時間: 30 秒 (最速クリアはその 249%)", "判定: クリア不可能 (最速でも制限時間に間に合いません)"}},
        {"cut off by a wall one pixel thick",
         corridor(21).box(200, 170, 200, 190, Wall).check(),
         {"到達: ゴールに届きません。", "いちばん薄い壁: 厚さ 1 ピクセル (x 200, y "}},
        {"faults",
         corridor(21).box(20, 211, 49, 220, Goal).check({true, true, false}),
         {"コース作りの問題:\n・通路の色がまだ決められていません。", "・スタートがゴールにじかに接しています (x 20, y 211)。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = courseCheckReport(c.check);
        // Each expected line only needs to appear somewhere in the report, as a substring in any
        // order, so a coordinate after 'x ' may vary.
        for (const char* line : c.lines)
            EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << text.toStdString() << "\nlacks " << line;
    }
}

// ---- the command-line checker ----

#ifdef ZORVAK_COURSECHECK
struct CommandRun {
    // Exit code and standard output only; standard error isn't read here.
    int exitCode;
    QString out;
};

CommandRun coursecheck(const QStringList& files)
{
    QProcess p;
    // The checker's path comes from ZORVAK_COURSECHECK, and this whole block compiles only when
    // that is defined.
    p.start(QStringLiteral(ZORVAK_COURSECHECK), files);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// A course file: the sketch with its header painted in.
QString saveCourse(const QTemporaryDir& dir, const QString& name, Sketch s, int limitStep)
{
    // The sketch is taken by value, so the caller's copy stays headerless. The header carries the
    // legend's colours and the limit as a step, five seconds a step as the cases read it (12 for
    // 60 s, 17 for 85 s).
    writeCourseHeader([&](int x, int y, Colour c) { s.image.setPixel(x, y, toQRgb(c)); }, s.legend.startColor,
                      s.legend.goalColor, s.legend.pathColor, limitStep);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(s.image.save(path, "BMP"));
    return path;
}

TEST(CourseCheckCommand, ExitsByTheWorstFileAndReportsEach)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = saveCourse(dir, "good.bmp", corridor(21), 6);
    // 74.8 s against 85 s is 88%: Tight but clearable. Against 60 s it is too late.
    const QString tight = saveCourse(dir, "tight.bmp", snake(), 17);   // 85 s
    const QString slow = saveCourse(dir, "slow.bmp", snake(), 12);     // 60 s
    const QString cut = saveCourse(dir, "cut.bmp", corridor(1).dot(200, 180, Wall), 6);
    const QString junk = dir.filePath("junk.bmp");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The bytes start with the BMP signature 'BM' but hold no image, so the checker can't read
        // them.
        f.write("BM not a picture");
    }
    const QString missing = dir.filePath("missing.bmp");
    const struct {
        const char* name;
        QStringList files;
        // The exit code follows the worst file: 0 when all can be cleared, 1 when any can't, 2
        // when any can't be read, even after a 1.
        int exitCode;
    } cases[] = {
        {"one good file", {good}, 0},
        {"good and tight", {good, tight}, 0},
        {"a slow one among good ones", {good, slow, tight}, 1},
        {"a cut-off one", {cut}, 1},
        {"an unreadable one", {junk}, 2},
        {"a missing one after a cut-off one", {cut, missing}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun r = coursecheck(c.files);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.toStdString();
        // Every file is named in the output, missing or unreadable included, so the checker goes
        // on past a bad file.
        for (const QString& f : c.files)
            EXPECT_TRUE(r.out.contains(f)) << r.out.toStdString();
    }
    // A plain picture without a header: its corners give one colour to all
    // three roles, so it is no course, and nothing says it can be cleared.
    const QString plain = dir.filePath("plain.bmp");
    // The picture is saved without a header, so its legend comes from corners that all read wall.
    ASSERT_TRUE(corridor(21).image.save(plain, "BMP"));
    const CommandRun notCourse = coursecheck({plain});
    // A non-course gives exit 1, like a course that can't be cleared.
    EXPECT_EQ(notCourse.exitCode, 1) << notCourse.out.toStdString();
    EXPECT_TRUE(notCourse.out.contains(QStringLiteral("コースになっていません"))) << notCourse.out.toStdString();
    for (const char* never : {"行けます", "最短経路", "余裕あり"})
        EXPECT_FALSE(notCourse.out.contains(QString::fromUtf8(never))) << notCourse.out.toStdString();

    // The same report as Tessura shows, per file.
    const CommandRun r = coursecheck({good, cut});
    EXPECT_TRUE(r.out.contains(QStringLiteral("最短経路: 351 ピクセル")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ゴールに届きません")));
    // Reports come in argument order: the good file's route precedes the cut file's name.
    EXPECT_LT(r.out.indexOf(QStringLiteral("最短経路")), r.out.indexOf(cut));
}
#endif

} // namespace
