// The assets built into the game: sounds, title picture, lamps, cursor, icons and
// dialog pictures, as the program loads them from its resources; and the help file
// copied beside the programs.
#include "menu_bar.h"
#include "sound.h"
#include "stick_cursor.h"
#include "tessura_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtEndian>
#include <gtest/gtest.h>
#include <ostream>

namespace {

QByteArray resource(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 le32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }

struct Chunk {
    QByteArray id;
    qsizetype body;
    quint32 size;
};

// The chunks of a RIFF/WAVE image in order; the walk must end exactly at the end of
// the file (an odd chunk followed by its pad byte), else the list is empty.
QList<Chunk> walkChunks(const QByteArray& wave)
{
    QList<Chunk> chunks;
    qsizetype at = 12;
    while (at + 8 <= wave.size()) {
        const Chunk c{wave.mid(at, 4), at + 8, le32(wave, at + 4)};
        if (c.body + c.size > wave.size())
            return {};
        chunks << c;
        at = c.body + c.size + (c.size & 1);
    }
    return at == wave.size() ? chunks : QList<Chunk>{};
}

struct SoundCase {
    const char* name;
    qsizetype fileBytes;
    int rate;
    quint32 dataBytes;
};

std::ostream& operator<<(std::ostream& os, const SoundCase& c) { return os << c.name; }

class SoundAsset : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundAsset, IsACompleteEightBitMonoPcmWaveOfTheStatedSize)
{
    const SoundCase& want = GetParam();
    const QByteArray wave = resource(QString::fromLatin1(want.name));
    ASSERT_EQ(wave.size(), want.fileBytes);
    EXPECT_EQ(wave.left(4), "RIFF");
    EXPECT_EQ(le32(wave, 4), quint32(want.fileBytes - 8)) << "RIFF size field";
    EXPECT_EQ(wave.mid(8, 4), "WAVE");

    const QList<Chunk> chunks = walkChunks(wave);
    ASSERT_FALSE(chunks.isEmpty()) << "chunks do not fill the file exactly";
    ASSERT_EQ(chunks.front().id, "fmt ");
    const qsizetype fmt = chunks.front().body;
    EXPECT_GE(chunks.front().size, 16u);
    EXPECT_EQ(le16(wave, fmt), 1) << "PCM";
    EXPECT_EQ(le16(wave, fmt + 2), 1) << "channels";
    EXPECT_EQ(le32(wave, fmt + 4), quint32(want.rate));
    EXPECT_EQ(le32(wave, fmt + 8), quint32(want.rate)) << "bytes per second";
    EXPECT_EQ(le16(wave, fmt + 12), 1) << "block align";
    EXPECT_EQ(le16(wave, fmt + 14), 8) << "bits per sample";
    ASSERT_EQ(chunks.back().id, "data");
    EXPECT_EQ(chunks.back().size, want.dataBytes);

    const WaveInfo info = parseWave(wave);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.sampleRate, want.rate);
    EXPECT_EQ(info.bitsPerSample, 8);
    EXPECT_EQ(info.dataOffset, chunks.back().body);
    EXPECT_EQ(info.dataSize, want.dataBytes);

    // Every sound starts loud and has died away to silence (128) at its end, so a
    // sound cut short by the next one never ends in a click of a loud sample.
    const QByteArray pcm = wave.mid(info.dataOffset, info.dataSize);
    int loudest = 0;
    for (qsizetype i = 0; i < pcm.size() / 10; ++i)
        loudest = std::max(loudest, std::abs(int(quint8(pcm[i])) - 128));
    EXPECT_GE(loudest, 96) << "the first tenth is not loud";
    for (qsizetype i = pcm.size() - pcm.size() / 50; i < pcm.size(); ++i)
        ASSERT_LE(std::abs(int(quint8(pcm[i])) - 128), 2) << "not silent at sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundAsset,
                         ::testing::Values(SoundCase{":/sounds/lamp.wav", 5148, 11025, 5100},
                                           SoundCase{":/sounds/go.wav", 27516, 22050, 27459},
                                           SoundCase{":/sounds/burst.wav", 3124, 22050, 3066}));

