// Course pictures of any size cost only their shown part, and every refusal
// names its real reason. Every file is made here, byte by byte.
#include "bmp_fixture.h"
#include "fakes.h"
#include "picture.h"
#include "tessura_model.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return path;
}

QRgb direct(int x, int y)
{
    return qRgb(x % 251, y % 241, (x * 3 + y * 5) % 256);
}

QList<QRgb> greyTable(int n)
{
    QList<QRgb> t;
    for (int i = 0; i < n; ++i)
        t << qRgb(i * 255 / (n - 1), (i * 37) % 256, 255 - i * 255 / (n - 1));
    return t;
}

int indexAt(int x, int y, int colours)
{
    return (x / 3 + y / 2) % colours;
}

// Rows of a picture, bottom-up (or top-down), each padded to 4 bytes; `pixel`
// appends one pixel's bits to a bit writer.
QByteArray rows(int w, int h, int bits, bool topDown, const std::function<quint32(int, int)>& value)
{
    QByteArray out;
    const int rowBytes = ((w * bits + 31) / 32) * 4;
    for (int i = 0; i < h; ++i) {
        const int y = topDown ? i : h - 1 - i;
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            const quint32 v = value(x, y);
            if (bits >= 8) {
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = char((v >> (8 * b)) & 0xFF);
            } else {
                const int bit = x * bits;
                row[bit / 8] = char(row[bit / 8] | (v << (8 - bits - bit % 8)));
            }
        }
        out += row;
    }
    return out;
}

QByteArray masks(std::initializer_list<quint32> m)
{
    QByteArray b;
    for (const quint32 v : m) {
        QByteArray four(4, '\0');
        qToLittleEndian<quint32>(v, four.data());
        b += four;
    }
    return b;
}

// A file with an information header of infoSize bytes (40 or 108), the masks
// after a 40-byte header or inside a larger one, then the pixel data.
QByteArray bitFieldsFile(int w, int h, int bits, quint32 compression, int infoSize, const QByteArray& maskBytes,
                         const QByteArray& pixels)
{
    QByteArray b = bmpFile(w, h, bits, compression, {}, QByteArray());
    QByteArray info = b.mid(14, 40);
    put32(info, 0, infoSize);
    QByteArray extra = maskBytes;
    if (infoSize > 40) {
        info += maskBytes;
        info += QByteArray(infoSize - info.size(), '\0');
        extra.clear();
    }
    QByteArray file = b.left(14) + info + extra;
    put32(file, 10, qint32(file.size()));
    file += pixels;
    put32(file, 2, qint32(file.size()));
    return file;
}

struct Format {
    const char* name;
    std::function<QByteArray(int w, int h)> file;
    std::function<QRgb(int x, int y)> colour;
};

std::vector<Format> formats()
{
    const QList<QRgb> t2 = greyTable(2), t16 = greyTable(16), t256 = greyTable(256);
    auto bgrValue = [](int x, int y) {
        const QRgb c = direct(x, y);
        return quint32(qBlue(c) | qGreen(c) << 8 | qRed(c) << 16);
    };
    return {
        {"24 bits, bottom-up", [=](int w, int h) { return bmpFile(w, h, 24, 0, {}, rows(w, h, 24, false, bgrValue)); },
         direct},
        {"24 bits, top-down", [=](int w, int h) { return bmpFile(w, -h, 24, 0, {}, rows(w, h, 24, true, bgrValue)); },
         direct},
        {"8 bits", [=](int w, int h) {
             return bmpFile(w, h, 8, 0, t256, rows(w, h, 8, false, [](int x, int y) { return indexAt(x, y, 256); }));
         },
         [=](int x, int y) { return t256[indexAt(x, y, 256)]; }},
        {"4 bits", [=](int w, int h) {
             return bmpFile(w, h, 4, 0, t16, rows(w, h, 4, false, [](int x, int y) { return indexAt(x, y, 16); }));
         },
         [=](int x, int y) { return t16[indexAt(x, y, 16)]; }},
        {"1 bit", [=](int w, int h) {
             return bmpFile(w, h, 1, 0, t2, rows(w, h, 1, false, [](int x, int y) { return indexAt(x, y, 2); }));
         },
         [=](int x, int y) { return t2[indexAt(x, y, 2)]; }},
        {"32 bits, bit fields", [=](int w, int h) {
             return bitFieldsFile(w, h, 32, 3, 40, masks({0xFF0000, 0xFF00, 0xFF}), rows(w, h, 32, false, bgrValue));
         },
         direct},
        {"32 bits, alpha bit fields", [=](int w, int h) {
             return bitFieldsFile(w, h, 32, 6, 40, masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
                                  rows(w, h, 32, false, [&](int x, int y) { return bgrValue(x, y) | 0xFF000000u; }));
         },
         direct},
        {"32 bits, version 4 header with an alpha mask", [=](int w, int h) {
             return bitFieldsFile(w, h, 32, 3, 108, masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
                                  rows(w, h, 32, false, [&](int x, int y) { return bgrValue(x, y) | 0xFF000000u; }));
         },
         direct},
    };
}

