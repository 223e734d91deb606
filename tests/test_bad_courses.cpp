// Hostile course files in both programs, and a settings folder that cannot be
// written. Every bad file is made here, byte by byte, from a good course.
#include "bmp_fixture.h"
#include "fakes.h"
#include "picture.h"
#include "tessura_model.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- BMP files

// The picture as 24-bit rows, bottom-up, or top-down for a negative height.
QByteArray rgb24(const QImage& image, bool topDown = false)
{
    QByteArray rows;
    const int pad = (4 - image.width() * 3 % 4) % 4;
    for (int i = 0; i < image.height(); ++i) {
        const int y = topDown ? i : image.height() - 1 - i;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            rows += bgr(c);
        }
        rows += QByteArray(pad, '\0');
    }
    return rows;
}

// The test course with its colours as a colour table: 0 wall, 1 start, 2 goal, 3 path.
const TestCourse course;
const QList<QRgb> courseTable = {toQRgb(course.wall), toQRgb(course.start), toQRgb(course.goal),
                                 toQRgb(course.path)};

int indexOf(QRgb c)
{
    return int(courseTable.indexOf(c | 0xFF000000u));
}

// The test course run-length encoded (RLE8 or RLE4): wall is colour 0 and is
// skipped with deltas and ends of line, the three digit pixels go as one
// absolute run, everything else as runs.
QByteArray courseRle(bool rle8)
{
    const QImage img = course.image();
    QByteArray s;
    auto out = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes)
            s += char(b);
    };
    for (int y = img.height() - 1; y >= 0; --y) {
        int x = 0;
        if (y == 0) { // digits: start, goal, path
            const int a = indexOf(img.pixel(0, 0)), b = indexOf(img.pixel(1, 0)), c = indexOf(img.pixel(2, 0));
            if (rle8)
                out({0, 3, a, b, c, 0});
            else
                out({0, 3, a << 4 | b, c << 4});
            x = 3;
        }
        while (x < img.width()) {
            const int colour = indexOf(img.pixel(x, y));
            int n = 1;
            while (x + n < img.width() && n < 254 && indexOf(img.pixel(x + n, y)) == colour)
                ++n;
            if (colour == 0 && x + n == img.width())
                break; // the rest of the row is wall: end of line
            if (colour == 0)
                out({0, 2, n, 0}); // skip the wall
            else
                out({n, rle8 ? colour : colour << 4 | colour});
            x += n;
        }
        out({0, 0});
    }
    out({0, 1});
    return s;
}

QByteArray goodCourse()
{
    return bmpFile(480, 360, 24, 0, {}, rgb24(course.image()));
}

QByteArray withField32(QByteArray b, int at, qint32 v)
{
    put32(b, at, v);
    return b;
}

QByteArray withField16(QByteArray b, int at, quint16 v)
{
    put16(b, at, v);
    return b;
}

// An 8 x 6 picture in RLE8 or RLE4 (16-colour table) with the given stream.
QByteArray smallRle(bool rle8, const QByteArray& stream, int height = 6)
{
    QList<QRgb> table;
    for (int i = 0; i < 16; ++i)
        table << toQRgb(paletteColour(i));
    return bmpFile(8, height, rle8 ? 8 : 4, rle8 ? 1 : 2, table, stream);
}

struct BadFile {
    std::string name;
    QByteArray bytes;
};

