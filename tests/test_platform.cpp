// The small platform pieces the game stands on: number texts, text in a
// terminal's columns, the drawing surface, and the course header rules read and
// written through a surface.
#include "course.h"
#include "numbertext.h"
#include "surface.h"
#include "text_columns.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------- numberText

TEST(NumberText, ShortestFormWithLeadingBlankOrMinus)
{
    struct Case { double v; const char* text; };
    // Non-negative numbers start with a blank and negative ones with a minus, and a zero before
    // the decimal point is dropped: 0.85 gives " .85", -0.5 gives "-.5". The float entries widen
    // to doubles with long tails (0.85f is 0.85000002384... as a double), yet their texts are
    // still the short forms.
    const Case cases[] = {
        {0, " 0"},           {5, " 5"},           {60, " 60"},          {0.85, " .85"},
        {12.34, " 12.34"},   {135, " 135"},       {1234, " 1234"},      {13500, " 13500"},
        {-3, "-3"},          {1234567, " 1234567"}, {0.1234567, " .1234567"}, {-0.5, "-.5"},
        {12.5, " 12.5"},     {100.25, " 100.25"},
        // Values the game computes in single precision.
        {12.35f * 100.0f, " 1235"}, {0.85f, " .85"}, {1.05f, " 1.05"}, {29.99f, " 29.99"},
        {0.1f + 0.2f, " .3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberText(c.v), QString::fromLatin1(c.text)) << c.v;
}

// ---------------------------------------------------------------- terminal columns

TEST(TerminalColumns, FullWidthCharactersTakeTwoColumnsAndMarksNone)
{
    struct Case { const char* text; int columns; };
    // A character counts 2 columns when wide or full-width, including one beyond the basic plane,
    // 0 when it is a combining mark, and 1 otherwise. For example, "ステージ1" is 4 × 2 + 1 = 9.
    const Case cases[] = {
        {"", 0},
        {"course 21", 9},
        {"ステージ1", 9},                  // kana wide, the ASCII digit narrow
        {"旧ファイナルステージ", 20},
        {"ステージ１", 10},                 // a full-width digit
        {"ｽﾃｰｼﾞ", 5},                      // half-width kana stay narrow
        {"制限時間: 30 秒", 15},
        {"、。「」〜", 10},                  // ideographic punctuation, the wave dash
        {"\u3000", 2},                     // the ideographic space
        {"が", 2},                          // precomposed
        {"か\u3099", 2},                    // a combining voiced mark adds nothing
        {"e\u0301", 1},                     // nor a combining accent
        {"\U0002000B", 2},                  // beyond the basic plane (a surrogate pair)
        {"한국", 4},
        {"Ω×±", 3},                        // ambiguous width counts as narrow
    };
    for (const Case& c : cases)
        EXPECT_EQ(terminalColumns(QString::fromUtf8(c.text)), c.columns) << c.text;
    // padToColumns adds blanks up to the given column count: 9 columns padded to 12 gain three
    // blanks.
    EXPECT_EQ(padToColumns(QStringLiteral("ステージ1"), 12), QStringLiteral("ステージ1   "));
    // A text already wider than the target (18 columns against 10) comes back whole, not cut.
    EXPECT_EQ(padToColumns(QStringLiteral("ファイナルステージ"), 10), QStringLiteral("ファイナルステージ"));
}

TEST(TerminalColumns, TableColumnsLineUpWhateverTheirCharacters)
{
    // A true flag right-aligns its column. Each column is as wide as its widest cell (4, 20 and 8
    // columns here), and columns are joined by two blanks. So "30 秒", at 5 columns, gets three
    // blanks before it.
    const QStringList lines = alignedRows({{QStringLiteral("番号"), QStringLiteral("ステージ"), QStringLiteral("制限時間")},
                                           {QStringLiteral("21"), QStringLiteral("ステージ1"), QStringLiteral("30 秒")},
                                           {QStringLiteral("15"), QStringLiteral("旧ファイナルステージ"), QStringLiteral("135 秒")},
                                           {QStringLiteral("9"), QStringLiteral("x")}},
                                          {true, false, true});
    // The short last row ends after its last cell with no trailing blanks. That is why only the
    // first three rows are checked for a common end column below.
    const QStringList expected = {
        QStringLiteral("番号  ステージ              制限時間"),
        QStringLiteral("  21  ステージ1                30 秒"),
        QStringLiteral("  15  旧ファイナルステージ    135 秒"),
        QStringLiteral("   9  x"),
    };
    EXPECT_EQ(lines, expected);
    // Every full row ends in the same terminal column.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(terminalColumns(lines[i]), terminalColumns(lines[0])) << lines[i].toStdString();
}

// ---------------------------------------------------------------- Surface

constexpr Colour Green = rgb(0, 255, 0);
using Points = std::initializer_list<std::pair<int, int>>;

// Counts every pixel of the surface that colourAt reports as c, by scanning all rows and columns.
int countColour(const Surface& s, Colour c)
{
    int n = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            n += s.colourAt(x, y) == c;
    return n;
}

QImage solidPicture(int w, int h, Colour c)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(toQRgb(c));
    return img;
}

TEST(Surface, BoxesIncludeBothCorners)
{
    Surface s(618, 360);
    // Corners are inclusive: x 5 to 10 and y 8 to 20 give 6 × 13 = 78 pixels.
    s.fillBox(10, 20, 5, 8, Red); // corners in any order
    EXPECT_EQ(countColour(s, Red), 6 * 13);
    for (const auto& [x, y] : Points{{5, 8}, {10, 20}, {5, 20}, {10, 8}})
        EXPECT_EQ(s.colourAt(x, y), Red) << x << "," << y;
    for (const auto& [x, y] : Points{{4, 8}, {11, 20}, {5, 7}, {10, 21}})
        EXPECT_EQ(s.colourAt(x, y), Black) << x << "," << y;

    // By corner and offsets: dx + 1 by dy + 1 pixels.
    s.fillBoxBy(100, 100, 13, 13, Blue);
    // fillBoxBy(100, 100, 13, 13) covered x and y 100 to 113, which is 14 × 14 pixels.
    EXPECT_EQ(countColour(s, Blue), 14 * 14);
    EXPECT_EQ(s.colourAt(113, 113), Blue);
    EXPECT_EQ(s.colourAt(114, 113), Black);

    // Clipped at the edges, nothing drawn wholly outside.
    s.fillBox(-5, -5, 2, 2, Yellow);
    // The first box keeps only x and y 0 to 2 (3 × 3 pixels). This second box starts at x 700,
    // past the 618-pixel width, and draws nothing.
    s.fillBox(700, 0, 800, 10, Yellow);
    EXPECT_EQ(countColour(s, Yellow), 3 * 3);
}

TEST(Surface, ColourAtRoundsAndIsMinusOneOutside)
{
    Surface s(618, 360);
    s.pset(3, 0, Red);
    s.pset(617, 359, Blue);
    struct Case { double x, y; Colour c; };
    // Coordinates round halves up. 2.5 reads pixel 3 and 2.49 reads pixel 2. -0.5 reads pixel 0,
    // while -0.51 rounds to -1 and is outside. 617.5 rounds to 618, past the last column.
    const Case cases[] = {
        {3, 0, Red},      {2.5, 0, Red},     {3.49, 0.4, Red},  {2.49, 0, Black},
        {617, 359, Blue}, {-0.5, 0, Black},  {-0.51, 0, NoColour}, {0, -1, NoColour},
        {618, 0, NoColour}, {617.5, 359, NoColour}, {0, 360, NoColour}, {-1000, -1000, NoColour},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.colourAt(c.x, c.y), c.c) << c.x << "," << c.y;
}

TEST(Surface, RestoreCopiesThePictureClippedToPictureAndWindow)
{
    // Grey is the window's background, which shows wherever no picture covers it.
    Surface s(618, 360, Grey);
    QImage picture(100, 50, QImage::Format_RGB32);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, toQRgb(rgb(x, y, 7)));
    s.setPicture(picture);
    s.fillBox(0, 0, 617, 359, Green);

    // restore(x, y, w, h) covers x to x + w - 1, here 90 to 123 by 40 to 73. The picture ends at
    // (99, 49), so only 10 × 10 pixels come back and all the others stay green.
    s.restore(90, 40, 34, 34); // reaches past the picture's right and bottom edges
    EXPECT_EQ(countColour(s, Green), 618 * 360 - 10 * 10);
    EXPECT_EQ(s.colourAt(90, 40), rgb(90, 40, 7));
    EXPECT_EQ(s.colourAt(99, 49), rgb(99, 49, 7));
    EXPECT_EQ(s.colourAt(100, 45), Green);
    EXPECT_EQ(s.colourAt(95, 50), Green);

    // -10.4 rounds to -10, so the box covers -10 to 23 and is clipped to 0 to 23 in both
    // directions.
    s.restore(-10.4, -10, 34, 34); // reaches past the window's left and top edges
    EXPECT_EQ(s.colourAt(0, 0), rgb(0, 0, 7));
    EXPECT_EQ(s.colourAt(23, 23), rgb(23, 23, 7));
    EXPECT_EQ(s.colourAt(24, 23), Green);

    // A picture larger than the window: only the part inside is restored.
    Surface small(40, 30);
    small.setPicture(solidPicture(100, 100, Red));
    small.fillBox(0, 0, 39, 29, Blue);
    // The box, 30 to 63 by 20 to 53, is clipped to the 40 x 30 window, again giving 10 × 10
    // pixels.
    small.restore(30, 20, 34, 34);
    EXPECT_EQ(countColour(small, Red), 10 * 10);
    EXPECT_EQ(small.colourAt(30, 20), Red);
    EXPECT_EQ(small.colourAt(29, 20), Blue);
}

