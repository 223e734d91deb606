// The title picture: "Zorvak" in chrome-blue lettering over a yellow lightning bolt
// on a night sky. Drawn in full colour, then every pixel is mapped to a 16-colour
// table that has no white, so no pixel of the title can ever be a course's start colour.
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

QVector<QRgb> titlePalette()
{
    return {
        qRgb(0, 0, 0),       // sky
        qRgb(12, 10, 40),    // glow, outer
        qRgb(28, 22, 84),    // glow, inner; shadow
        qRgb(70, 40, 150),   // bolt halo
        qRgb(150, 100, 230), // sparks
        qRgb(110, 45, 0),    // bolt edge, dark
        qRgb(255, 150, 0),   // bolt edge
        qRgb(255, 215, 0),   // bolt body
        qRgb(255, 250, 150), // bolt core (not white)
        qRgb(0, 50, 140),    // letters, bottom
        qRgb(0, 110, 220),   // letters
        qRgb(40, 190, 255),  // letters
        qRgb(170, 235, 255), // letters, top
        qRgb(190, 190, 200), // small text, stars
        qRgb(90, 90, 110),   // dim stars
        qRgb(0, 20, 60),     // letter rim
    };
}

namespace {
constexpr int W = 600, H = 360;
// The composition is centred on the course area (x 0 to 479): from x = 480 on, the
// game's side panel lays its "制限時間" label over the picture, so only sky is there.
constexpr double CentreX = 240;

QPolygonF boltOutline()
{
    return QPolygonF({{330, -5}, {450, -5}, {368, 132}, {432, 132}, {196, 372}, {283, 188}, {214, 188}});
}

void drawSky(QPainter& p)
{
    // A dim glow round the bolt, dithered between the three darkest colours so it
    // fades smoothly with only 16 colours to spend.
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const QRgb shades[3] = {qRgb(0, 0, 0), qRgb(12, 10, 40), qRgb(28, 22, 84)};
    QImage sky(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double d = std::hypot((x - CentreX - 20) * 0.9, (y - 170) * 1.1) / 360.0;
            const double level = std::pow(std::max(0.0, 1.0 - d), 1.6) * 2.2;
            const int base = std::min(1, int(level));
            const bool up = level - base > (bayer[y % 4][x % 4] + 0.5) / 16.0;
            sky.setPixel(x, y, shades[std::min(2, base + (up ? 1 : 0))]);
        }
    p.drawImage(QRectF(0, 0, W, H), sky);

    QRandomGenerator rng(31337);
    for (int i = 0; i < 110; ++i) {
        const int x = rng.bounded(W), y = rng.bounded(H);
        const bool bright = rng.bounded(5) == 0;
        const QColor c = bright ? QColor(190, 190, 200) : QColor(90, 90, 110);
        p.fillRect(x, y, 1, 1, c);
        if (bright && rng.bounded(3) == 0) {
            p.fillRect(x - 1, y, 3, 1, QColor(90, 90, 110));
            p.fillRect(x, y - 1, 1, 3, QColor(90, 90, 110));
            p.fillRect(x, y, 1, 1, c);
        }
    }
}

// A thin jagged spark that leaves the bolt at `from` heading roughly along `dir`.
void drawSpark(QPainter& p, QPointF from, QPointF dir, int steps, QRandomGenerator& rng)
{
    QPainterPath path(from);
    QPointF at = from;
    for (int i = 0; i < steps; ++i) {
        const double jitterX = rng.bounded(24.0) - 12.0, jitterY = rng.bounded(24.0) - 12.0;
        at += dir + QPointF(jitterX, jitterY);
        path.lineTo(at);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(70, 40, 150), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(QColor(150, 100, 230), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

void drawBolt(QPainter& p)
{
    p.save();
    p.translate(CentreX - 310, 0);
    const QPolygonF bolt = boltOutline();
    QPainterPath outline;
    outline.addPolygon(bolt);
    outline.closeSubpath();

    QRandomGenerator rng(2024);
    drawSpark(p, {400, 40}, {22, 5}, 10, rng);
    drawSpark(p, {345, 150}, {-24, 2}, 5, rng);
    drawSpark(p, {300, 230}, {20, 14}, 6, rng);
    drawSpark(p, {250, 300}, {-20, 10}, 4, rng);
    drawSpark(p, {430, 10}, {10, -8}, 3, rng);

    // Halo: wide soft strokes first, then the body on top.
    for (const auto& [width, colour] : {std::pair{40.0, QColor(28, 22, 84)}, std::pair{24.0, QColor(70, 40, 150)}}) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(colour);
        p.drawPath(outline);
    }
    p.setPen(QPen(QColor(255, 150, 0), 8, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    QLinearGradient body(QPointF(330, 0), QPointF(470, 60));
    body.setColorAt(0.0, QColor(255, 215, 0));
    body.setColorAt(1.0, QColor(255, 190, 0));
    p.setBrush(body);
    p.drawPath(outline);

    // Hot core along the middle of the bolt.
    QPainterPath core(QPointF(392, -5));
    core.lineTo(330, 150);
    core.lineTo(370, 150);
    core.lineTo(214, 352);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 250, 150), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(core);
    p.restore();
}

QPainterPath textPath(const QString& text, const QFont& font, QPointF centre)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF box = path.boundingRect();
    return path.translated(centre - box.center());
}

void drawTitle(QPainter& p)
{
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setPixelSize(128);
    font.setBold(true);
    font.setItalic(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    const QPainterPath title = textPath(QStringLiteral("Zorvak"), font, QPointF(CentreX, 172));

    p.setBrush(QColor(28, 22, 84));
    p.setPen(Qt::NoPen);
    p.drawPath(title.translated(8, 9)); // shadow

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(title);
    p.setPen(QPen(QColor(0, 20, 60), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(title);

    const QRectF box = title.boundingRect();
    QLinearGradient chrome(box.topLeft(), box.bottomLeft());
    chrome.setColorAt(0.00, QColor(170, 235, 255));
    chrome.setColorAt(0.30, QColor(170, 235, 255));
    chrome.setColorAt(0.31, QColor(40, 190, 255));
    chrome.setColorAt(0.52, QColor(40, 190, 255));
    chrome.setColorAt(0.53, QColor(0, 110, 220));
    chrome.setColorAt(0.78, QColor(0, 110, 220));
    chrome.setColorAt(0.79, QColor(0, 50, 140));
    chrome.setColorAt(1.00, QColor(0, 50, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(chrome);
    p.drawPath(title);

    QFont small(QStringLiteral("Nimbus Sans"));
    small.setPixelSize(28);
    small.setBold(true);
    small.setItalic(true);
    const QPainterPath version = textPath(QStringLiteral("v2.0"), small, QPointF(box.right() - 30, box.bottom() + 26));
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(version);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 200));
    p.drawPath(version);

    QFont hint(QStringLiteral("IPAPGothic"));
    hint.setPixelSize(17);
    hint.setBold(true);
    const QPainterPath help = textPath(QStringLiteral("メニュー「ファイル」からステージを選んでスタート"), hint,
                                       QPointF(CentreX, 338));
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(help);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 200));
    p.drawPath(help);
}
} // namespace

QImage makeTitle()
{
    const QImage full = supersample(W, H, 2, [](QPainter& p) {
        drawSky(p);
        drawBolt(p);
        drawTitle(p);
    });
    return quantize(full, titlePalette());
}