std::vector<BadFile> badFiles()
{
    const QByteArray good = goodCourse();
    std::vector<BadFile> files = {
        {"empty", QByteArray("")},
        {"wrong magic BA", withField16(good, 0, 0x4142)},
        {"wrong magic MB", withField16(good, 0, 0x424D)},
        {"a PNG signature", QByteArray("\x89PNG\r\n\x1a\n", 8) + good.mid(8)},
        {"zero by zero", bmpFile(0, 0, 24, 0, {}, {})},
        {"negative width", bmpFile(-480, 360, 24, 0, {}, rgb24(course.image()))},
        {"100000 x 100000", withField32(withField32(good, 18, 100000), 22, 100000)},
        {"16384 x 16384", withField32(withField32(good, 18, 16384), 22, 16384)},
        {"20000 wide", withField32(withField32(good, 18, 20000), 22, 2)},
        {"100000 high top-down", withField32(good, 22, -100000)},
        {"no pixel data", good.left(54)},
        {"half the pixel data", good.left(54 + (good.size() - 54) / 2)},
        {"last byte missing", good.left(good.size() - 1)},
        {"pixel data offset past the end", withField32(good, 10, 0x7FFFFFF0)},
        {"bits per pixel 7", withField16(good, 28, 7)},
        {"unknown compression", withField32(good, 30, 9)},
        {"JPEG compression", withField32(good, 30, 4)},
        {"information header size 1000", withField32(good, 14, 1000)},
        {"information header size 20", withField32(good, 14, 20)},
        // Its header size reads as negative, which Qt took for an OS/2 header of
        // a 98 x 34 picture and filled from unset memory.
        {"a negative information header size",
         QByteArray::fromHex("424d9610000001010190620100" "20b91c019062002200010010000001")},
        {"RLE8 run past the row", smallRle(true, QByteArray("\x09\x01\x00\x00\x00\x01", 6))},
        {"RLE8 absolute run past the row", smallRle(true, QByteArray("\x00\x09" "123456789" "\x00\x00\x00\x01", 15))},
        {"RLE8 absolute run past the data", smallRle(true, QByteArray("\x00\x20\x01\x02", 4))},
        {"RLE8 delta out of the picture", smallRle(true, QByteArray("\x00\x02\x10\x00\x00\x01", 6))},
        {"RLE8 delta above the top", smallRle(true, QByteArray("\x00\x02\x00\x07\x00\x01", 6))},
        {"RLE8 more rows than the picture", smallRle(true, QByteArray("\x08\x01\x00\x00\x08\x01\x00\x00\x08\x01\x00\x01", 12), 1)},
        {"RLE8 no end of picture", smallRle(true, QByteArray("\x08\x01\x00\x00\x08\x02", 6))},
        {"RLE8 empty stream", smallRle(true, QByteArray())},
        {"RLE8 top-down", withField32(smallRle(true, QByteArray("\x08\x01\x00\x01", 4)), 22, -6)},
        {"RLE8 with 4 bits per pixel", withField16(smallRle(true, QByteArray("\x08\x01\x00\x01", 4)), 28, 4)},
        {"RLE8 course cut short", bmpFile(480, 360, 8, 1, courseTable, courseRle(true).chopped(courseRle(true).size() / 2))},
        {"RLE4 run past the row", smallRle(false, QByteArray("\x0a\x12\x00\x00\x00\x01", 6))},
        {"RLE4 absolute run past the data", smallRle(false, QByteArray("\x00\x08\x12\x34", 4))},
        {"RLE4 delta out of the picture", smallRle(false, QByteArray("\x00\x02\x09\x00\x00\x01", 6))},
        {"RLE4 no end of picture", smallRle(false, QByteArray("\x08\x12\x00\x00", 4))},
        {"RLE4 course cut short", bmpFile(480, 360, 4, 2, courseTable, courseRle(false).chopped(courseRle(false).size() / 2))},
    };
    // Cut inside each field of the file header and of the information header.
    const std::pair<int, const char*> fields[] = {
        {0, "bfType"},           {2, "bfSize"},          {6, "bfReserved1"},    {8, "bfReserved2"},
        {10, "bfOffBits"},       {14, "biSize"},         {18, "biWidth"},       {22, "biHeight"},
        {26, "biPlanes"},        {28, "biBitCount"},     {30, "biCompression"}, {34, "biSizeImage"},
        {38, "biXPelsPerMeter"}, {42, "biYPelsPerMeter"}, {46, "biClrUsed"},    {50, "biClrImportant"},
    };
    for (const auto& [at, field] : fields)
        files.push_back({std::string("cut inside ") + field, good.left(at + 1)});
    return files;
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

// What the game shows of a loaded stage.
struct ShownStage {
    QString stage, caption;
    int best, limit;
    QImage picture;
    bool operator==(const ShownStage&) const = default;
};
ShownStage viewOf(const Game& f)
{
    return {f.view().stage, f.view().caption, f.view().bestTime, f.parts().run.legend().limitSeconds, f.surface().picture()};
}

// A picture file each program must refuse, beyond the byte-made ones: a folder
// named like a picture, and (when permissions bind) a file that cannot be read.
struct Hostile {
    std::string name;
    QString path;
};

class BadCourses : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::vector<Hostile> hostile;

    void SetUp() override
    {
        for (const BadFile& f : badFiles())
            hostile.push_back({f.name, writeFile(tmp.filePath(QString::fromStdString(f.name) + ".bmp"), f.bytes)});
        QDir(tmp.path()).mkdir("x.bmp");
        hostile.push_back({"a folder named x.bmp", tmp.filePath("x.bmp")});
        hostile.push_back({"a missing file", tmp.filePath("missing.bmp")});
        // The superuser reads any file, so this row only means something for others.
        if (::geteuid() != 0) {
            const QString locked = writeFile(tmp.filePath("locked.bmp"), goodCourse());
            ::chmod(QFile::encodeName(locked).constData(), 0);
            hostile.push_back({"no read permission", locked});
        }
    }
};

} // namespace

