/*
 * Checks one built-in course. checkFile compares the raw BMP bytes with the layout the course
 * table implies. checkCourse then decodes the picture and compares its header legend with the
 * table. It builds a passable mask from the legend colours plus every pixel the hazards show as
 * safe over one cycle, measures route length and narrowest passage, and tests whether each hazard
 * area must be crossed. With play on, a Stage replays the hazards tick by tick while a reach mask
 * grows through safe pixels, and the earliest tick touching the goal is the clear. shownCourse
 * renders through the same Stage.
 */
#include "check.h"

#include "clock.h"
#include "hazards.h"
#include "random.h"
#include "stage_table.h"
#include "stages.h"
#include "surface.h"

#include <QDataStream>
#include <QFile>
#include <algorithm>
#include <array>
#include <memory>

namespace {

// A clock that stands, for hazards that nobody sees.
class StillClock final : public Clock {
public:
    double now() const override { return 1000.0; }
    double timeOfDay() const override { return 3600.0; }
};

// One built-in stage's course with its hazards, and the sets of pixels that are
// safe, start-coloured and goal-coloured in what it shows, kept up to date after
// every hazard tick from the rectangle the tick changed.
class Stage {
public:
    // With no game stage for the course, the routine stays None. The sound callback drops every
    // sound.
    Stage(const BuiltinCourse& course, const QImage& picture)
        : hazards_(surface_, random_, clock_, [](Sound) {})
    {
        const GameStage* stage = gameStageOf(course);
        routine_ = stage ? stage->hazard : HazardRoutine::None;
        surface_.setPicture(picture);
        // The legend is read from the surface after setPicture, so it comes from the pixels the
        // hazards will later repaint.
        legend_ = readCourseHeader([this](int x, int y) { return surface_.colourAt(x, y); });
        inputs_.path = legend_.pathColor;
        // A full refresh fills all three masks once. The takeDirty that follows discards any
        // pending dirty rectangle, so the first tick's refresh covers only what that tick changed.
        refresh(QRect(0, 0, Mask::Width, Mask::Height));
        surface_.takeDirty();
    }

    const Surface& surface() const { return surface_; }
    const Mask& safe() const { return safe_; }
    const Mask& start() const { return start_; }
    const Mask& goal() const { return goal_; }
    // Where the player's pointer stands and whether a run is armed, as the
    // hazards see them.
    void setPlayer(float x, float y, bool armed)
    {
        inputs_.pointerX = x;
        inputs_.pointerY = y;
        inputs_.runArmed = armed;
    }

    void tick()
    {
        // When the routine has no fixed parts, a tick changes nothing and the masks keep their
        // loaded state.
        if (!Hazards::hasFixedParts(routine_))
            return;
        hazards_.fixedTick(routine_, inputs_);
        refresh(surface_.takeDirty());
    }

private:
    // Rebuilds the masks over r one 64-pixel word at a time; pixel x sits at bit x % 64 of word x
    // / 64. which marks the columns of the word inside r and goes to setBits beside the new bits.
    // Example: r spanning x 70..200 visits words 1 to 3, and word 1 covers x 70..127, bits 6 to
    // 63.
    void refresh(QRect r)
    {
        r = r.intersected(QRect(0, 0, Mask::Width, Mask::Height));
        const QImage& img = surface_.image();
        // Only the low 24 bits are compared, so the alpha byte of a scan-line pixel never makes a
        // legend colour fail to match.
        const QRgb s = toQRgb(legend_.startColor) & 0xFFFFFFu, g = toQRgb(legend_.goalColor) & 0xFFFFFFu,
                   p = toQRgb(legend_.pathColor) & 0xFFFFFFu;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int w = r.left() / 64; w <= r.right() / 64; ++w) {
                std::uint64_t st = 0, go = 0, sa = 0, which = 0;
                const int x0 = std::max(r.left(), w * 64), x1 = std::min(r.right(), w * 64 + 63);
                for (int x = x0; x <= x1; ++x) {
                    const std::uint64_t bit = std::uint64_t(1) << (x - w * 64);
                    which |= bit;
                    // Header pixels are marked in which but get no bits, so they are never start,
                    // goal or safe even when coloured like the legend.
                    if (isCourseHeaderPixel(x, y))
                        continue;
                    const QRgb c = line[x] & 0xFFFFFFu;
                    if (c == s)
                        st |= bit;
                    if (c == g)
                        go |= bit;
                    // A pixel is safe when it has any of the three legend colours.
                    if (c == s || c == g || c == p)
                        sa |= bit;
                }
                start_.setBits(y, w, st, which);
                goal_.setBits(y, w, go, which);
                safe_.setBits(y, w, sa, which);
            }
        }
    }

    Surface surface_{GameAreaWidth, GameAreaHeight, Black};
    StillClock clock_;
    LcgRandom random_;
    // hazards_ is built from surface_, random_ and clock_, which are declared above it and so
    // already exist when it is constructed.
    Hazards hazards_;
    HazardRoutine routine_ = HazardRoutine::None;
    CourseLegend legend_;
    HazardInputs inputs_;
    Mask safe_, start_, goal_;
};