TEST(Surface, DirtyRectangleCoversEveryChange)
{
    Surface s(618, 360);
    // A new surface reports all of itself as dirty once. takeDirty hands the rectangle over and
    // leaves it empty.
    EXPECT_EQ(s.takeDirty(), QRect(0, 0, 618, 360));
    EXPECT_TRUE(s.dirty().isEmpty());
    s.fillBox(5, 5, 10, 10, Red);
    // The rectangle grows to cover each change, with inclusive corners. fillBox(5, 5, 10, 10) is 6
    // × 6, and pset(20, 3) then stretches it to (5, 3) to (20, 10).
    EXPECT_EQ(s.dirty(), QRect(5, 5, 6, 6));
    s.pset(20, 3, Red);
    EXPECT_EQ(s.dirty(), QRect(QPoint(5, 3), QPoint(20, 10)));
    EXPECT_EQ(s.takeDirty(), QRect(QPoint(5, 3), QPoint(20, 10)));
    EXPECT_TRUE(s.dirty().isEmpty());

    s.fillBox(-20, -20, -1, -1, Red); // wholly outside: nothing to repaint
    s.pset(618, 0, Red);
    EXPECT_TRUE(s.dirty().isEmpty());
    s.circle(100, 100, 10, Red);
    // A circle of radius 10 centred at (100, 100) marks 90 to 110 in both directions.
    EXPECT_EQ(s.dirty(), QRect(QPoint(90, 90), QPoint(110, 110)));
    s.takeDirty();
    s.fillBox(600, 350, 700, 400, Red); // clipped to the surface
    EXPECT_EQ(s.takeDirty(), QRect(QPoint(600, 350), QPoint(617, 359)));
}

