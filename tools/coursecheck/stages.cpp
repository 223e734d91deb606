#include "stages.h"

#include <map>

namespace {

QRect box(int x1, int y1, int x2, int y2)
{
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

const std::map<int, StageHazards>& table()
{
    static const std::map<int, StageHazards> t = {
        // Old stage 4: three corridors with sliding blocks, one with a fixed plug.
        // The lower and upright blocks repeat every 38 ticks, the upper one every 10.
        {14, {14, 38,
              {{"下の通路", box(32, 228, 216, 242)},
               {"縦の通路", box(224, 8, 240, 104)},
               {"上の通路", box(193, 152, 337, 170)}},
              {Blue}}},
        // Old final stage: the platform's loop (104 ticks a lap) and the
        // bouncing square's box (12 ticks across, 10 down).
        {15, {15, 104,
              {{"足場の周回路", box(40, 32, 129, 217)},
               {"跳ねる四角の箱", box(328, 96, 424, 192)}},
              {Black}}},
        // Stage 3: the shutter right of x = 100, 148 ticks down and up.
        {23, {23, 148, {{"シャッター", box(100, 0, 479, 359)}}, {Black}}},
        // Stage 4: wave columns every 28 ticks, lift channels every 22.
        {24, {24, 28,
              {{"波の柱", box(140, 125, 279, 187)},
               {"リフトの溝", box(28, 202, 91, 312)}},
              {Red, Yellow}}},
        // Stage 5: the comb, 26 ticks.
        {25, {25, 26, {{"くしの箱", box(132, 268, 312, 324)}}, {Blue, Black}}},
        // Final stage: the seesaw bar every 64 ticks, the lift every 152.
        {26, {26, 152,
              {{"シーソー", box(160, 8, 261, 87)}, {"リフトの縦穴", box(120, 156, 199, 321)}},
              {Black, Yellow, White}}},
    };
    return t;
}

} // namespace

const StageHazards& stageHazards(int number)
{
    static const StageHazards none;
    const auto it = table().find(number);
    return it == table().end() ? none : it->second;
}
