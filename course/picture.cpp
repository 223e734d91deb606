#include "picture.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// What the file and information headers say, as far as the checks below need.
struct BmpHead {
    qint64 fileSize = 0;
    qint64 offset = 0;     // where the pixel data starts
    quint32 infoSize = 0;  // 12 (OS/2 1.x), 40, 52, 56, 64, 108, 124
    qint64 width = 0;
    qint64 height = 0;     // negative: rows stored top-down
    int bits = 0;
    quint32 compression = 0;
    quint32 coloursUsed = 0;
};

constexpr quint32 BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitFields = 3, BiAlphaBitFields = 6;

bool readHead(const QByteArray& b, qint64 fileSize, BmpHead& h)
{
    if (b.size() < 18 || b[0] != 'B' || b[1] != 'M')
        return false;
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    h.fileSize = fileSize;
    h.offset = u32(10);
    h.infoSize = u32(14);
    // Only the header sizes Windows writes: Qt takes any other size below 40
    // (or one that reads as negative) for the 12-byte OS/2 header and may then
    // make up the picture from unset memory.
    constexpr quint32 known[] = {12, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(known), std::end(known), h.infoSize) == std::end(known))
        return false;
    if (h.infoSize == 12) {
        if (b.size() < 26)
            return false;
        h.width = u16(18);
        h.height = u16(20);
        h.bits = u16(24);
        return true;
    }
    if (b.size() < 54)
        return false;
    h.width = qint32(u32(18));
    h.height = qint32(u32(22));
    h.bits = u16(28);
    h.compression = u32(30);
    h.coloursUsed = u32(46);
    return true;
}

// Qt's reader makes up the rows an uncompressed file lacks from memory it never
// set, so a file that ends before its last row is refused as damaged.
bool pixelDataComplete(const BmpHead& h)
{
    if (std::abs(h.width) > MaxPictureSide || std::abs(h.height) > MaxPictureSide || h.bits > 64)
        return false;
    const qint64 rowBytes = ((std::abs(h.width) * h.bits + 31) / 32) * 4;
    const qint64 start = std::max<qint64>(h.offset, 14 + qint64(h.infoSize));
    return h.fileSize >= start + rowBytes * std::abs(h.height);
}

// RLE8 and RLE4 pictures are decoded here: Qt's decoder leaves the pixels that a
// stream skips (a delta, an early end of line or of picture) unset. Here they take
// colour 0 of the colour table, and a stream that runs past a row or the picture,
// or ends before its end-of-picture mark, is refused as damaged.
QImage decodeRle(const BmpHead& h, const QByteArray& file)
{
    const bool rle8 = h.compression == BiRle8;
    if (h.bits != (rle8 ? 8 : 4) || h.height <= 0 || h.width <= 0 || h.infoSize < 40)
        return {}; // compressed pictures are stored bottom-up only
    const int width = int(h.width), height = int(h.height);

    const int tableSize = 1 << h.bits;
    const qint64 colours = h.coloursUsed == 0 ? tableSize : qint64(h.coloursUsed);
    const qint64 tableAt = 14 + qint64(h.infoSize);
    if (colours > tableSize || tableAt + colours * 4 > file.size() || h.offset >= file.size())
        return {};
    QList<QRgb> table(tableSize, qRgb(0, 0, 0));
    for (qint64 i = 0; i < colours; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(file.constData() + tableAt + i * 4);
        table[i] = qRgb(p[2], p[1], p[0]);
    }

    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    image.setColorTable(table);
    image.fill(0);

    const auto* data = reinterpret_cast<const uchar*>(file.constData());
    qint64 at = h.offset;
    const qint64 end = file.size();
    int x = 0, y = 0; // y counts rows from the bottom
    auto put = [&](int value) { image.scanLine(height - 1 - y)[x++] = uchar(value); };
    while (at + 2 <= end) {
        const int count = data[at], code = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one colour (RLE8) or of two alternating (RLE4)
            if (y >= height || x + count > width)
                return {};
            for (int i = 0; i < count; ++i)
                put(rle8 ? code : (i % 2 ? code & 15 : code >> 4));
        } else if (code == 0) { // end of line
            x = 0;
            ++y;
        } else if (code == 1) { // end of picture
            return image;
        } else if (code == 2) { // move right and up
            if (at + 2 > end)
                return {};
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (x > width || y > height)
                return {};
        } else { // `code` pixels as they stand, padded to a 16-bit boundary
            const qint64 bytes = rle8 ? code : (code + 1) / 2;
            if (y >= height || x + code > width || at + bytes > end)
                return {};
            for (int i = 0; i < code; ++i)
                put(rle8 ? data[at + i] : (i % 2 ? data[at + i / 2] & 15 : data[at + i / 2] >> 4));
            at += bytes + (bytes % 2);
        }
    }
    // No end-of-picture mark: complete only when every row has been ended.
    return y >= height ? image : QImage();
}

} // namespace

QImage readCoursePicture(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("ファイルが見つかりません。"));
    if (!info.isFile())
        return fail(QStringLiteral("ファイルではありません。"));
    if (!info.isReadable())
        return fail(QStringLiteral("ファイルを読むことができません。"));

    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return fail(QStringLiteral("BMP 形式の画像ではありません。"));
    QSize size = reader.size();
    size.setHeight(std::abs(size.height())); // a top-down picture reports a negative height
    if (!size.isValid() || size.isEmpty())
        return fail(QStringLiteral("画像の大きさが正しくありません。"));
    if (size.width() > MaxPictureSide || size.height() > MaxPictureSide
        || qint64(size.width()) * size.height() > MaxPicturePixels)
        return fail(QStringLiteral("画像が大きすぎます。"));

    const QString damaged = QStringLiteral("画像が壊れているか、読み込めない形式です。");
    QImage image;
    QFile file(path);
    BmpHead head;
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("ファイルを読むことができません。"));
    if (!readHead(file.peek(54), file.size(), head))
        return fail(damaged);
    if (head.compression == BiRle8 || head.compression == BiRle4) {
        // A sound stream needs at most two bytes a pixel and two a row.
        const qint64 longest = head.offset + 2 * (qint64(size.width()) * size.height() + size.height()) + 2;
        image = decodeRle(head, file.read(std::min(file.size(), longest)));
    } else {
        const bool uncompressed = head.compression == BiRgb || head.compression == BiBitFields
                                  || head.compression == BiAlphaBitFields;
        if (!uncompressed || !pixelDataComplete(head))
            return fail(damaged);
        if (!reader.read(&image))
            image = QImage();
    }
    if (image.isNull())
        return fail(damaged);
    if (error)
        error->clear();
    return image;
}