TEST_F(BadCourses, TheGameShowsOneMessageAndKeepsItsStage)
{
    GameFixture f(Start::Yes);
    f.game->loadStage(Series::New, 0);
    f.profile.writeString("HighScore", "ステージ1", " 1234", f.ini());
    f.game->loadStage(Series::New, 0);
    ASSERT_EQ(f.game->view().bestTime, 1234);
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        const ShownStage before = viewOf(*f.game);
        f.host.messages.clear();
        f.host.chooser = [&]() { return std::optional<QString>(h.path); };
        f.game->openCourseFile();
        EXPECT_TRUE(viewOf(*f.game) == before);
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_TRUE(f.host.messages[0].text.contains(h.path));
        EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::Ok);
    }
    // No refused path became a best-time key.
    QFile ini(f.ini());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(".bmp"));
}

TEST_F(BadCourses, TessuraReportsAndKeepsItsCourse)
{
    const QString good = writeFile(tmp.filePath("good.bmp"), goodCourse());
    TessuraModel model;
    ASSERT_TRUE(model.open(good).ok());
    for (const Hostile& h : hostile) {
        SCOPED_TRACE(h.name);
        const QImage area = model.image();
        const TessuraModel::Result r = model.open(h.path);
        EXPECT_EQ(r.kind, TessuraModel::Result::Failed);
        EXPECT_FALSE(r.message.isEmpty());
        EXPECT_EQ(model.coursePath().toStdString(), good.toStdString());
        EXPECT_EQ(model.image(), area);
    }
}

// Legal variants of the test course: each loads in both programs and shows
// exactly the course, with its header read back.
TEST(GoodCourseVariants, LoadInBothProgramsPixelForPixel)
{
    QTemporaryDir tmp;
    const QImage expected = course.image();
    const struct {
        const char* name;
        QByteArray bytes;
    } variants[] = {
        {"bottom-up 24 bits", goodCourse()},
        {"top-down 24 bits", bmpFile(480, -360, 24, 0, {}, rgb24(expected, true))},
        {"RLE8 with deltas and an absolute run", bmpFile(480, 360, 8, 1, courseTable, courseRle(true))},
        {"RLE4 with deltas and an absolute run", bmpFile(480, 360, 4, 2, courseTable, courseRle(false))},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const QString path = writeFile(tmp.filePath(QString::fromLatin1(v.name) + ".bmp"), v.bytes);

        GameFixture f(Start::Yes);
        f.host.chooser = [&]() { return std::optional<QString>(path); };
        f.game->openCourseFile();
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.game->view().stage, path);
        EXPECT_EQ(f.game->surface().picture().convertToFormat(QImage::Format_RGB32), expected);
        EXPECT_EQ(f.game->parts().run.legend().start, course.start);
        EXPECT_EQ(f.game->parts().run.legend().goal, course.goal);
        EXPECT_EQ(f.game->parts().run.legend().path, course.path);
        EXPECT_FLOAT_EQ(f.game->parts().run.legend().limitSeconds, 30.0f);

        TessuraModel model;
        ASSERT_TRUE(model.open(path).ok());
        EXPECT_EQ(model.image(), expected);
    }
}

// Pixels an RLE stream skips (a delta, an early end of line or of picture) show
// colour 0 of the colour table, the same on every read.
TEST(GoodCourseVariants, PixelsAnRleStreamSkipsTakeColourZero)
{
    QTemporaryDir tmp;
    for (const bool rle8 : {true, false}) {
        SCOPED_TRACE(rle8 ? "RLE8" : "RLE4");
        // Bottom row: two pixels of colour 12, a delta of three right and one up,
        // two of colour 9, end of picture. Everything else is skipped.
        const QByteArray stream = rle8 ? QByteArray("\x02\x0c\x00\x02\x03\x01\x02\x09\x00\x01", 10)
                                       : QByteArray("\x02\xcc\x00\x02\x03\x01\x02\x99\x00\x01", 10);
        const QString path = writeFile(tmp.filePath("skips.bmp"), smallRle(rle8, stream));
        QString why;
        const QImage image = readCoursePicture(path, &why).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull()) << why.toStdString();
        ASSERT_EQ(image.size(), QSize(8, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                Colour want = paletteColour(0);
                if (y == 5 && x < 2)
                    want = paletteColour(12);
                if (y == 4 && (x == 5 || x == 6))
                    want = paletteColour(9);
                EXPECT_EQ(fromQRgb(image.pixel(x, y)), want) << x << "," << y;
            }
    }
}