// An unreadable file gives an empty array, which checkCourse reports as a missing picture.
QByteArray readPicture(const BuiltinCourse& course)
{
    QFile f(builtinCoursePath(course));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The first 54 bytes of a BMP file: file header and information header.
struct BmpHeaders {
    std::array<uchar, 54> bytes{};
    // A file shorter than 54 bytes leaves the remaining bytes zero.
    explicit BmpHeaders(const QByteArray& b) { std::copy_n(b.constBegin(), std::min<qsizetype>(b.size(), 54), bytes.begin()); }
    template <typename T>
    T at(int offset) const
    {
        T v = 0;
        for (int i = int(sizeof(T)) - 1; i >= 0; --i)
            v = T((v << 8) | bytes[std::size_t(offset + i)]);
        return v;
    }
};

// The file: a BMP file header, then the device-independent bitmap the course
// table asks for (40-byte information header, full colour table, uncompressed
// rows bottom-up).
void checkFile(const BuiltinCourse& c, const QByteArray& b, QStringList& problems)
{
    // Rows are padded to a multiple of 4 bytes. Example: a width of 483 at 8 bits gives 483 bytes,
    // padded to 484.
    const int entries = 1 << c.bitsPerPixel;
    const int rowBytes = (CourseWidth * c.bitsPerPixel / 8 + 3) / 4 * 4;
    const int dibSize = 40 + 4 * entries + rowBytes * CourseHeight;
    // A wrong length stops the check here, so no header field is reported for a file of the wrong
    // size.
    if (b.size() != 14 + dibSize) {
        problems << QStringLiteral("ファイルが %1 バイトです (14 + %2 バイトのはずです)").arg(b.size()).arg(dibSize);
        return;
    }
    const BmpHeaders h(b);
    auto le32 = [&](int at) { return h.at<quint32>(at); };
    auto le16 = [&](int at) { return h.at<quint16>(at); };
    // The file size at offset 2 must equal the real length. The pixel offset at 10 must point just
    // past the two headers and the full colour table.
    if (h.bytes[0] != 'B' || h.bytes[1] != 'M' || le32(2) != quint32(b.size()) || le32(10) != quint32(14 + 40 + 4 * entries))
        problems << QStringLiteral("ファイルヘッダーが違います");
    if (le32(14) != 40)
        problems << QStringLiteral("情報ヘッダーが 40 バイトではありません");
    // A positive height: rows stored bottom-up.
    if (le32(18) != quint32(CourseWidth) || le32(22) != quint32(CourseHeight))
        problems << QStringLiteral("480 × 360 で下の行から並んだ画像ではありません");
    if (le16(26) != 1 || le16(28) != c.bitsPerPixel)
        problems << QStringLiteral("1 ピクセル %1 ビットではありません").arg(c.bitsPerPixel);
    if (le32(30) != 0)
        problems << QStringLiteral("圧縮されています");
    // A colour count of 0 means the full table, so both 0 and entries are accepted.
    const quint32 used = le32(46);
    if (used != 0 && used != quint32(entries))
        problems << QStringLiteral("色の表が %1 色です (%2 色のはずです)").arg(used).arg(entries);
}

// The mask is set over r, clipped to the mask's area by assign.
Mask rectMask(const QRect& r)
{
    Mask m;
    m.assign([](int, int) { return true; }, r);
    return m;
}

} // namespace

