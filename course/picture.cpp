#include "picture.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <optional>

namespace {

// The most a picture file may hold before its pixel data (headers, colour
// table, masks), and the longest compressed stream read.
constexpr qint64 MaxHeaderBytes = 1024 * 1024;
constexpr qint64 MaxStreamBytes = 32 * 1024 * 1024;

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

qint64 rowBytes(qint64 width, int bits)
{
    return ((width * bits + 31) / 32) * 4;
}

// Qt's reader makes up the rows an uncompressed file lacks from memory it never
// set, so a file that ends before its last row is refused as damaged.
bool pixelDataComplete(const BmpHead& h)
{
    const qint64 start = std::max<qint64>(h.offset, 14 + qint64(h.infoSize));
    return h.fileSize >= start + rowBytes(std::abs(h.width), h.bits) * std::abs(h.height);
}


// The part of a picture that is ever shown: its top-left corner, at most
// MaxShownWidth x MaxShownHeight.
QSize shownSize(const BmpHead& h)
{
    return {int(std::min<qint64>(std::abs(h.width), MaxShownWidth)),
            int(std::min<qint64>(std::abs(h.height), MaxShownHeight))};
}

// The colour table of a 1-, 4- or 8-bit picture (its entries blue, green,
// red), read from `bytes` (the file from its start): 1 << bits entries, those
// past the ones the header counts black. How many it counts, or nothing when
// it counts more than the bits allow or the table runs past `bytes`.
std::optional<int> readColourTable(const BmpHead& h, const QByteArray& bytes, std::array<QRgb, 256>& table)
{
    const int tableSize = 1 << h.bits;
    const qint64 colours = h.coloursUsed == 0 ? tableSize : qint64(h.coloursUsed);
    const qint64 tableAt = 14 + qint64(h.infoSize);
    if (colours > tableSize || tableAt + colours * 4 > bytes.size())
        return std::nullopt;
    table.fill(qRgb(0, 0, 0));
    for (qint64 i = 0; i < colours; ++i) {
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData() + tableAt + i * 4);
        table[std::size_t(i)] = qRgb(p[2], p[1], p[0]);
    }
    return int(colours);
}

// RLE8 and RLE4 pictures are decoded here, into the shown part only: Qt's
// decoder would hold the whole picture, whatever size the header claims, and
// leaves the pixels that a stream skips (a delta, an early end of line or of
// picture) unset. Here they take colour 0 of the colour table, and a stream
// that runs past a row or the picture, or ends before its end-of-picture mark,
// is refused as damaged. Every step of the stream consumes bytes of the file, so
// the time is bounded by the file's size.
QImage decodeRle(const BmpHead& h, const QByteArray& file)
{
    const bool rle8 = h.compression == BiRle8;
    if (h.bits != (rle8 ? 8 : 4) || h.height <= 0 || h.width <= 0 || h.infoSize < 40)
        return {}; // compressed pictures are stored bottom-up only
    const qint64 width = h.width, height = h.height;
    const QSize shown = shownSize(h);

    std::array<QRgb, 256> colours;
    if (!readColourTable(h, file, colours) || h.offset >= file.size())
        return {};
    const QList<QRgb> table(colours.begin(), colours.begin() + (1 << h.bits));

    QImage image(shown, QImage::Format_Indexed8);
    if (image.isNull())
        return {};
    image.setColorTable(table);
    image.fill(0);

    const auto* data = reinterpret_cast<const uchar*>(file.constData());
    qint64 at = h.offset;
    const qint64 end = file.size();
    qint64 x = 0, y = 0; // y counts rows from the bottom
    // The shown row of stream row y, or null when it is not shown.
    auto shownRow = [&]() -> uchar* {
        const qint64 row = height - 1 - y;
        return row < shown.height() ? image.scanLine(int(row)) : nullptr;
    };
    while (at + 2 <= end) {
        const int count = data[at], code = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one colour (RLE8) or of two alternating (RLE4)
            if (y >= height || x + count > width)
                return {};
            if (uchar* row = shownRow())
                for (qint64 i = 0; i < count && x + i < shown.width(); ++i)
                    row[x + i] = uchar(rle8 ? code : (i % 2 ? code & 15 : code >> 4));
            x += count;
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
            if (uchar* row = shownRow())
                for (qint64 i = 0; i < code && x + i < shown.width(); ++i)
                    row[x + i] = rle8 ? data[at + i] : uchar(i % 2 ? data[at + i / 2] & 15 : data[at + i / 2] >> 4);
            x += code;
            at += bytes + (bytes % 2);
        }
    }
    // No end-of-picture mark: complete only when every row has been ended.
    return y >= height ? image : QImage();
}