TEST(Surface, ClearRemovesEveryDrawing)
{
    QImage picture = solidPicture(480, 360, Blue);
    picture.setPixel(7, 7, toQRgb(Yellow));
    Surface s(618, 360, Grey);
    s.setPicture(picture);
    // The picture with Grey beyond its 480 columns, copied before any drawing, is what clear must
    // bring back.
    const QImage clean = s.image().copy();
    s.fillBox(0, 0, 617, 359, Red);
    // Line width and solid fill are changed before clearing. clear must still give back the clean
    // image and mark the whole surface as dirty.
    s.setLineWidth(5);
    s.line(0, 0, 617, 359, Green);
    s.setFillSolid(true);
    s.circle(300, 180, 40, Yellow);
    ASSERT_NE(s.image(), clean);
    s.takeDirty();
    s.clear();
    EXPECT_EQ(s.image(), clean);
    EXPECT_EQ(s.takeDirty(), QRect(0, 0, 618, 360));
    // (7, 7) is the picture's one yellow pixel, and x 480 is the first column beyond the picture.
    EXPECT_EQ(s.colourAt(7, 7), Yellow);
    EXPECT_EQ(s.colourAt(480, 0), Grey);
}

TEST(Surface, EraseBringsBackPictureAndBackgroundBeyondIt)
{
    Surface s(618, 360, Black);
    s.setPicture(solidPicture(480, 360, Green));
    // Setting the background after the picture makes the area beyond x 479 Grey.
    s.setBackground(Grey);
    s.fillBox(470, 10, 500, 30, Red);
    // The box is x 470 to 500 by y 10 to 30. restore brings back only the part within the picture,
    // up to x 479. erase, below, also puts the background into the rest.
    s.restore(470, 10, 31, 21);
    EXPECT_EQ(s.colourAt(475, 20), Green);
    EXPECT_EQ(s.colourAt(490, 20), Red); // restore leaves the panel as it was
    s.erase(470, 10, 31, 21);
    EXPECT_EQ(s.colourAt(475, 20), Green);
    EXPECT_EQ(s.colourAt(490, 20), Grey);
    // x 501 lies just outside the box and shows the Grey that setBackground painted there.
    EXPECT_EQ(s.colourAt(501, 20), Grey);
}