TEST(TitlePicture, IsA600By360SixteenColourBmpWithoutWhite)
{
    const QByteArray bmp = resource(QStringLiteral(":/pictures/title.bmp"));
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), "BM");
    EXPECT_EQ(le16(bmp, 28), 4) << "bits per pixel";

    const QImage title = QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(title.size(), QSize(600, 360));
    QSet<QRgb> colours;
    for (int y = 0; y < title.height(); ++y)
        for (int x = 0; x < title.width(); ++x)
            colours.insert(title.pixel(x, y) & 0xffffffu);
    EXPECT_LE(colours.size(), 16);
    // No white anywhere: before a stage is loaded the start colour is white, and no
    // press on the title may arm a run.
    EXPECT_FALSE(colours.contains(0xffffffu));
}

struct PictureCase {
    const char* name;
    int width, height;
};

std::ostream& operator<<(std::ostream& os, const PictureCase& c) { return os << c.name; }

class PictureAsset : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureAsset, LoadsAtItsSize)
{
    const QImage image(QString::fromLatin1(GetParam().name));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureAsset,
                         ::testing::Values(PictureCase{":/pictures/lamp_red.png", 32, 32},
                                           PictureCase{":/pictures/lamp_yellow.png", 32, 32},
                                           PictureCase{":/pictures/lamp_green.png", 32, 32},
                                           PictureCase{":/pictures/icon.png", 32, 32},
                                           PictureCase{":/pictures/icon256.png", 256, 256},
                                           PictureCase{":/pictures/about.png", 32, 32},
                                           PictureCase{":/pictures/tessura.png", 32, 32},
                                           PictureCase{":/pictures/banknotes.png", 229, 130}));

TEST(LampPictures, EachLightsOnlyItsOwnLampTopToBottom)
{
    // The housing holds red, yellow and green from top to bottom; bright pixels of
    // a lamp's colour appear only in its own third of the picture.
    struct Lamp {
        const char* name;
        int band;
        bool (*lit)(QColor);
    };
    const Lamp lamps[] = {
        {":/pictures/lamp_red.png", 0, [](QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; }},
        {":/pictures/lamp_yellow.png", 1,
         [](QColor c) { return c.red() > 200 && c.green() > 170 && c.blue() < 120; }},
        {":/pictures/lamp_green.png", 2, [](QColor c) { return c.green() > 200 && c.red() < 150 && c.blue() < 150; }},
    };
    for (const Lamp& lamp : lamps) {
        const QImage image(QString::fromLatin1(lamp.name));
        ASSERT_EQ(image.size(), QSize(32, 32)) << lamp.name;
        int inBand[3] = {0, 0, 0};
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (lamp.lit(image.pixelColor(x, y)))
                    ++inBand[std::min(2, y * 3 / 30)];
        for (int band = 0; band < 3; ++band) {
            if (band == lamp.band)
                EXPECT_GE(inBand[band], 8) << lamp.name << ": its lamp is not lit";
            else
                EXPECT_EQ(inBand[band], 0) << lamp.name << ": lit in band " << band;
        }
    }
}

TEST(StickCursor, IsMonochromeWithAnOpaqueTipAtTheHotSpot)
{
    const QImage cursor = QImage(stickCursorXpm()).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(cursor.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(cursor.pixel(0, 0)), 255) << "the tip pixel at (0, 0) is the hot spot";
    int black = 0, white = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const QRgb c = cursor.pixel(x, y);
            if (qAlpha(c) == 0)
                continue;
            ASSERT_EQ(qAlpha(c), 255) << "half-transparent at " << x << ", " << y;
            const QRgb rgb = c & 0xffffffu;
            ASSERT_TRUE(rgb == 0 || rgb == 0xffffffu) << "not black or white at " << x << ", " << y;
            ++(rgb == 0 ? black : white);
        }
    // A hand needs both: black outline, white fill.
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
}

