// The built-in stages as players and stored files know them: names (the
// best-time keys), pictures, limits, colours and bit depths, written out here
// so that a changed row in the code fails a test; and the one lookup by name.
#include "course.h"
#include "fakes.h"
#include "hazards.h"
#include "stage_table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <set>

namespace {

// One expected stage row; the number's tens digit is the series (1 old, 2 new) and its units digit
// the menu index plus one, e.g. 23 is new-series index 2.
struct PinnedStage {
    int number;
    Series series;
    int menuIndex;
    const char* name;
    const char* picture;
    int bits;
    Colour start, goal, path;
    int limit;
    bool hazards;
};

// Rows are in the order builtinCourses() and gameStages() must hold: the old series at indices
// 0–4, then the new at 0–5. The tests compare by position, so reordering either table fails.
const PinnedStage Pinned[] = {
    {11, Series::Old, 0, "旧ステージ1", "old-stage-1.bmp", 8, rgb(0, 0, 255), rgb(255, 255, 0), rgb(0, 0, 0), 30, false},
    {12, Series::Old, 1, "旧ステージ2", "old-stage-2.bmp", 8, rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 0, 255), 35, false},
    {13, Series::Old, 2, "旧ステージ3", "old-stage-3.bmp", 4, rgb(0, 0, 255), rgb(255, 255, 0), rgb(255, 0, 0), 45, false},
    {14, Series::Old, 3, "旧ステージ4", "old-stage-4.bmp", 8, rgb(255, 0, 0), rgb(255, 255, 0), rgb(0, 255, 255), 55, true},
    {15, Series::Old, 4, "旧ファイナルステージ", "old-final-stage.bmp", 8, rgb(0, 0, 255), rgb(223, 0, 255), rgb(0, 255, 0), 75, true},
    {21, Series::New, 0, "ステージ1", "new-stage-1.bmp", 8, rgb(0, 0, 0), rgb(0, 0, 255), rgb(255, 0, 0), 30, false},
    {22, Series::New, 1, "ステージ2", "new-stage-2.bmp", 8, rgb(255, 0, 255), rgb(255, 255, 255), rgb(0, 0, 255), 35, false},
    {23, Series::New, 2, "ステージ3", "new-stage-3.bmp", 4, rgb(0, 0, 255), rgb(255, 0, 0), rgb(255, 255, 0), 45, true},
    {24, Series::New, 3, "ステージ4", "new-stage-4.bmp", 8, rgb(0, 0, 79), rgb(255, 255, 255), rgb(0, 0, 255), 75, true},
    {25, Series::New, 4, "ステージ5", "new-stage-5.bmp", 8, rgb(255, 255, 0), rgb(255, 255, 255), rgb(255, 0, 0), 100, true},
    {26, Series::New, 5, "ファイナルステージ", "new-final-stage.bmp", 8, rgb(255, 0, 0), rgb(0, 248, 255), rgb(0, 248, 0), 130, true},
};

