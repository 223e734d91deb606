/*
 * Looks up fixed palette colours; only the low four bits of n count, so 17 gives entry 1, dark
 * blue.
 */
#include "colour.h"

Colour paletteColour(int n)
{
    static constexpr Colour table[16] = {
        rgb(0, 0, 0),     rgb(0, 0, 128),   rgb(0, 128, 0),   rgb(0, 128, 128),
        rgb(128, 0, 0),   rgb(128, 0, 128), rgb(128, 128, 0), rgb(192, 192, 192),
        rgb(128, 128, 128), rgb(0, 0, 255), rgb(0, 255, 0),   rgb(0, 255, 255),
        rgb(255, 0, 0),   rgb(255, 0, 255), rgb(255, 255, 0), rgb(255, 255, 255),
    };
    return table[n & 15];
}
