/*
 * Turns drawn pictures into game assets: supersample paints at a multiple of the size and scales
 * down smoothly, quantize snaps each pixel to the nearest palette colour, and writeIndexedBmp4
 * packs a picture of palette colours into a 16-colour BMP. writeIndexedBmp4 fails on any colour
 * outside the palette, so a picture goes through quantize first unless it is drawn only in palette
 * colours.
 */
#include "pictures.h"

#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

namespace {
// Appends v least significant byte first, the order the BMP header fields use.
void put16(QByteArray& b, quint16 v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}
void put32(QByteArray& b, quint32 v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

int distance(QRgb a, QRgb b)
{
    // Weighted so that green differences count most and blue least, roughly as the eye sees them.
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}
} // namespace

QImage quantize(const QImage& image, const QVector<QRgb>& palette)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // Starts from the first colour and switches only on a strictly smaller distance, so
            // the earlier palette colour wins a tie.
            QRgb best = palette.front();
            for (QRgb c : palette)
                if (distance(line[x], c) < distance(line[x], best))
                    best = c;
            // Full alpha makes the pixel match palette entries built with qRgb when
            // writeIndexedBmp4 looks it up.
            line[x] = best | 0xff000000u;
        }
    }
    return out;
}

bool writeIndexedBmp4(const QImage& image, const QVector<QRgb>& palette, const QString& path)
{
    if (palette.isEmpty() || palette.size() > 16)
        return false;
    const int w = image.width(), h = image.height();
    // Two pixels per byte rounded up, then padded to a multiple of 4 bytes: a width of 229 gives
    // 115 bytes, padded to 116.
    const int rowBytes = ((w + 1) / 2 + 3) / 4 * 4;
    // File header, info header and 16 palette entries of 4 bytes each: 118 bytes.
    const quint32 headerBytes = 14 + 40 + 16 * 4;
    const quint32 imageBytes = quint32(rowBytes) * quint32(h);

    QByteArray bmp;
    bmp.append("BM");
    put32(bmp, headerBytes + imageBytes);
    put32(bmp, 0);
    put32(bmp, headerBytes);
    put32(bmp, 40);
    put32(bmp, quint32(w));
    put32(bmp, quint32(h)); // positive: rows stored bottom-up
    put16(bmp, 1);
    put16(bmp, 4);
    put32(bmp, 0); // uncompressed
    put32(bmp, imageBytes);
    put32(bmp, 2835); // 72 dpi
    put32(bmp, 2835);
    put32(bmp, 16);
    put32(bmp, 0);
    for (int i = 0; i < 16; ++i) {
        // Unused slots are filled with black, so the table always has 16 entries.
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        bmp.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int index = palette.indexOf(line[x] | 0xff000000u);
            if (index < 0)
                return false;
            // The even pixel goes in the high nibble and the odd one in the low nibble.
            row[x / 2] = char(row[x / 2] | (x % 2 ? index : index << 4));
        }
        bmp.append(row);
    }
    // QSaveFile replaces the file only on commit, so a failed write leaves an existing file as it
    // was.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bmp) == bmp.size() && file.commit();
}

QImage supersample(int width, int height, int factor, const std::function<void(QPainter&)>& draw)
{
    QImage big(width * factor, height * factor, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(factor, factor);
        draw(p);
    }
    return big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}
