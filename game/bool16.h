#pragma once
// Form1's flags are 16-bit values, as the settings and the hazards' records
// keep them: false is 0, true has every bit set.
#include <cstdint>

using Bool16 = std::int16_t;
constexpr Bool16 True16 = -1;
constexpr Bool16 False16 = 0;
