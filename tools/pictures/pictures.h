#pragma once
// The picture generator's drawing functions, one per asset.
#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>
#include <functional>

class QPainter;

// Writes an image whose every pixel is one of the colours of `palette` (at most 16)
// as an uncompressed 4-bit BMP. Returns false when the file cannot be written or a
// pixel is not in the palette.
bool writeIndexedBmp4(const QImage& image, const QVector<QRgb>& palette, const QString& path);

// Maps every pixel of `image` to the nearest colour of `palette`.
QImage quantize(const QImage& image, const QVector<QRgb>& palette);

// The title picture: 600 x 360, already reduced to titlePalette().
QImage makeTitle();
QVector<QRgb> titlePalette();

enum class Lamp { Red, Yellow, Green };
QImage makeLamp(Lamp lit);              // 32 x 32 traffic light
QImage makeGameIcon(int size);          // window icon, size x size
void drawGameIcon(QPainter& p);         // the game's icon on a 32 x 32 canvas
QImage makeCursor();                    // 32 x 32 black, white and transparent; tip at (0, 0)
QImage makeAboutIcon();                 // 32 x 32 gloved hand with a sparking red rod
QImage makeTessuraIcon(int size);       // eyedropper over a course, size x size
void drawTessuraIcon(QPainter& p);      // Tessura's icon on a 32 x 32 canvas
QImage makeBanknotes();                 // 229 x 130 stack of green banknotes

// Draws at `factor` times the size and scales down with area averaging, which
// gives clean edges on small pictures.
// `draw` paints in the small picture's coordinates; the painter is already scaled.
QImage supersample(int width, int height, int factor, const std::function<void(QPainter&)>& draw);