// A settings folder that cannot be written: the game starts, loads, plays to
// the goal and to a wall, and takes every choice in memory.
TEST(UnwritableSettings, TheGameStaysFullyPlayable)
{
    QTemporaryDir tmp;
    QString folder = tmp.path();
    if (::geteuid() == 0) {
        // The superuser writes anywhere permissions allow nothing; a folder
        // under a regular file cannot be written by anyone.
        writeFile(tmp.filePath("file"), "not a folder");
        folder = tmp.filePath("file/sub");
    } else {
        ::chmod(QFile::encodeName(folder).constData(), 0555);
    }
    FakeHost host;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    DrivenGame game{host};
    game = std::make_unique<Game>(host, profile, clock, random, sound, folder);
    game->startUp();
    settleBurst(*game, host);
    EXPECT_EQ(sound.played.size(), 1u); // the start-up sound
    EXPECT_FALSE(profile.writeString("Settei", "Probe", "1", game->view().settingsFile)); // the folder really is closed

    game->choose(Choice::CountSpeed, 0);
    game->choose(Choice::CircleCount, 0);
    game->choose(Choice::Pointer, 1);
    EXPECT_EQ(game->parts().records.settings().countdownStep(), 18);
    EXPECT_EQ(game->parts().records.settings().failureCircles(), 200);
    EXPECT_EQ(game->view().pointer, PointerShape::Arrow);

    // The first new stage, played on a test picture with its colours.
    game->loadStage(Series::New, 0);
    TestCourse c;
    c.start = game->parts().run.legend().start;
    c.goal = game->parts().run.legend().goal;
    c.path = game->parts().run.legend().path;
    game->loadCourse(game->view().stage, c.image());
    auto armAndGo = [&] {
        game->move(TestCourse::StartX, TestCourse::MidY);
        game->press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
        clock.advance(3.01);
        game->tick(GameClock::Countdown);
        ASSERT_TRUE(game->parts().run.armed());
    };

    armAndGo();
    clock.advance(7.5);
    game->move(TestCourse::PathX, TestCourse::MidY);
    game->move(TestCourse::GoalX, TestCourse::MidY);
    settleBurst(*game, host);
    EXPECT_FALSE(game->parts().run.armed());
    EXPECT_EQ(game->view().clearTime, 750);
    EXPECT_EQ(game->view().bestTime, 750); // kept in memory
    EXPECT_TRUE(game->view().commands.newStages[1].enabled); // the next stage is open for this session

    game->release(MouseButton::Left, TestCourse::GoalX, TestCourse::MidY);
    host.messages.clear();
    armAndGo();
    const size_t sounds = sound.played.size();
    game->move(TestCourse::WallX, TestCourse::WallY);
    settleBurst(*game, host);
    EXPECT_FALSE(game->parts().run.armed());
    EXPECT_TRUE(host.messages.empty()); // a failure is no clear
    EXPECT_EQ(sound.played.size(), sounds + 1); // the failure sound
    EXPECT_FALSE(QFileInfo::exists(game->view().settingsFile));
}

// A course path is a best-time key. A U+FEFF anywhere in it (Qt takes it for a
// byte order mark in some conversions) is kept, so such a path neither loses
// its best time nor takes the best time of the path without it.
TEST(HostileCourseNames, AByteOrderMarkInAPathKeepsItsOwnBestTime)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Vexil.ini");
    Profile profile;
    const QString bom(QChar(0xFEFF));
    const QString plain = "C:\\コース\\a.bmp";
    const QStringList paths = {plain, "C:\\コース\\a" + bom + ".bmp", bom + plain, plain + bom, bom};
    for (int i = 0; i < paths.size(); ++i)
        ASSERT_TRUE(profile.writeString("HighScore", paths[i], QString::number(100 + i), ini));
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(profile.readInt("HighScore", paths[i], -1, ini), 100 + i) << i;
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('='), paths.size());
}