// An RLE8 file of 8192 x 8192 pixels in a few hundred bytes: deltas climb to
// the top row, where a run of colour 3 covers x 0..99; all else is colour 0.
QByteArray rleBomb()
{
    QByteArray s;
    auto out = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes)
            s += char(b);
    };
    for (int y = 0; y < 8191;) {
        const int step = std::min(255, 8191 - y);
        out({0, 2, 0, step});
        y += step;
    }
    out({100, 3, 0, 1});
    return bmpFile(8192, 8192, 8, 1, greyTable(256), s);
}

} // namespace

TEST(PictureLimits, APictureOfAnySizeIsReadAsItsShownPart)
{
    QTemporaryDir dir;
    const QSize sizes[] = {{1000, 700}, {300, 200}, {618, 360}, {2000, 3}, {301, 5}, {7, 361}};
    for (const Format& format : formats()) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::string(format.name) + " " + std::to_string(size.width()) + "x"
                         + std::to_string(size.height()));
            const QString path = writeFile(dir, "p.bmp", format.file(size.width(), size.height()));
            QString why;
            const QImage image = readCoursePicture(path, &why);
            ASSERT_FALSE(image.isNull()) << why.toStdString();
            ASSERT_EQ(image.size(), QSize(std::min(size.width(), 618), std::min(size.height(), 360)));
            int wrong = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    wrong += (image.pixel(x, y) | 0xFF000000u) != (format.colour(x, y) | 0xFF000000u);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(PictureLimits, ATinyRleFileDeclaringAHugePictureHoldsOnlyTheShownPart)
{
    QTemporaryDir dir;
    const QByteArray bomb = rleBomb();
    ASSERT_LT(bomb.size(), 2048);
    const QString path = writeFile(dir, "bomb.bmp", bomb);
    QString why;
    const QImage image = readCoursePicture(path, &why);
    ASSERT_FALSE(image.isNull()) << why.toStdString();
    EXPECT_EQ(image.size(), QSize(618, 360));
    EXPECT_LE(image.sizeInBytes(), 618 * 360 * 4);
    const QList<QRgb> table = greyTable(256);
    // The run covers x 0 to 99 of the top row only. Pixel x 100, and every row below, reads colour
    // 0, where nothing was encoded.
    EXPECT_EQ(image.pixel(0, 0), table[3]);
    EXPECT_EQ(image.pixel(99, 0), table[3]);
    EXPECT_EQ(image.pixel(100, 0), table[0]);
    EXPECT_EQ(image.pixel(0, 1), table[0]);
    EXPECT_EQ(image.pixel(617, 359), table[0]);

    // Both programs open it.
    TessuraModel tessura;
    // The same file also opens through TessuraModel. Pixel (50, 0) lies inside the run, so it must
    // read colour 3 there as well.
    EXPECT_TRUE(tessura.open(path).ok());
    EXPECT_EQ(fromQRgb(tessura.image().pixel(50, 0)), fromQRgb(table[3]));
}

