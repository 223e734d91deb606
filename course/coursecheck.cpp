/*
 * Builds a CourseCheck from a course area and a legend, and turns it into the report the course
 * maker reads. colourMask turns each legend colour into a pixel mask. checkCourseArea collects the
 * colour faults and stops with NotACourse when the colours cannot define a course. Otherwise it
 * searches the route from start to goal over the three masks, finds the widest square that travels
 * it, and gives the time verdict. realLegendOf decides whether a picture's header is a real
 * legend, and courseCheckReport builds its lines from the CourseCheck fields alone.
 */
#include "coursecheck.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

// Clipped to the mask's 480 x 360 even for a larger image. NoColour or a null image gives an empty
// mask, which the callers read as the colour being absent.
Mask colourMask(const QImage& area, Colour colour)
{
    Mask m;
    if (colour == NoColour || area.isNull())
        return m;
    // Both 32-bit formats already give QRgb scanlines, so only other formats are converted.
    const QImage rgb = area.format() == QImage::Format_RGB32 || area.format() == QImage::Format_ARGB32
        ? area
        : area.convertToFormat(QImage::Format_RGB32);
    // Alpha is masked off on both sides, so an ARGB pixel matches on red, green and blue alone.
    const QRgb want = toQRgb(colour) & 0xFFFFFFu;
    const int w = std::min(rgb.width(), Mask::Width), h = std::min(rgb.height(), Mask::Height);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((line[x] & 0xFFFFFFu) == want && !isCourseHeaderPixel(x, y))
                m.set(x, y);
    }
    return m;
}

bool CourseCheck::has(CourseFault::Kind kind) const
{
    return std::any_of(faults.begin(), faults.end(), [&](const CourseFault& f) { return f.kind == kind; });
}

int earliestClearTicks(int steps)
{
    // Rounds up: 100 steps take (100 + 5) / 6 = 17 ticks, 0.85 s. A missing route (-1) or zero
    // steps gives 0.
    return steps <= 0 ? 0 : (steps + ReferenceStepsPerTick - 1) / ReferenceStepsPerTick;
}

CourseCheck checkCourseArea(const QImage& area, const CourseLegend& legend, const std::array<bool, 3>& assigned)
{
    CourseCheck c;
    c.legend = legend;
    const QImage rgb = area.convertToFormat(QImage::Format_RGB32);
    const std::array<Colour, 3> colours{legend.startColor, legend.goalColor, legend.pathColor};
    std::array<Mask, 3> masks;
    for (int i = 0; i < 3; ++i)
        masks[std::size_t(i)] = colourMask(rgb, colours[std::size_t(i)]);
    const Mask& start = masks[StartRole];
    const Mask& goal = masks[GoalRole];

    // The course maker's faults, each said once: a role without a colour is not
    // also reported absent or equal to another.
    for (int i = 0; i < 3; ++i)
        if (!assigned[std::size_t(i)])
            c.faults.push_back({CourseFault::NotAssigned, i});
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (assigned[std::size_t(i)] && assigned[std::size_t(j)] && colours[std::size_t(i)] == colours[std::size_t(j)])
                c.faults.push_back({CourseFault::SameColour, i, j});
    for (int i = 0; i < 3; ++i)
        if (assigned[std::size_t(i)] && masks[std::size_t(i)].empty())
            c.faults.push_back({CourseFault::Absent, i});
    // With start and goal in one colour their masks hold the same pixels and would touch wherever
    // they are non-empty; that case is left to SameColour.
    if (legend.startColor != legend.goalColor && start.touches(goal)) {
        // Where: the first goal pixel in reading order with a start pixel round it.
        CourseFault f{CourseFault::StartTouchesGoal};
        // The x() < 0 tests end both loops as soon as f.at is set.
        for (int y = 0; y < Mask::Height && f.at.x() < 0; ++y)
            for (int x = 0; x < Mask::Width && f.at.x() < 0; ++x)
                if (goal.test(x, y))
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (start.test(x + dx, y + dy))
                                f.at = QPoint(x, y);
        c.faults.push_back(f);
    }
    // Checked before the early return, so a small area is reported alongside the colour faults.
    // width is the side of the largest square inside the area, and at is that square's centre.
    for (int role : {int(StartRole), int(GoalRole)}) {
        const Mask& m = masks[std::size_t(role)];
        if (m.empty())
            continue;
        CourseFault f{CourseFault::AreaTooSmall, role};
        f.width = widestSpot(m, &f.at);
        // An area at most 4 pixels wide gives width 4 < 5 and a fault; an empty area was skipped
        // above.
        if (f.width < MinAreaWidth)
            c.faults.push_back(f);
    }

    // Without three different colours, each in the picture, there is no course
    // to measure: any route or time would be made up.
    if (c.has(CourseFault::NotAssigned) || c.has(CourseFault::SameColour) || c.has(CourseFault::Absent)) {
        c.verdict = ClearVerdict::NotACourse;
        return c;
    }

    // The route along start, path and goal pixels.
    Mask passable = start;
    passable |= goal;
    passable |= masks[PathRole];
    // reach gets every pixel reachable from the start; route gets the fewest 4-connected steps to
    // any goal pixel, or -1.
    c.reach = reachableFrom(passable, start, &goal, &c.route);
    c.reachable = c.route >= 0;
    if (!c.reachable) {
        // The gap lies between what the start reaches and what the goal reaches. verdict stays
        // Impossible and clearTicks stays -1 from their initialisers.
        c.gap = thinnestWall(c.reach, reachableFrom(passable, goal));
        return c;
    }
    c.best = bestRoute(passable, start, goal);
    c.clearTicks = earliestClearTicks(c.route);
    const double share = c.clearShare();
    // The 1e-9 keeps shares of exactly 0.70 or 1.0 in the lower band despite rounding. For
    // example, a 600-step route takes 100 ticks, or 5 s. Against a 10 s limit that is 0.5,
    // Comfortable; against 6 s it is 0.83, Tight; against 5 s it is exactly 1.0, still Tight.
    c.verdict = share <= ComfortableShare + 1e-9 ? ClearVerdict::Comfortable
        : share <= 1.0 + 1e-9                    ? ClearVerdict::Tight
                                                 : ClearVerdict::Impossible;
    return c;
}

