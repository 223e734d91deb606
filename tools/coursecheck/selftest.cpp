// coursecheck --self-test: the measures the course check relies on, tried on
// small pictures made here whose answers are known by construction.
#include "selftest.h"

#include "mask.h"

#include <cmath>
#include <cstdio>

namespace {

int failures = 0;

void expect(bool ok, const char* what)
{
    if (!ok) {
        ++failures;
        std::printf("自己検査 不合格: %s\n", what);
    }
}

Mask box(int x1, int y1, int x2, int y2)
{
    Mask m;
    m.assign([](int, int) { return true; }, QRect(QPoint(x1, y1), QPoint(x2, y2)));
    return m;
}

} // namespace

int runSelfTest()
{
    failures = 0;

    // Growing: a lone pixel grown n steps in the open fills the diamond of
    // radius n; inside a one-pixel corridor it fills 2n + 1 pixels; it never
    // leaves the allowed set, and rows wrap neither across words nor edges.
    {
        const Mask open = box(0, 0, Mask::Width - 1, Mask::Height - 1);
        Mask m;
        m.set(100, 100);
        for (int i = 0; i < 6; ++i)
            m.grow(open);
        expect(m.count() == 2 * 6 * 7 + 1, "広い所で 6 歩広げると 85 ピクセルのひし形になる");
        expect(m.test(106, 100) && m.test(97, 103) && !m.test(104, 103), "ひし形の形が正しい");

        Mask line;
        line.set(63, 200);
        for (int i = 0; i < 6; ++i)
            line.grow(box(0, 200, Mask::Width - 1, 200));
        expect(line.count() == 13 && line.test(57, 200) && line.test(69, 200), "通路の中の 1 歩が 64 ピクセルの区切りを越える");

        Mask corner;
        corner.set(479, 0);
        corner.grow(open);
        expect(corner.count() == 3, "絵の角で広げても絵の外に出ない");
    }

    // Shortest route: the steps from the nearest pixel of one set to the nearest
    // of the other, round a wall if need be, and none through a closed wall.
    {
        const Mask from = box(20, 50, 20, 60), to = box(220, 50, 220, 60);
        Mask open = box(10, 40, 240, 70);
        expect(shortestRoute(open, from, to) == 200, "まっすぐな経路が 200 歩");
        expect(shortestRoute(open, box(20, 50, 21, 60), box(21, 55, 22, 55)) == 0, "重なった所どうしは 0 歩");
        Mask detour = open.minus(box(100, 45, 110, 70));
        expect(shortestRoute(detour, from, to) == 200 + 2 * 6, "経路が壁を回り込む (6 行上がって下りる)");
        Mask closed = open.minus(box(100, 40, 110, 70));
        expect(shortestRoute(closed, from, to) == -1, "ふさいだ壁の先へは経路がない");
    }

    // Narrowest passage: upright corridors of several widths between two wide
    // rooms. Every width, even or odd, reads as itself.
    {
        struct Case {
            int width, expected;
        } cases[] = {{1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {12, 12}, {21, 21}};
        for (const Case& c : cases) {
            Mask m = box(10, 10, 90, 90);
            m |= box(10, 260, 90, 340);
            m |= box(50 - c.width / 2, 90, 50 - c.width / 2 + c.width - 1, 260);
            const double w = narrowestPassage(m, box(40, 20, 60, 30), box(40, 320, 60, 330));
            char what[160];
            std::snprintf(what, sizeof what, "幅 %d の通路は %d と測れる (測った値 %.2f)", c.width, c.expected, w);
            expect(std::abs(w - c.expected) < 1e-9, what);
        }
        // The best route avoids a narrow neck when a wider way round exists.
        Mask rooms = box(10, 10, 90, 90);
        rooms |= box(10, 260, 90, 340);
        rooms |= box(48, 90, 50, 260);   // a neck of 3
        rooms |= box(100, 10, 130, 340); // a way round, 31 wide
        rooms |= box(90, 40, 100, 70);
        rooms |= box(90, 280, 100, 320);
        const double w = narrowestPassage(rooms, box(40, 20, 60, 30), box(40, 320, 60, 330));
        expect(w >= 21 && w <= 31, "狭い首ではなくいちばん広い道を通る");
        expect(narrowestPassage(box(10, 10, 90, 90), box(40, 20, 60, 30), box(200, 200, 210, 210)) == 0,
               "経路がなければ 0");
    }

    std::printf("自己検査: %s\n", failures ? "不合格" : "合格");
    return failures ? 1 : 0;
}