// The most common pictures (a colour table of 1, 4 or 8 bits, or 24-bit
// colours, uncompressed) are decoded here straight into 32-bit colours, as Qt
// would decode them: a colour-table entry's blue, green and red, a pixel's
// blue, green and red bytes. Only the shown rows are read, each once. A pixel
// naming an entry the table lacks leaves the picture to Qt (null here).
QImage decodePlain(const BmpHead& h, const QByteArray& head, QIODevice& file)
{
    const QSize shown = shownSize(h);
    const qint64 fullRow = rowBytes(std::abs(h.width), h.bits);
    const bool topDown = h.height < 0;
    const int bits = h.bits;
    std::array<QRgb, 256> table{};
    int colours = 0;
    if (bits <= 8) {
        const std::optional<int> counted = readColourTable(h, head, table);
        if (!counted)
            return {};
        colours = *counted;
    }
    // Each byte's two colours of a 4-bit picture, in the order they are shown.
    std::array<quint64, 256> pairColours{};
    if (bits == 4)
        for (int b = 0; b < 256; ++b) {
            const QRgb pair[2] = {table[std::size_t(b >> 4)], table[std::size_t(b & 15)]};
            std::memcpy(&pairColours[std::size_t(b)], pair, sizeof pair);
        }
    QImage image(shown, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const qint64 usedBytes = (qint64(shown.width()) * bits + 7) / 8;
    const qint64 rows = std::abs(h.height);
    // The shown rows lie together in the file (the last ones stored, when
    // bottom-up): read in one piece unless the rows are much wider than shown.
    const qint64 firstStored = topDown ? 0 : rows - shown.height();
    const qint64 together = fullRow * shown.height();
    const bool inOnePiece = together <= 4 * 1024 * 1024;
    QByteArray data(inOnePiece ? together : usedBytes, Qt::Uninitialized);
    if (inOnePiece && (!file.seek(h.offset + firstStored * fullRow) || file.read(data.data(), together) != together))
        return {};
    for (int y = 0; y < shown.height(); ++y) {
        const qint64 stored = topDown ? y : rows - 1 - y;
        const uchar* src = reinterpret_cast<const uchar*>(data.constData());
        if (inOnePiece)
            src += (stored - firstStored) * fullRow;
        else if (!file.seek(h.offset + stored * fullRow) || file.read(data.data(), usedBytes) != usedBytes)
            return {};
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int w = shown.width();
        if (bits == 24) {
            for (int x = 0; x < w; ++x, src += 3)
                out[x] = qRgb(src[2], src[1], src[0]);
            continue;
        }
        auto index = [&](int x) {
            switch (bits) {
            case 8:
                return int(src[x]);
            case 4:
                return (src[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
            default:
                return (src[x >> 3] >> (7 - (x & 7))) & 1;
            }
        };
        if (colours < 1 << bits)
            for (int x = 0; x < w; ++x)
                if (index(x) >= colours)
                    return {};
        if (bits == 8) {
            for (int x = 0; x < w; ++x)
                out[x] = table[src[x]];
        } else if (bits == 4) {
            // A byte is two pixels: both colours are looked up at once.
            const int pairs = w / 2;
            for (int i = 0; i < pairs; ++i)
                std::memcpy(out + 2 * i, &pairColours[src[i]], sizeof(quint64));
            if (w % 2)
                out[w - 1] = table[src[pairs] >> 4];
        } else {
            for (int x = 0; x < w; ++x)
                out[x] = table[index(x)];
        }
    }
    return image;
}

// An uncompressed picture (none or bit fields) cut to its shown part before Qt
// decodes it: a small BMP in memory with the same headers, colour table and
// masks, the shown width and height, and only the shown rows, each cut to the
// shown width. Reading costs the shown part, whatever the header claims.
QImage decodeShownPart(const BmpHead& h, QIODevice& file)
{
    const QSize shown = shownSize(h);
    const qint64 fullRow = rowBytes(std::abs(h.width), h.bits);
    const qint64 shownRow = rowBytes(shown.width(), h.bits);
    const bool topDown = h.height < 0;
    // Bottom-up rows are stored from the last: the shown top rows come last.
    const qint64 firstRow = topDown ? 0 : std::abs(h.height) - shown.height();

    QByteArray head = file.read(h.offset);
    if (head.size() != h.offset)
        return {};
    if (h.compression == BiRgb && h.infoSize >= 40 && (h.bits <= 8 || h.bits == 24)) {
        QImage plain = decodePlain(h, head, file);
        if (!plain.isNull())
            return plain;
    }
    const bool os2 = h.infoSize == 12;
    if (os2) {
        qToLittleEndian<quint16>(quint16(shown.width()), head.data() + 18);
        qToLittleEndian<quint16>(quint16(shown.height()), head.data() + 20);
    } else {
        qToLittleEndian<qint32>(shown.width(), head.data() + 18);
        qToLittleEndian<qint32>(topDown ? -shown.height() : shown.height(), head.data() + 22);
        if (h.compression == BiAlphaBitFields) // the alpha mask is left unused: courses are opaque
            qToLittleEndian<quint32>(BiBitFields, head.data() + 30);
        qToLittleEndian<quint32>(quint32(shownRow * shown.height()), head.data() + 34);
    }

    QByteArray bmp = head;
    bmp.reserve(head.size() + shownRow * shown.height());
    for (int i = 0; i < shown.height(); ++i) {
        if (!file.seek(h.offset + (firstRow + i) * fullRow))
            return {};
        const QByteArray row = file.read(shownRow);
        if (row.size() != shownRow)
            return {};
        bmp += row;
    }
    qToLittleEndian<quint32>(quint32(bmp.size()), bmp.data() + 2);

    QBuffer buffer(&bmp);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    // Known to be a BMP from its headers: neither its content nor Qt's image
    // plug-ins are asked what it is.
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image) || image.size() != shown)
        return {};
    return image;
}

QString unsupportedCompression(quint32 compression)
{
    switch (compression) {
    case 4:
        return QStringLiteral("JPEG で圧縮された BMP には対応していません。");
    case 5:
        return QStringLiteral("PNG で圧縮された BMP には対応していません。");
    default:
        return QStringLiteral("対応していない圧縮形式の BMP です（圧縮形式 %1）。").arg(compression);
    }
}

// Reads the picture from an open device of `size` bytes.
QImage readPicture(QIODevice& file, qint64 size, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QImage();
    };
    const QString damaged = QStringLiteral("画像が壊れています（途中で切れているか、中身が正しくありません）。");
    const QString tooLarge = QStringLiteral("画像が大きすぎます（%1 × %2）。");
    const QByteArray start = file.peek(14 + 124);
    if (start.size() < 2 || start[0] != 'B' || start[1] != 'M')
        return fail(QStringLiteral("BMP 形式の画像ではありません。"));
    BmpHead head;
    if (!readHead(start, size, head))
        return fail(damaged);
    // Every check below reads the headers only: nothing is decoded before the
    // picture is known to fit.
    const bool rle = head.compression == BiRle8 || head.compression == BiRle4;
    const bool uncompressed =
        head.compression == BiRgb || head.compression == BiBitFields || head.compression == BiAlphaBitFields;
    if (!rle && !uncompressed)
        return fail(unsupportedCompression(head.compression));
    if (head.width <= 0 || head.height == 0)
        return fail(QStringLiteral("画像の大きさが正しくありません（%1 × %2）。").arg(head.width).arg(head.height));
    if (head.width > MaxPictureSide || std::abs(head.height) > MaxPictureSide)
        return fail(tooLarge.arg(head.width).arg(std::abs(head.height)));
    constexpr int validBits[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(validBits), std::end(validBits), head.bits) == std::end(validBits))
        return fail(damaged);
    if (head.offset < 14 + qint64(head.infoSize) || head.offset > MaxHeaderBytes || head.offset > size)
        return fail(damaged);

    QImage image;
    if (rle) {
        // A sound stream needs at most two bytes a pixel and two a row.
        const qint64 longest =
            head.offset + 2 * (qint64(head.width) * std::abs(head.height) + std::abs(head.height)) + 2;
        const qint64 bytes = std::min(size, longest);
        if (bytes > MaxStreamBytes)
            return fail(tooLarge.arg(head.width).arg(std::abs(head.height)));
        image = decodeRle(head, file.read(bytes));
    } else {
        if (!pixelDataComplete(head))
            return fail(damaged);
        image = decodeShownPart(head, file);
    }
    if (image.isNull())
        return fail(damaged);
    if (error)
        error->clear();
    return image;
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
    QFile file(path);
    if (!info.isReadable() || !file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("ファイルを読むことができません。"));
    return readPicture(file, file.size(), error);
}

QImage readCoursePictureData(const QByteArray& bytes, QString* error)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readPicture(buffer, copy.size(), error);
}