std::optional<CourseLegend> realLegendOf(const QImage& area)
{
    const QImage rgb = area.convertToFormat(QImage::Format_RGB32);
    const CourseLegend legend = readCourseHeader([&](int x, int y) {
        // Pixels outside the image read as NoColour, so a picture too small to reach all three
        // corners is rejected below.
        return rgb.rect().contains(x, y) ? fromQRgb(rgb.pixel(x, y)) : NoColour;
    });
    const std::array<Colour, 3> colours{legend.startColor, legend.goalColor, legend.pathColor};
    for (int i = 0; i < 3; ++i) {
        // Comparing each colour with the next one round the ring checks all three pairs: 0-1, 1-2
        // and 2-0.
        if (colours[std::size_t(i)] == NoColour || colours[std::size_t(i)] == colours[std::size_t((i + 1) % 3)])
            return std::nullopt;
        // colourMask leaves out the header pixels, so a colour seen only in the corners does not
        // count as used.
        if (colourMask(rgb, colours[std::size_t(i)]).empty())
            return std::nullopt;
    }
    if (legend.timeLimit < 5 || legend.timeLimit > 135)
        return std::nullopt;
    return legend;
}

QString courseRoleName(int role)
{
    switch (role) {
    case StartRole:
        return QStringLiteral("開始色");
    case GoalRole:
        return QStringLiteral("ゴール色");
    default:
        return QStringLiteral("通路の色");
    }
}

QString pixelsText(double width)
{
    // Whole within 1e-9: 21.0 shows as "21 ピクセル" and 25.93 as "25.9 ピクセル".
    const bool whole = std::abs(width - std::round(width)) < 1e-9;
    return (whole ? QString::number(int(std::lround(width))) : QString::number(width, 'f', 1))
        + QStringLiteral(" ピクセル");
}

namespace {

QString place(QPoint p)
{
    return QStringLiteral("(x %1, y %2)").arg(p.x()).arg(p.y());
}

QString colourText(Colour c)
{
    return QStringLiteral("(%1, %2, %3)").arg(redOf(c)).arg(greenOf(c)).arg(blueOf(c));
}

QString areaName(int role)
{
    return role == StartRole ? QStringLiteral("スタート") : QStringLiteral("ゴール");
}

// Each fault kind has its own sentence. role and other index the legend colours and role names, so
// they must be 0..2.
QString faultText(const CourseFault& f, const CourseLegend& legend)
{
    const std::array<Colour, 3> colours{legend.startColor, legend.goalColor, legend.pathColor};
    switch (f.kind) {
    case CourseFault::NotAssigned:
        return QStringLiteral("%1がまだ決められていません。絵の色をクリックしてから「%1」をクリックしてください。")
            .arg(courseRoleName(f.role));
    case CourseFault::Absent:
        return QStringLiteral("%1 %2 は絵のどこにも使われていません。")
            .arg(courseRoleName(f.role), colourText(colours[std::size_t(f.role)]));
    case CourseFault::SameColour:
        return QStringLiteral("%1と%2が同じ色です。役目ごとに別の色を選んでください(同じ色では制限時間も正しく記録されません)。")
            .arg(courseRoleName(f.role), courseRoleName(f.other));
    case CourseFault::StartTouchesGoal:
        return QStringLiteral("スタートがゴールにじかに接しています %1。通路を通らずにクリアできてしまいます。").arg(place(f.at));
    case CourseFault::AreaTooSmall:
        return QStringLiteral("%1が小さすぎます。いちばん広い所でも %2 で、%3 以上ないと押しにくく、はみ出しやすくなります。")
            .arg(areaName(f.role), pixelsText(f.width), pixelsText(MinAreaWidth));
    }
    return {};
}

} // namespace