TEST(Surface, AWideLineIsAsThickAsItsWidth)
{
    // Both lines are sampled across a 40-pixel span, wide enough for w up to 12. Each must be
    // exactly w pixels thick.
    for (int w : {2, 5, 12}) {
        Surface s(618, 360, Black);
        s.setLineWidth(w);
        s.line(100, 100, 300, 100, White);
        int rows = 0;
        for (int y = 80; y < 120; ++y)
            rows += s.colourAt(200, y) == White;
        EXPECT_EQ(rows, w) << w;
        s.clear();
        s.line(200, 50, 200, 250, White);
        int cols = 0;
        for (int x = 180; x < 220; ++x)
            cols += s.colourAt(x, 150) == White;
        EXPECT_EQ(cols, w) << w;
    }
}

TEST(Surface, BackgroundShowsOutsideASmallerPicture)
{
    Surface s(618, 360);
    s.setPicture(solidPicture(300, 200, Red));
    EXPECT_EQ(s.colourAt(299, 199), Red);
    EXPECT_EQ(s.colourAt(300, 0), Black);
    s.fillBox(10, 10, 20, 20, Blue);
    // A new background repaints only the area beyond the picture. The blue box at (15, 15) on the
    // picture stays, and Grey covers exactly the 618 × 360 − 300 × 200 pixels outside the picture.
    s.setBackground(Grey);
    struct Case { int x, y; Colour c; };
    for (const Case c : {Case{299, 199, Red}, Case{300, 0, Grey}, Case{0, 200, Grey}, Case{617, 359, Grey},
                         Case{300, 199, Grey}, Case{299, 200, Grey}, Case{15, 15, Blue}}) {
        EXPECT_EQ(s.colourAt(c.x, c.y), c.c) << c.x << "," << c.y;
    }
    EXPECT_EQ(countColour(s, Grey), 618 * 360 - 300 * 200);
    // A new picture keeps the background.
    s.setPicture(solidPicture(100, 100, Yellow));
    // The new 100 x 100 picture replaces drawings within its own area, so (15, 15) turns yellow,
    // while the Grey background stays outside it.
    EXPECT_EQ(s.colourAt(150, 150), Grey);
    EXPECT_EQ(s.colourAt(15, 15), Yellow);
}

// ---------------------------------------------------------------- course header

constexpr Colour S = rgb(0, 0, 255);   // start
constexpr Colour G = rgb(255, 255, 0); // goal
constexpr Colour P = rgb(0, 128, 0);   // path

// The reader holds a reference to the surface, so it must not outlive it. The same holds for
// writerOf.
PixelReader readerOf(const Surface& s)
{
    return [&s](int x, int y) { return s.colourAt(x, y); };
}