TEST(StageTable, EveryRowIsAsStoredFilesAndPlayersKnowIt)
{
    // Both sizes are checked first, so the indexed loop below cannot read past either table, and
    // an added or dropped stage fails here.
    ASSERT_EQ(builtinCourses().size(), std::size(Pinned));
    ASSERT_EQ(gameStages().size(), std::size(Pinned));
    for (std::size_t i = 0; i < std::size(Pinned); ++i) {
        const PinnedStage& p = Pinned[i];
        const BuiltinCourse& c = builtinCourses()[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(c.number, p.number);
        EXPECT_EQ(c.series, p.series);
        EXPECT_EQ(c.menuIndex, p.menuIndex);
        EXPECT_STREQ(c.stageName, p.name);
        EXPECT_EQ(c.bitsPerPixel, p.bits);
        EXPECT_EQ(c.start, p.start);
        EXPECT_EQ(c.goal, p.goal);
        EXPECT_EQ(c.path, p.path);
        EXPECT_EQ(c.timeLimit, p.limit);
        // The row names its picture.
        EXPECT_STREQ(c.picture, p.picture);
        // The path is the resource prefix plus the picture, e.g. "old-stage-1.bmp" gives
        // ":/courses/old-stage-1.bmp". The exists check then requires that picture to be present
        // in the resources.
        EXPECT_EQ(builtinCoursePath(c), QStringLiteral(":/courses/") + QLatin1String(p.picture));
        EXPECT_TRUE(QFile::exists(builtinCoursePath(c)));
        // The final stage is the last item of its series: index 4 for old, 5 for new. So
        // 旧ファイナルステージ (old, 4) expects true and ステージ5 (new, 4) expects false.
        EXPECT_EQ(isFinalStage(c), p.menuIndex == (p.series == Series::Old ? 4 : 5));

        // The game's row for the same stage, in the same place.
        const GameStage& g = gameStages()[i];
        EXPECT_EQ(g.series, p.series);
        EXPECT_EQ(g.menuIndex, p.menuIndex);
        // Addresses are compared, so the game row must refer to this very table entry, not to an
        // equal copy.
        EXPECT_EQ(&g.course(), &c);
        // The hazards column pins only whether some routine is set, not which one.
        EXPECT_EQ(g.hazard != HazardRoutine::None, p.hazards);
        EXPECT_NE(QString::fromUtf8(g.clearLine), QString());
        EXPECT_TRUE(QString::fromUtf8(g.keywordRight).startsWith(QStringLiteral("キーワードは [ ")));
        EXPECT_TRUE(QString::fromUtf8(g.keywordLeft).startsWith(QStringLiteral("キーワードは [ ")));
    }
}

TEST(StageTable, EveryLookupFindsTheSameRow)
{
    for (const PinnedStage& p : Pinned) {
        SCOPED_TRACE(p.name);
        const QString name = QString::fromUtf8(p.name);
        // Lookups by series and index, by name and by number must all return one and the same
        // pointer.
        const BuiltinCourse* c = builtinCourse(p.series, p.menuIndex);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->number, p.number);
        EXPECT_EQ(builtinCourseNamed(name), c);
        EXPECT_EQ(builtinCourseNumbered(p.number), c);
        EXPECT_EQ(builtinStageName(p.series, p.menuIndex), name);
        ASSERT_NE(gameStage(name), nullptr);
        EXPECT_EQ(gameStage(name), gameStageOf(*c));
        EXPECT_EQ(&gameStage(name)->course(), c);
    }
}

TEST(StageTable, NamesMatchOnlyAsExactTexts)
{
    // Names match only as exact texts. Surrounding spaces, a full-width digit, an accelerator
    // suffix, a path ending in a stage name and a stage past either series all miss.
    const QString notStages[] = {
        QString(),
        QStringLiteral("ステージ１"),            // full-width digit, as in the menu captions
        QStringLiteral("ステージ1 "),
        QStringLiteral(" ステージ1"),
        QStringLiteral("ステージ6"),
        QStringLiteral("旧ステージ5"),
        QStringLiteral("ファイナルステージ(&6)"),
        QStringLiteral("/home/player/ステージ1"),
        QStringLiteral("/home/player/ファイナルステージ"),
    };
    for (const QString& name : notStages) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(builtinCourseNamed(name), nullptr);
        EXPECT_EQ(gameStage(name), nullptr);
    }
    // These indices lie just outside each series (old 0–4, new 0–5) or far below it. Each must
    // give null and an empty name.
    const struct { Series series; int index; } noItems[] = {
        {Series::Old, -1}, {Series::Old, 5}, {Series::New, -1}, {Series::New, 6}, {Series::New, -10}};
    for (const auto& n : noItems) {
        EXPECT_EQ(builtinCourse(n.series, n.index), nullptr) << n.index;
        EXPECT_TRUE(builtinStageName(n.series, n.index).isEmpty()) << n.index;
    }
    // These numbers sit on either side of the ranges 11–15 and 21–26.
    for (int number : {0, 10, 16, 20, 27, 31})
        EXPECT_EQ(builtinCourseNumbered(number), nullptr) << number;
}

TEST(CourseHeader, ExactlySixPixelsAreHeaderPixels)
{
    // The course is 480 by 360. The header pixels are the first three of the top row plus the
    // other three corners.
    const std::set<std::pair<int, int>> six = {{0, 0}, {1, 0}, {2, 0}, {0, 359}, {479, 359}, {479, 0}};
    std::set<std::pair<int, int>> found;
    // The scan also probes one pixel beyond every edge, so out-of-range coordinates must be
    // rejected, not wrapped.
    for (int y = -1; y <= 360; ++y)
        for (int x = -1; x <= 480; ++x)
            if (isCourseHeaderPixel(x, y))
                found.insert({x, y});
    EXPECT_EQ(found, six);
    std::set<std::pair<int, int>> listed;
    for (const HeaderPixel& p : HeaderPixels)
        listed.insert({p.x, p.y});
    // The HeaderPixels list and the predicate must name the same six pixels.
    EXPECT_EQ(listed, six);
}

} // namespace
