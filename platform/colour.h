#pragma once
// Colours as the game sees them: 24-bit RGB in a 32-bit integer, red in the low
// byte, green in the middle byte, blue in the high byte. -1 stands for "no colour"
// (a point outside the client area) and equals no real colour.
#include <QColor>
#include <QRgb>
#include <cstdint>

using Colour = std::int32_t;

constexpr Colour NoColour = -1;

constexpr Colour rgb(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int redOf(Colour c) { return c & 0xFF; }
constexpr int greenOf(Colour c) { return (c >> 8) & 0xFF; }
constexpr int blueOf(Colour c) { return (c >> 16) & 0xFF; }

constexpr Colour Black = rgb(0, 0, 0);
constexpr Colour White = rgb(255, 255, 255);
constexpr Colour Blue = rgb(0, 0, 255);
constexpr Colour Red = rgb(255, 0, 0);
constexpr Colour Yellow = rgb(255, 255, 0);
constexpr Colour Grey = rgb(192, 192, 192);

// Entry n (0..15) of the 16-colour palette the bursts draw in.
Colour paletteColour(int n);

inline QRgb toQRgb(Colour c) { return qRgb(redOf(c), greenOf(c), blueOf(c)); }
inline Colour fromQRgb(QRgb v) { return rgb(qRed(v), qGreen(v), qBlue(v)); }
inline QColor toQColor(Colour c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }
inline Colour fromQColor(const QColor& c) { return rgb(c.red(), c.green(), c.blue()); }