PixelWriter writerOf(Surface& s)
{
    return [&s](int x, int y, Colour c) { s.pset(x, y, c); };
}

// A course area with a picture full of a colour that is none of the legend.
Surface courseArea(Colour fill = White)
{
    // The picture covers the whole course area, so Grey never shows and White counts exactly the
    // unpainted pixels.
    Surface s(CourseWidth, CourseHeight, Grey);
    s.setPicture(solidPicture(CourseWidth, CourseHeight, fill));
    return s;
}

TEST(CourseHeader, EveryLimitStepRoundTripsWithDistinctColours)
{
    for (int step = 1; step <= 27; ++step) {
        SCOPED_TRACE(step);
        Surface s = courseArea();
        writeCourseHeader(writerOf(s), S, G, P, step);
        const CourseLegend l = readCourseHeader(readerOf(s));
        EXPECT_EQ(l.startColor, S);
        EXPECT_EQ(l.goalColor, G);
        EXPECT_EQ(l.pathColor, P);
        EXPECT_EQ(l.timeLimit, 5 * step);
        // Nothing but the six header pixels is painted.
        EXPECT_EQ(countColour(s, White), CourseWidth * CourseHeight - 6);
    }
}

TEST(CourseHeader, DigitPixelsAndPaintingOrder)
{
    struct Case { int step; Colour d1, d2, d3; int limit; };
    // The digits are step - 1 in base 3, most significant first, painted as start (0), goal (1) or
    // path (2). Step 6 gives 5 = 0,1,2, that is S, G, P. Step 14 gives 13 = 1,1,1, and step 27
    // gives 26 = 2,2,2. The limit is (value + 1) × 5.
    for (const Case c : {Case{1, S, S, S, 5}, Case{6, S, G, P, 30}, Case{14, G, G, G, 70}, Case{27, P, P, P, 135}}) {
        SCOPED_TRACE(c.step);
        std::vector<std::pair<QPoint, Colour>> painted;
        writeCourseHeader([&](int x, int y, Colour col) { painted.push_back({QPoint(x, y), col}); }, S, G, P, c.step);
        // The three digit pixels come first along the top row. Then start is painted bottom-left,
        // goal bottom-right and path top-right, in that order.
        const std::vector<std::pair<QPoint, Colour>> expected = {
            {QPoint(0, 0), c.d1},   {QPoint(1, 0), c.d2},     {QPoint(2, 0), c.d3},
            {QPoint(0, 359), S},    {QPoint(479, 359), G},    {QPoint(479, 0), P},
        };
        EXPECT_EQ(painted, expected);
        Surface s = courseArea();
        writeCourseHeader(writerOf(s), S, G, P, c.step);
        EXPECT_EQ(readCourseHeader(readerOf(s)).timeLimit, c.limit);
    }
}