TEST(PictureLimits, EachRefusalNamesItsReason)
{
    QTemporaryDir dir;
    // A valid 480 x 360 picture. Each case changes one field of a copy at its place in the BMP
    // layout: 2 file size, 10 data offset, 18 width, 22 height, 28 bits per pixel, 30 compression.
    const QByteArray good = bmpFile(480, 360, 24, 0, {}, rows(480, 360, 24, false, [](int x, int y) {
                                        return quint32(x + y);
                                    }));
    // The file is taken by value, so every case starts from the unchanged good file, and calls can
    // be nested to change two fields.
    auto with32 = [](QByteArray b, int at, qint32 v) {
        put32(b, at, v);
        return b;
    };
    auto with16 = [](QByteArray b, int at, quint16 v) {
        put16(b, at, v);
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"JPEG in a BMP", with32(good, 30, 4), "JPEG"},
        {"PNG in a BMP", with32(good, 30, 5), "PNG"},
        {"an unknown compression", with32(good, 30, 9), "圧縮形式 9"},
        {"100000 x 100000", with32(with32(good, 18, 100000), 22, 100000), "大きすぎ"},
        {"20000 wide", with32(with32(good, 18, 20000), 22, 2), "大きすぎ"},
        {"100000 high, top-down", with32(good, 22, -100000), "大きすぎ"},
        {"zero wide", with32(good, 18, 0), "大きさが正しくありません"},
        {"negative width", with32(good, 18, -480), "大きさが正しくありません"},
        {"cut short", good.left(good.size() - 1), "壊れています"},
        {"7 bits per pixel", with16(good, 28, 7), "壊れています"},
        {"pixel data past the end", with32(good, 10, 0x7FFFFFF0), "壊れています"},
        {"a PNG file named .bmp", QByteArray("\x89PNG\r\n\x1a\n", 8) + good.mid(8), "BMP 形式の画像ではありません"},
        {"a text file", QByteArray("BMP? no."), "壊れています"},
        {"empty", QByteArray(), "BMP 形式の画像ではありません"},
    };
    // Each case must be refused by readCoursePicture, by the game when the file is chosen in
    // openCourseFile, and by TessuraModel. All three must name the same reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, "bad.bmp", c.bytes);
        QString why;
        EXPECT_TRUE(readCoursePicture(path, &why).isNull());
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();

        // The game and Tessura show the same reason.
        GameFixture f(Start::Yes);
        f.host.chooser = [&] { return std::optional<QString>(path); };
        f.game->openCourseFile();
        // Exactly one message is allowed, so the game reports a refusal once.
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_TRUE(f.host.messages[0].text.contains(QString::fromUtf8(c.reason)));
        TessuraModel tessura;
        EXPECT_TRUE(tessura.open(path).message.contains(QString::fromUtf8(c.reason)));
    }
}

TEST(PictureLimits, APictureNamingColoursItsTableLacksReadsAsQtReadsIt)
{
    // A short colour table: the pixels past its end are Qt's to show (it is the
    // reading every earlier version of both programs gave such a file).
    QTemporaryDir dir;
    const struct {
        const char* name;
        int bits;
        int colours;
    } cases[] = {{"8 bits, 4 colours", 8, 4}, {"4 bits, 2 colours", 4, 2}, {"1 bit, 1 colour", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 37, h = 11;
        // greyTable needs at least two entries, so the one-colour case builds two and keeps the
        // first.
        const QByteArray bytes = bmpFile(w, h, c.bits, 0, greyTable(std::max(c.colours, 2)).mid(0, c.colours),
                                         rows(w, h, c.bits, false, [&](int x, int y) {
                                             // Indices run up to 1 << min(bits, 3): 0 to 7 at 8
                                             // and 4 bits, 0 to 1 at 1 bit. Each case therefore
                                             // names entries past its table's end (4 to 7, 2 to 7,
                                             // and 1).
                                             return quint32(indexAt(x, y, 1 << std::min(c.bits, 3)));
                                         }));
        const QString path = writeFile(dir, "short.bmp", bytes);
        QString why;
        const QImage ours = readCoursePicture(path, &why);
        ASSERT_FALSE(ours.isNull()) << why.toStdString();
        // Qt's own reading, converted to 32-bit RGB like ours, is the reference, and the whole
        // images must match.
        const QImage qts = QImage(path, "bmp").convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), qts.size());
        EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), qts);
    }
}