CourseReport checkCourse(const BuiltinCourse& course, const CheckOptions& options)
{
    CourseReport rep;
    rep.number = course.number;
    rep.stageName = QString::fromUtf8(course.stageName);
    rep.timeLimit = course.timeLimit;
    const StageHazards& hz = stageHazards(course.number);
    const GameStage* stage = gameStageOf(course);
    rep.hasHazards = stage && stage->hazard != HazardRoutine::None;

    const QByteArray bytes = readPicture(course);
    if (bytes.isEmpty()) {
        rep.problems << QStringLiteral("画像 %1 がありません").arg(builtinCoursePath(course));
        return rep;
    }
    // File-layout problems are recorded but do not stop the check; decoding is still tried.
    checkFile(course, bytes, rep.problems);
    const QImage picture = QImage::fromData(bytes, "BMP");
    if (picture.isNull() || picture.size() != QSize(CourseWidth, CourseHeight)) {
        rep.problems << QStringLiteral("480 × 360 の画像として読めません");
        return rep;
    }
    const CourseLegend legend = readCourseHeader([&](int x, int y) { return fromQRgb(picture.pixel(x, y)); });
    if (legend.startColor != course.start || legend.goalColor != course.goal || legend.pathColor != course.path
        || legend.timeLimit != course.timeLimit)
        rep.problems << QStringLiteral("ヘッダーがステージの表の色と制限時間になりません");

    // The static route: legend pixels of the picture, together with every pixel
    // that the hazards paint safe at some tick of their cycle.
    const Mask start = colourMask(picture, course.start);
    const Mask goal = colourMask(picture, course.goal);
    Mask passable = colourMask(picture, course.path);
    passable |= start;
    passable |= goal;
    // Each pixel safe at any tick of the cycle counts, so the static route can use more than the
    // play can use at any single tick.
    if (rep.hasHazards) {
        Stage s(course, picture);
        for (int t = 0; t < hz.cycle; ++t) {
            s.tick();
            passable |= s.safe();
        }
    }
    // A hazard colour painted into the picture itself is reported wherever it appears.
    for (Colour h : hz.colours)
        if (!colourMask(picture, h).empty())
            rep.problems << QStringLiteral("壁に障害物の色 (%1, %2, %3) が使われています")
                                .arg(redOf(h)).arg(greenOf(h)).arg(blueOf(h));
    if (start.touches(goal))
        rep.problems << QStringLiteral("スタートがゴールに接しています");
    rep.route = shortestRoute(passable, start, goal);
    // Later measures need a route, so the report ends here without one.
    if (rep.route < 0) {
        rep.problems << QStringLiteral("スタートからゴールまでの経路がありません");
        return rep;
    }
    rep.narrowest = narrowestPassage(passable, start, goal);
    // The width limit applies only to stages without hazards.
    if (!rep.hasHazards && rep.narrowest < MinPassage)
        rep.problems << QStringLiteral("%1 ピクセルより狭い通路があります").arg(MinPassage);
    if (rep.route < MinRoute)
        rep.problems << QStringLiteral("最短経路が %1 ピクセルより短くなっています").arg(MinRoute);

    // Every route crosses each hazard: with its area turned to wall none is left.
    for (const HazardArea& a : hz.areas) {
        // The hazard's rectangle is removed from passable. The area counts as crossed when no
        // route is left without it.
        const bool crossed = shortestRoute(passable.minus(rectMask(a.rect)), start, goal) < 0;
        rep.crossings.push_back({QString::fromUtf8(a.name), crossed});
        if (!crossed)
            rep.problems << QStringLiteral("%1を通らずに行ける経路があります").arg(QString::fromUtf8(a.name));
    }

    if (!options.play)
        return rep;

    // The play. The press is on the start colour; during the countdown the
    // pointer may only stand on start-coloured pixels; after "Go!" it moves up to
    // StepsPerTick 4-connected steps a tick through pixels that are safe in that
    // tick's picture, and must stand on a safe pixel after every hazard tick.
    Stage s(course, picture);
    for (int t = 0; t < options.pressAfter; ++t)
        s.tick();
    Mask reach = s.start();
    {
        // The pointer is set at the integer mean of the start pixels, which need not be a start
        // pixel itself. Example: start pixels at x 10..19 give 145 / 10, so x = 14. With no start
        // pixels it stands at (0, 0).
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < Mask::Height; ++y)
            for (int x = 0; x < Mask::Width; ++x)
                if (reach.test(x, y)) {
                    sx += x;
                    sy += y;
                    ++n;
                }
        s.setPlayer(n ? float(sx / n) : 0.0f, n ? float(sy / n) : 0.0f, true);
    }
    for (int t = 0; t < CountdownTicks; ++t) {
        s.tick();
        // Pixels that stopped being start-coloured drop out before the player moves up to
        // StepsPerTick steps within the start area.
        reach &= s.start();
        for (int i = 0; i < StepsPerTick; ++i)
            reach.grow(s.start());
    }
    if (reach.empty()) {
        rep.problems << QStringLiteral("カウントダウンの間ずっと立っていられるスタートの場所がありません");
        return rep;
    }
    Mask seen = reach;
    if (options.reachTicks) {
        options.reachTicks->assign(std::size_t(Mask::Width) * Mask::Height, -1);
        for (int y = 0; y < Mask::Height; ++y)
            for (int x = 0; x < Mask::Width; ++x)
                if (reach.test(x, y))
                    (*options.reachTicks)[std::size_t(y) * Mask::Width + x] = 0;
    }
    // 20 ticks a second, matching clearSeconds' 0.05 s a tick. Example: a 60 s limit gives 1200
    // ticks.
    const int maxTicks = course.timeLimit * 20;
    for (int t = 1; t <= maxTicks; ++t) {
        s.tick();
        // Pixels made unsafe by this tick drop out first; only then does the reach grow through
        // the safe pixels.
        reach &= s.safe();
        for (int i = 0; i < StepsPerTick; ++i)
            reach.grow(s.safe());
        if (options.reachTicks) {
            // fresh holds only pixels first reached this tick, so each pixel keeps its earliest
            // tick.
            const Mask fresh = reach.minus(seen);
            seen |= reach;
            fresh.forEach([&](int x, int y) { (*options.reachTicks)[std::size_t(y) * Mask::Width + x] = t; });
        }
        // The goal is tested after this tick's moves, so clearTick is the first tick at which a
        // reached pixel lies on the goal.
        if (reach.intersects(s.goal())) {
            rep.clearTick = t;
            break;
        }
        if (reach.empty())
            break;
    }
    // The 1e-9 lets a clear exactly at the share pass. Example: a 60 s limit with a 0.7 share
    // allows 42 s, and clearTick 840 gives 42.0 s, which passes.
    if (rep.clearTick < 0)
        rep.problems << QStringLiteral("制限時間内にゴールに届きません");
    else if (rep.clearSeconds() > MaxClearShare * course.timeLimit + 1e-9)
        rep.problems << QStringLiteral("最速クリアが制限時間の %1% より遅くなっています").arg(MaxClearShare * 100);
    return rep;
}

QImage shownCourse(const BuiltinCourse& course, int ticks)
{
    const QImage picture(builtinCoursePath(course));
    Stage s(course, picture);
    for (int t = 0; t < ticks; ++t)
        s.tick();
    // The surface is game-area sized, so only the course's top-left part is copied out.
    return s.surface().image().copy(0, 0, CourseWidth, CourseHeight);
}