TEST(HelpFile, StandsBesideTheProgramsAsUtf8HtmlWhoseContentsLinksAllResolve)
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Vexil.hlp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString html = utf8(bytes);
    ASSERT_FALSE(utf8.hasError()) << "not UTF-8";

    QSet<QString> anchors;
    for (const auto& m : QRegularExpression(QStringLiteral("<a name=\"([^\"]+)\"")).globalMatch(html))
        anchors.insert(m.captured(1));
    EXPECT_TRUE(anchors.contains(QStringLiteral("contents")));
    int links = 0;
    for (const auto& m : QRegularExpression(QStringLiteral("href=\"#([^\"]+)\"")).globalMatch(html)) {
        EXPECT_TRUE(anchors.contains(m.captured(1))) << "broken link #" << qPrintable(m.captured(1));
        ++links;
    }
    EXPECT_GE(links, 10);
    // The texts the player looks for: the menu commands and Tessura's labels.
    for (const char* text : {"ファイルを開く", "開始色", "ゴール色", "通路の色", "ファイルを保存する", "F2", "Go!",
                             "ベストランを再生", "ゴーストを表示", "ベストランを書き出す", "ベストランを読み込む",
                             "Ctrl+R", "Ctrl+G", "Replays", "ランキングを見る", "ランキングに送る", "ランキングの設定",
                             "新しいベストを自動で送る", "ライバルにする", "Ctrl+L", "Ctrl+U", "Board.key", "Outbox"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
}

// The help tells of every menu item and every shortcut of both programs, as
// the programs really build their menus: the next item added to a menu
// without a word in the help fails here.
TEST(HelpFile, NamesEveryMenuItemAndShortcutOfBothPrograms)
{
    QFile file(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Vexil.hlp")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    // What the reader sees: the text, with any run of blanks as one.
    const QString help = document.toPlainText().simplified();

    // Every item of a menu bar, depth first.
    const auto items = [](const QMenuBar& bar) {
        std::vector<QAction*> out;
        QList<QAction*> todo = bar.actions();
        while (!todo.isEmpty()) {
            QAction* a = todo.takeFirst();
            if (a->isSeparator())
                continue;
            out.push_back(a);
            if (a->menu())
                todo = a->menu()->actions() + todo;
        }
        return out;
    };
    QMenuBar gameBar;
    GameMenuBar gameMenus(gameBar);
    QTemporaryDir dir;
    TessuraWindow tessura(dir.path());
    const struct {
        const char* program;
        std::vector<QAction*> actions;
    } programs[] = {{"the game", items(gameBar)}, {"Tessura", items(*tessura.menuBar())}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        EXPECT_GE(p.actions.size(), 10u); // the menus were found
        for (QAction* a : p.actions) {
            // The caption as the menu shows it, without its mnemonic ("(&F)")
            // and the dots of an item that asks more.
            QString caption = a->text();
            caption.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))).remove(QLatin1Char('&'));
            if (caption.endsWith(QStringLiteral("...")))
                caption.chop(3);
            caption = caption.simplified();
            EXPECT_TRUE(help.contains(caption)) << "no word of the item " << qPrintable(caption);
            const QString key = a->shortcut().toString(QKeySequence::PortableText);
            if (!key.isEmpty()) {
                EXPECT_TRUE(help.contains(key)) << "no word of the key " << qPrintable(key) << " ("
                                                << qPrintable(caption) << ")";
            }
        }
    }
    // The keys the programs take beside their menus: help and the colour check.
    for (const char* key : {"F1", "F2"})
        EXPECT_TRUE(help.contains(QString::fromLatin1(key))) << key;
}

} // namespace
