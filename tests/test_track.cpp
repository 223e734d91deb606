// Judging the whole track: the pixel walk between two pointer positions, and
// runs on small courses where the positions the events report are far apart,
// and runs whose button is let go while a dialog holds the pointer.
#include "fakes.h"
#include "paint_box.h"
#include "track_walk.h"

#include <gtest/gtest.h>

#include <QPoint>
#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Visit {
    int x, y;
    bool beside;
    bool operator==(const Visit&) const = default;
};

std::vector<Visit> walkOf(double x0, double y0, double x1, double y1)
{
    std::vector<Visit> out;
    TrackWalk w(x0, y0, x1, y1);
    out.push_back({w.x(), w.y(), w.beside()});
    while (w.next())
        out.push_back({w.x(), w.y(), w.beside()});
    EXPECT_TRUE(w.atEnd());
    return out;
}

std::string shown(const std::vector<Visit>& v)
{
    std::string s;
    for (const Visit& p : v)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + (p.beside ? "*" : "") + ")";
    return s;
}

} // namespace

TEST(TrackWalk, VisitsEveryPixelInOrderAndBothPixelsBesideACorner)
{
    struct Case {
        const char* name;
        double x0, y0, x1, y1;
        std::vector<Visit> expected;
    };
    const std::vector<Case> cases = {
        {"a still pointer", 5, 5, 5, 5, {{5, 5, false}}},
        {"right", 0, 0, 3, 0, {{0, 0, false}, {1, 0, false}, {2, 0, false}, {3, 0, false}}},
        {"up", 2, 3, 2, 0, {{2, 3, false}, {2, 2, false}, {2, 1, false}, {2, 0, false}}},
        {"a diagonal crosses two corners", 0, 0, 2, 2,
         {{0, 0, false}, {1, 0, true}, {0, 1, false}, {1, 1, false}, {2, 1, true}, {1, 2, false}, {2, 2, false}}},
        {"the other diagonal, leftwards", 2, 0, 0, 2,
         {{2, 0, false}, {1, 0, true}, {2, 1, false}, {1, 1, false}, {0, 1, true}, {1, 2, false}, {0, 2, false}}},
        {"a shallow line changes row inside a column", 0, 0, 4, 1,
         {{0, 0, false}, {1, 0, false}, {2, 0, false}, {2, 1, false}, {3, 1, false}, {4, 1, false}}},
        {"fractions round as a single reading does", 0.4f, 0.6f, 2.49f, 0.6f,
         {{0, 1, false}, {1, 1, false}, {2, 1, false}}},
        {"out of the picture", 1, 7, -2, 7, {{1, 7, false}, {0, 7, false}, {-1, 7, false}, {-2, 7, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = walkOf(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(got, c.expected) << shown(got);
    }
}

// Every pixel whose closed square the segment meets, found the slow way: the
// part of the segment inside each square, by clipping, in exact fractions.
TEST(TrackWalk, MatchesTheSquaresTheSegmentMeetsForManySegments)
{
    LcgRandom random;
    random.seed(20261213);
    for (int n = 0; n < 3000; ++n) {
        const auto coord = [&] { return int(random.next() * 46) - 6; };
        const int x0 = coord(), y0 = coord(), x1 = coord(), y1 = coord();
        SCOPED_TRACE(testing::Message() << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");

        // Entry time of the segment into each square it meets, or none.
        const auto entry = [&](int i, int j) -> std::optional<double> {
            double lo = 0, hi = 1;
            const auto clip = [&](double p, double q) { // p * t <= q
                if (p == 0)
                    return q >= 0;
                const double t = q / p;
                if (p > 0)
                    hi = std::min(hi, t);
                else
                    lo = std::max(lo, t);
                return lo <= hi;
            };
            // In doubled units the square is [2i - 1, 2i + 1], the ends 2 x0 and 2 x1.
            const double dx = 2.0 * (x1 - x0), dy = 2.0 * (y1 - y0);
            if (clip(-dx, 2.0 * x0 - (2.0 * i - 1)) && clip(dx, (2.0 * i + 1) - 2.0 * x0)
                && clip(-dy, 2.0 * y0 - (2.0 * j - 1)) && clip(dy, (2.0 * j + 1) - 2.0 * y0))
                return lo;
            return std::nullopt;
        };
        std::set<std::pair<int, int>> expected;
        for (int i = std::min(x0, x1) - 1; i <= std::max(x0, x1) + 1; ++i)
            for (int j = std::min(y0, y1) - 1; j <= std::max(y0, y1) + 1; ++j)
                if (entry(i, j))
                    expected.insert({i, j});

        const auto got = walkOf(x0, y0, x1, y1);
        std::set<std::pair<int, int>> visited;
        for (const Visit& v : got)
            visited.insert({v.x, v.y});
        ASSERT_EQ(visited, expected) << shown(got);
        ASSERT_EQ(visited.size(), got.size()) << "a pixel visited twice: " << shown(got);
        ASSERT_EQ(got.front(), (Visit{x0, y0, got.front().beside}));
        ASSERT_EQ(std::make_pair(got.back().x, got.back().y), std::make_pair(x1, y1));
        double last = 0;
        for (std::size_t k = 0; k < got.size(); ++k) {
            const double t = *entry(got[k].x, got[k].y);
            ASSERT_GE(t, last) << "out of order at " << k << ": " << shown(got);
            last = t;
            if (k > 0) { // neighbours share a side, but for the corner pair's second
                const int step = std::abs(got[k].x - got[k - 1].x) + std::abs(got[k].y - got[k - 1].y);
                ASSERT_EQ(step, got[k - 1].beside ? 2 : 1) << shown(got);
            }
        }
    }
}

TEST(TrackWalk, PositionsFarBeyondAnyScreenStayBounded)
{
    TrackWalk w(3, 3, 1e30, -1e30);
    int steps = 0;
    while (w.next() && steps < 10)
        ++steps;
    EXPECT_EQ(steps, 10); // it walks on, towards the far end
    EXPECT_GT(w.x(), 3);
    EXPECT_LT(w.y(), 3);
}

namespace {

// Courses made in code: a wall field with boxes in the legend colours.
struct Layout {
    // No legend colour is a palette colour, so a burst's lines show where they start.
    Colour start = rgb(0, 0, 250), goal = rgb(250, 250, 0), path = rgb(200, 30, 30);
    Colour wall = rgb(90, 60, 30); // not a palette colour
    QImage image{480, 360, QImage::Format_RGB32};

    Layout() { image.fill(toQRgb(wall)); }
    Layout& box(int x1, int y1, int x2, int y2, Colour c)
    {
        paintBox(image, x1, y1, x2, y2, c);
        return *this;
    }
    QImage course() const
    {
        QImage img = image;
        writeCourseHeader([&](int x, int y, Colour c) { img.setPixel(x, y, toQRgb(c)); }, start, goal, path, 6);
        return img;
    }
};

// A corridor at rows 160..200: start x 10..39, path 40..399, goal 400..469.
Layout corridor()
{
    Layout l;
    l.box(10, 160, 39, 200, l.start).box(40, 160, 399, 200, l.path).box(400, 160, 469, 200, l.goal);
    return l;
}

// A bent path 21 px wide: right along rows 20..40, down columns 300..320, right
// again along rows 300..320 into the goal.
Layout bend()
{
    Layout l;
    l.box(10, 20, 39, 40, l.start).box(40, 20, 320, 40, l.path).box(300, 20, 320, 320, l.path);
    l.box(300, 300, 439, 320, l.path).box(440, 300, 469, 320, l.goal);
    return l;
}

enum class Outcome { None, Clear, Failure };

struct Event {
    enum Kind { Move, Release, Tick, Held, Lost, Draw } kind;
    float x = 0, y = 0; // Draw: a hazard box from (x, y), 1 x 41 px
};
Event move(float x, float y) { return {Event::Move, x, y}; }
Event release(float x, float y) { return {Event::Release, x, y}; }
Event tick() { return {Event::Tick}; }
// The window's check after a dialog: the button still held, or let go meanwhile.
Event stillHeld() { return {Event::Held}; }
Event letGoBehindADialog() { return {Event::Lost}; }
Event hazardAt(float x, float y) { return {Event::Draw, x, y}; }

// The path along the bend in steps of about 12 px, with a diagonal cut across
// each corner inside the wide path.
std::vector<Event> alongTheBend()
{
    std::vector<Event> e;
    for (int x = 42; x <= 294; x += 12)
        e.push_back(move(float(x), 30));
    e.push_back(move(303, 38)); // diagonal inside the corner
    for (int y = 48; y <= 300; y += 12)
        e.push_back(move(310, float(y)));
    e.push_back(move(318, 309)); // and the second corner
    for (int x = 328; x <= 448; x += 12)
        e.push_back(move(float(x), 310));
    return e;
}

struct TrackCase {
    const char* name;
    Layout layout;
    bool afterGo;
    QPoint press;
    std::vector<Event> events;
    Outcome expected;
    std::optional<QPoint> decidedAt; // where the burst's lines start
};

} // namespace

TEST(JudgingTheTrack, RunsOnFixtureCourses)
{
    Layout cornered = corridor();
    cornered.box(40, 90, 399, 200, cornered.path).box(150, 120, 150, 120, cornered.wall)
        .box(151, 121, 151, 121, cornered.wall);
    Layout thinWall = corridor();
    thinWall.box(200, 160, 200, 200, thinWall.wall);
    Layout fencedGoal = corridor();
    fencedGoal.box(400, 160, 400, 200, fencedGoal.wall);
    Layout edge = corridor();
    edge.box(0, 160, 9, 200, edge.path);
    Layout rightEdge = corridor();
    rightEdge.box(400, 160, 479, 200, rightEdge.path).box(400, 250, 469, 260, rightEdge.goal);
    Layout goalPath = corridor();
    goalPath.path = goalPath.goal;
    goalPath.box(40, 160, 399, 200, goalPath.goal);

    const QPoint inStart(25, 180);
    const std::vector<TrackCase> cases = {
        {"a jump over a 1-px wall fails at the wall", thinWall, true, inStart,
         {move(190, 180), move(210, 180)}, Outcome::Failure, QPoint(200, 180)},
        {"a jump over a hazard fails at the hazard", corridor(), true, inStart,
         {move(240, 180), hazardAt(250, 160), move(262, 180)}, Outcome::Failure, QPoint(250, 180)},
        {"a move exactly through the corner of two wall pixels touches the wall", cornered, true, inStart,
         {move(149, 122), move(152, 119)}, Outcome::Failure, QPoint(151, 121)},
        {"a diagonal move inside the wide path is not a touch", cornered, true, inStart,
         {move(150, 125), move(155, 120), move(160, 180)}, Outcome::None, std::nullopt},
        {"out of the picture and back fails where it left", edge, true, inStart,
         {move(3, 180), move(-30, 180), move(20, 180)}, Outcome::Failure, std::nullopt},
        {"out of the picture into the side panel fails", rightEdge, true, inStart,
         {move(470, 180), move(500, 180)}, Outcome::Failure, QPoint(480, 180)},
        {"into the goal across a wall fails at the wall", fencedGoal, true, inStart,
         {move(390, 180), move(430, 180)}, Outcome::Failure, QPoint(400, 180)},
        {"a jump from the start area onto the goal clears only along the path", corridor(), true, inStart,
         {move(430, 180)}, Outcome::Clear, QPoint(400, 180)},
        {"the same jump during the countdown crosses the path and fails", corridor(), false, inStart,
         {move(430, 180)}, Outcome::Failure, QPoint(40, 180)},
        {"the bent path in 12 px steps clears", bend(), true, QPoint(25, 30), alongTheBend(), Outcome::Clear,
         QPoint(440, 310)},
        {"cutting the bend's corner in one move fails", bend(), true, QPoint(25, 30),
         {move(200, 30), move(310, 200)}, Outcome::Failure, QPoint(207, 41)},
        {"a release on the far side of a wall fails at the wall", thinWall, true, inStart,
         {move(190, 180), release(230, 180)}, Outcome::Failure, QPoint(200, 180)},
        {"a release past a wall onto the goal fails", fencedGoal, true, inStart,
         {move(390, 180), release(430, 180)}, Outcome::Failure, QPoint(400, 180)},
        {"a still pointer under a hazard fails at the tick", corridor(), true, inStart,
         {move(240, 180), hazardAt(240, 160), tick()}, Outcome::Failure, QPoint(240, 180)},
        {"a release behind a dialog during the countdown fails", corridor(), false, inStart,
         {letGoBehindADialog()}, Outcome::Failure, QPoint(25, 180)},
        {"a release behind a dialog after Go! fails where the run last was", corridor(), true, inStart,
         {move(240, 180), letGoBehindADialog(), move(430, 180)}, Outcome::Failure, QPoint(240, 180)},
        {"a button still held after a dialog keeps the run", corridor(), true, inStart,
         {move(240, 180), stillHeld(), move(430, 180)}, Outcome::Clear, QPoint(400, 180)},
        {"a release behind a dialog on a goal-coloured path clears", goalPath, true, inStart,
         {move(240, 180), letGoBehindADialog()}, Outcome::Clear, QPoint(240, 180)},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameFixture f(Start::Yes);
        f.game->loadCourse(QStringLiteral("テストコース"), c.layout.course());
        f.game->move(c.press.x(), c.press.y());
        f.game->press(MouseButton::Left, c.press.x(), c.press.y());
        ASSERT_TRUE(f.game->parts().run.armed());
        if (c.afterGo) {
            f.clock.advance(3.01);
            f.game->tick(GameClock::Countdown);
            ASSERT_FALSE(f.game->parts().run.countingDown());
        }
        // The first frame of a burst shows its lines' common start in a palette
        // colour, where the course shows no palette colour at all.
        std::vector<Colour> before;
        for (const Event& e : c.events) {
            switch (e.kind) {
            case Event::Move: f.game->move(e.x, e.y); break;
            case Event::Release: f.game->release(MouseButton::Left, e.x, e.y); break;
            case Event::Tick: f.clock.advance(0.05); f.game->tick(GameClock::Run); break;
            case Event::Held: f.game->checkButtons(HeldButtons{true, false, false}); break;
            case Event::Lost: f.game->checkButtons(HeldButtons{}); break;
            case Event::Draw: f.game->surface().fillBox(int(e.x), int(e.y), int(e.x), int(e.y) + 40, rgb(10, 200, 10));
                break;
            }
        }
        if (c.decidedAt && f.game->view().clocks.burstFrames) {
            f.game->tick(GameClock::BurstFrame);
            before.push_back(f.game->surface().colourAt(c.decidedAt->x(), c.decidedAt->y()));
        }
        f.settle();
        const RunEnd end = f.game->parts().run.recorder().recording() ? RunEnd::None : f.game->parts().run.recorder().track().end;
        const Outcome got = end == RunEnd::Clear ? Outcome::Clear : end == RunEnd::Failure ? Outcome::Failure : Outcome::None;
        EXPECT_EQ(int(got), int(c.expected));
        EXPECT_EQ(bool(f.game->parts().run.armed()), c.expected == Outcome::None);
        if (c.decidedAt) {
            ASSERT_EQ(before.size(), 1u);
            const Colour at = before.front();
            bool palette = false;
            for (int i = 0; i < 16; ++i)
                palette = palette || at == paletteColour(i);
            EXPECT_TRUE(palette) << "no burst line starts at (" << c.decidedAt->x() << "," << c.decidedAt->y() << ")";
        }
    }
}

TEST(JudgingTheTrack, AHiddenModeRightButtonRunIsNotEndedByTheButtonCheck)
{
    GameFixture f(Start::Yes);
    f.game->parts().records.setHiddenMode(true);
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Right);
    f.game->checkButtons(HeldButtons{});
    EXPECT_TRUE(f.game->parts().run.armed());
    // A left-button run checks the left button, whatever else is held.
    f.loadCourse(TestCourse{});
    f.armAndGo(MouseButton::Left);
    f.game->checkButtons(HeldButtons{false, true, true});
    EXPECT_FALSE(f.game->parts().run.armed());
    // After the run has ended, the check has nothing to do.
    const long draws = f.random.draws;
    f.game->checkButtons(HeldButtons{});
    EXPECT_EQ(f.random.draws, draws);
}