bool sameLegend(const CourseLegend& a, const CourseLegend& b)
{
    return a.startColor == b.startColor && a.goalColor == b.goalColor && a.pathColor == b.pathColor
        && a.timeLimit == b.timeLimit;
}

QString legendText(const CourseLegend& legend)
{
    return QStringLiteral("%1 %2、%3 %4、%5 %6、制限時間 %7 秒")
        .arg(courseRoleName(StartRole), colourText(legend.startColor), courseRoleName(GoalRole),
             colourText(legend.goalColor), courseRoleName(PathRole), colourText(legend.pathColor))
        .arg(legend.timeLimit);
}

namespace {

// The limit line's remark when the header will not hold the limit chosen.
QString limitRemark(const CourseCheck& c)
{
    // 0 means no limit was chosen. For example, 60 s is step 12, digits 1, 0, 2, painted goal,
    // start, path. If goal and path share a colour, the reader takes the first digit as 2, so t =
    // 20 and it reads 105 s.
    if (c.chosenLimit <= 0 || c.chosenLimit == c.legend.timeLimit)
        return {};
    return QStringLiteral(" ※選んだのは %1 秒ですが、同じ色の役目があるためゲームは %2 秒と読みます")
        .arg(c.chosenLimit)
        .arg(c.legend.timeLimit);
}

} // namespace

QString courseCheckReport(const CourseCheck& c)
{
    QStringList lines;
    // NotACourse, reachable and unreachable courses each get their own lines; only a reachable
    // course gets route and time figures.
    if (!c.isCourse()) {
        lines << QStringLiteral("判定: コースになっていません。開始色・ゴール色・通路の色がそれぞれ別の色で、"
                                "どれも絵の中に使われている必要があります。");
        lines << QStringLiteral("制限時間: %1 秒").arg(c.legend.timeLimit) + limitRemark(c);
    } else if (c.reachable) {
        lines << QStringLiteral("到達: スタートからゴールまで行けます。");
        lines << QStringLiteral("いちばん狭い所: %1 %2").arg(pixelsText(c.best.width), place(c.best.at));
        lines << QStringLiteral("最短経路: %1").arg(pixelsText(c.route));
        lines << QStringLiteral("最速クリア: %1 秒 (毎秒 %2 ピクセルの基準の速さで最短経路を進んだとき)")
                     .arg(QString::number(c.clearSeconds(), 'f', 2))
                     .arg(int(std::lround(ReferenceStepsPerTick / TickSeconds)));
        lines << QStringLiteral("制限時間: %1 秒 (最速クリアはその %2%)")
                     .arg(c.legend.timeLimit)
                     .arg(int(std::lround(100 * c.clearShare())))
                + limitRemark(c);
    } else {
        lines << QStringLiteral("到達: ゴールに届きません。スタートから開始色・通路の色・ゴール色の上をたどっても"
                                "ゴールに着きません(四隅の目印の画素は壁として扱います)。");
        if (c.gap.thickness > 0)
            lines << QStringLiteral("いちばん薄い壁: 厚さ %1 %2 (スタートから行ける所とゴールから行ける所が"
                                    "いちばん近づく所)")
                         .arg(pixelsText(c.gap.thickness), place(c.gap.at));
        lines << QStringLiteral("制限時間: %1 秒").arg(c.legend.timeLimit) + limitRemark(c);
    }
    switch (c.verdict) {
    case ClearVerdict::NotACourse:
        break;
    case ClearVerdict::Comfortable:
        lines << QStringLiteral("判定: 余裕あり (最速クリアは制限時間の %1% 以内)").arg(int(ComfortableShare * 100));
        break;
    case ClearVerdict::Tight:
        lines << QStringLiteral("判定: ぎりぎり (最速クリアでも制限時間の %1% を超えます)").arg(int(ComfortableShare * 100));
        break;
    case ClearVerdict::Impossible:
        // An unreachable course is also Impossible, and then nothing is said about speed.
        lines << (c.reachable ? QStringLiteral("判定: クリア不可能 (最速でも制限時間に間に合いません)")
                              : QStringLiteral("判定: クリア不可能"));
        break;
    }
    lines << QString();
    if (c.faults.empty()) {
        lines << QStringLiteral("コース作りの問題: なし");
    } else {
        lines << QStringLiteral("コース作りの問題:");
        for (const CourseFault& f : c.faults)
            lines << QStringLiteral("・") + faultText(f, c.legend);
    }
    return lines.join(QLatin1Char('\n'));
}