// The path colour is tested first and the goal colour second, so equal legend
// colours change what a digit reads back as.
TEST(CourseHeader, EqualLegendColoursReadBackByTheTable)
{
    // reads[k] is the digit that a pixel painted with legend entry k (start, goal, path) reads
    // back as. With goal = path, a goal-painted pixel matches the path colour, which is tested
    // first, so it reads 2.
    struct Case { const char* legend; Colour start, goal, path; int reads[3]; };
    const Case cases[] = {
        {"all different", S, G, P, {0, 1, 2}},
        {"goal = path", S, P, P, {0, 2, 2}},
        {"start = path", P, G, P, {2, 1, 2}},
        {"start = goal", G, G, P, {1, 1, 2}},
        {"all equal", P, P, P, {2, 2, 2}},
        {"all black", Black, Black, Black, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        for (int step = 1; step <= 27; ++step) {
            SCOPED_TRACE(std::string(c.legend) + " step " + std::to_string(step));
            const int v = step - 1;
            // v is split into three base-3 digits, and each is mapped through reads. For example,
            // with start = goal at step 6: v = 5 gives digits 0, 1, 2, which read as 1, 1, 2. That
            // is 9 + 3 + 2 = 14, so the limit is (14 + 1) × 5 = 75.
            const int expected = (9 * c.reads[v / 9] + 3 * c.reads[(v % 9) / 3] + c.reads[v % 3] + 1) * 5;
            Surface s = courseArea();
            writeCourseHeader(writerOf(s), c.start, c.goal, c.path, step);
            EXPECT_EQ(readCourseHeader(readerOf(s)).timeLimit, expected);
        }
    }
}

TEST(CourseHeader, PicturesWithoutHeaderOrOfAnotherSize)
{
    // A digit pixel of a colour that is none of the legend reads as 0.
    Surface s = courseArea();
    writeCourseHeader(writerOf(s), S, G, P, 27);
    // Step 27 writes 2, 2, 2. Replacing the first digit with an unknown colour leaves 0, 2, 2, so
    // the limit is (0 + 6 + 2 + 1) × 5 = 45.
    s.pset(0, 0, rgb(1, 2, 3));
    EXPECT_EQ(readCourseHeader(readerOf(s)).timeLimit, (0 + 6 + 2 + 1) * 5);

    // 300 x 200 in the game's area, black background: every legend corner reads
    // the background, so a black digit pixel reads 2 and any other colour 0.
    QImage small = solidPicture(300, 200, Red);
    small.setPixel(1, 0, toQRgb(Black));
    small.setPixel(2, 0, toQRgb(White));
    // The legend corners at (0, 359), (479, 359) and (479, 0) lie beyond the 300 x 200 picture, so
    // all three read the Black background. The digit pixels read red (0), black (2) and white (0),
    // giving (0 + 6 + 0 + 1) × 5 = 35.
    Surface game(618, 360, Black);
    game.setPicture(small);
    CourseLegend l = readCourseHeader(readerOf(game));
    EXPECT_EQ(l.startColor, Black);
    EXPECT_EQ(l.goalColor, Black);
    EXPECT_EQ(l.pathColor, Black);
    EXPECT_EQ(l.timeLimit, (0 + 6 + 0 + 1) * 5);

    // The same picture in the utility's grey area.
    Surface utility(CourseWidth, CourseHeight, Grey);
    utility.setPicture(small);
    // On a Grey background the black pixel matches no legend colour, so all digits read 0 and the
    // limit is (0 + 1) × 5 = 5.
    l = readCourseHeader(readerOf(utility));
    EXPECT_EQ(l.startColor, Grey);
    EXPECT_EQ(l.pathColor, Grey);
    EXPECT_EQ(l.timeLimit, 5);
}

TEST(CourseHeader, BuiltInCoursesCarryTheirDigits)
{
    struct Row { int number; int digits[3]; };
    // digits[d] picks the course's start (0), goal (1) or path (2) colour expected at header pixel
    // d.
    const Row rows[] = {
        {11, {0, 1, 2}}, {12, {0, 2, 0}}, {13, {0, 2, 2}}, {14, {1, 0, 1}}, {15, {1, 1, 2}}, {21, {0, 1, 2}},
        {22, {0, 2, 0}}, {23, {0, 2, 2}}, {24, {1, 1, 2}}, {25, {2, 0, 1}}, {26, {2, 2, 1}},
    };
    ASSERT_EQ(builtinCourses().size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const BuiltinCourse& c = builtinCourses()[i];
        SCOPED_TRACE(c.number);
        ASSERT_EQ(c.number, rows[i].number);
        Surface s = courseArea();
        // The stored limit divided by 5 is the step that writeCourseHeader takes.
        writeCourseHeader(writerOf(s), c.start, c.goal, c.path, c.timeLimit / 5);
        const Colour legend[3] = {c.start, c.goal, c.path};
        for (int d = 0; d < 3; ++d)
            EXPECT_EQ(s.colourAt(d, 0), legend[rows[i].digits[d]]);
        const CourseLegend l = readCourseHeader(readerOf(s));
        EXPECT_EQ(l.timeLimit, c.timeLimit);
        // Lookup by series and menu index must give back this very course object, compared by
        // address.
        EXPECT_EQ(builtinCourse(c.series, c.menuIndex), &c);
        EXPECT_EQ(builtinStageName(c.series, c.menuIndex), QString::fromUtf8(c.stageName));
    }
}

} // namespace
