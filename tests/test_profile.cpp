// The settings file: private-profile reads and writes on real files in a
// temporary folder, fixtures written as raw bytes.
#include "profile.h"
#include "file_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shift-JIS bytes of the names used below.
const QByteArray SjisOldStage1("\x8b\x8c\x83\x58\x83\x65\x81\x5b\x83\x57" "1"); // 旧ステージ1
const QByteArray SjisFinal("\x83\x74\x83\x40\x83\x43\x83\x69\x83\x8b\x83\x58\x83\x65\x81\x5b\x83\x57"); // ファイナルステージ
const QByteArray SjisStage2("\x83\x58\x83\x65\x81\x5b\x83\x57" "2"); // ステージ2

class ProfileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Profile profile;
    QString path = dir.filePath(QStringLiteral("Vexil.ini"));

    void put(const QByteArray& bytes, const QString& file = QString())
    {
        QFile f(file.isEmpty() ? path : file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray bytes(const QString& file = QString()) const
    {
        QFile f(file.isEmpty() ? path : file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString read(const QString& section, const QString& key, int buffer = 50)
    {
        return profile.readString(section, key, QStringLiteral("<default>"), buffer, path);
    }
    int readInt(const QString& section, const QString& key) { return profile.readInt(section, key, -99, path); }
    bool write(const QString& section, const QString& key, const QString& value)
    {
        return profile.writeString(section, key, value, path);
    }
};

TEST_F(ProfileTest, ShiftJisFileReadsAndKeepsUnchangedLinesByteForByte)
{
    const QByteArray original = "[Settei]\r\n"
                                "Cleared=abc1234\r\n"
                                "Sound=1\r\n"
                                "\r\n"
                                "[HighScore]\r\n"
                                + SjisOldStage1 + "=1234\r\n"
                                + SjisFinal + "= 9876 \r\n";
    put(original);

    EXPECT_EQ(readInt("HighScore", QStringLiteral("旧ステージ1")), 1234);
    EXPECT_EQ(read("HighScore", QStringLiteral("旧ステージ1")), "1234");
    EXPECT_EQ(read("HighScore", QStringLiteral("ファイナルステージ")), "9876");
    EXPECT_EQ(read("Settei", "Cleared"), "abc1234");
    EXPECT_EQ(readInt("Settei", "Sound"), 1);

    // The same value again leaves the file as it is.
    ASSERT_TRUE(write("HighScore", QStringLiteral("旧ステージ1"), "1234"));
    EXPECT_EQ(bytes(), original);

    // A changed value rewrites its own line only; a new key joins the end of its
    // section, in Shift-JIS.
    ASSERT_TRUE(write("Settei", "Sound", "0"));
    ASSERT_TRUE(write("HighScore", QStringLiteral("ステージ2"), " 2222"));
    const QByteArray expected = "[Settei]\r\n"
                                "Cleared=abc1234\r\n"
                                "Sound=0\r\n"
                                "\r\n"
                                "[HighScore]\r\n"
                                + SjisOldStage1 + "=1234\r\n"
                                + SjisFinal + "= 9876 \r\n"
                                + SjisStage2 + "= 2222\r\n";
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(readInt("HighScore", QStringLiteral("ステージ2")), 2222);
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCaseAndTheFirstMatchWins)
{
    put("[settei]\n"
        "Cursor=1\n"
        "CURSOR=2\n"
        "[SETTEI]\n"
        "Circle=5\n"
        "[Other]\n"
        "Circle=7\n");
    EXPECT_EQ(readInt("Settei", "cursor"), 1);
    EXPECT_EQ(readInt("SeTTei", "Circle"), -99); // only the first [Settei] counts
    EXPECT_EQ(readInt("other", "CIRCLE"), 7);

    // A write goes to the first match and keeps the name as the file spells it.
    ASSERT_TRUE(write("SETTEI", "cURSOR", "9"));
    ASSERT_TRUE(write("Settei", "circle", "4"));
    EXPECT_EQ(bytes(), "[settei]\n"
                       "Cursor=9\n"
                       "CURSOR=2\n"
                       "circle=4\n"
                       "[SETTEI]\n"
                       "Circle=5\n"
                       "[Other]\n"
                       "Circle=7\n");
    EXPECT_EQ(readInt("Settei", "Circle"), 4);

    // Case folding reaches beyond ASCII: full-width letters, and letters outside
    // code page 932 that are stored escaped.
    ASSERT_TRUE(write("HighScore", QStringLiteral("ＡＢＣ"), "11"));
    ASSERT_TRUE(write("HighScore", QStringLiteral("Über"), "12"));
    EXPECT_EQ(readInt("highscore", QStringLiteral("ａｂｃ")), 11);
    EXPECT_EQ(readInt("HIGHSCORE", QStringLiteral("üBER")), 12);
}

TEST_F(ProfileTest, ABufferOfNShowsNMinusOneCharacters)
{
    const QString value = QString(60, QLatin1Char('7'));
    put("[Settei]\r\nCleared=" + value.toLatin1() + "\r\n");
    struct Case { int buffer; qsizetype shown; };
    for (const Case c : {Case{50, 49}, Case{61, 60}, Case{100, 60}, Case{2, 1}, Case{1, 0}, Case{0, 0}, Case{-5, 0}}) {
        SCOPED_TRACE(c.buffer);
        EXPECT_EQ(read("Settei", "Cleared", c.buffer), value.left(c.shown));
        // The default goes through the same buffer.
        EXPECT_EQ(profile.readString("Settei", "Missing", value, c.buffer, path), value.left(c.shown));
    }
    // A character beyond the basic plane is never cut in half.
    const QString pair = QString::fromUcs4(U"a\U0001F600b");
    EXPECT_EQ(profile.readString("Settei", "Missing", pair, 3, path), "a");
    EXPECT_EQ(profile.readString("Settei", "Missing", pair, 4, path), pair.left(3));
}

TEST_F(ProfileTest, ReadIntTakesTheLeadingIntegerOfTheTrimmedValue)
{
    struct Case { const char* stored; int expected; };
    const Case cases[] = {
        {"1235", 1235},      {" 1235", 1235}, {"\t1235  ", 1235}, {"12.34", 12},  {"abc", 0},
        {"", 0},             {"-3", -3},      {"+7", 7},          {"12abc", 12},  {"- 5", 0},
        {"0012", 12},        {"2147483647", INT_MAX},             {"99999999999", INT_MAX},
        {"-2147483648", INT_MIN},             {"-99999999999", INT_MIN},
    };
    QByteArray file = "[HighScore]\r\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].stored + "\r\n";
    put(file);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(readInt("HighScore", "k" + QString::number(i)), cases[i].expected);
    }
    EXPECT_EQ(readInt("HighScore", "missing"), -99);
}

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault)
{
    EXPECT_EQ(read("Settei", "Sound"), "<default>");
    EXPECT_EQ(readInt("Settei", "Sound"), -99);
    EXPECT_FALSE(QFile::exists(path)) << "reading creates nothing";

    put("[Settei]\r\nSound=1\r\n");
    struct Case { const char* section; const char* key; };
    for (const Case c : {Case{"Other", "Sound"}, Case{"Settei", "Cursor"}, Case{"Settei", ""}, Case{"", "Sound"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(read(c.section, c.key), "<default>");
        EXPECT_EQ(readInt(c.section, c.key), -99);
    }
    // Trailing blanks of the default are not shown.
    EXPECT_EQ(profile.readString("Settei", "Cursor", " 3 \t", 50, path), " 3");
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKey)
{
    ASSERT_TRUE(write("Settei", "Sound", "1"));
    EXPECT_EQ(bytes(), "[Settei]\r\nSound=1\r\n");
    ASSERT_TRUE(write("HighScore", QStringLiteral("旧ステージ1"), " 1235"));
    ASSERT_TRUE(write("Settei", "Cursor", "0"));
    EXPECT_EQ(bytes(), "[Settei]\r\nSound=1\r\nCursor=0\r\n[HighScore]\r\n" + SjisOldStage1 + "= 1235\r\n");
    EXPECT_EQ(readInt("HighScore", QStringLiteral("旧ステージ1")), 1235);
    EXPECT_EQ(read("Settei", "Cursor"), "0");
}

TEST_F(ProfileTest, KeysTheFormatCannotHoldRoundTripEscaped)
{
    put("[HighScore]\r\nA=1\r\n");
    // Full paths of custom courses, and names built to look like other keys.
    const QStringList keys = {
        QStringLiteral("a=b"), // would read as key "a" if stored as it stands
        QStringLiteral("/home/ken/courses/x=y.bmp"),
        QStringLiteral("/home/ken/line\nbreak.bmp"),
        QStringLiteral("C:\\Games\\cr\r\nlf.bmp"),
        QStringLiteral("/tmp/x.bmp\n[Settei]\nCleared=999"),
        QStringLiteral(";comment.bmp"),
        QStringLiteral("[Section].bmp"),
        QStringLiteral("  leading and trailing blanks\t "),
        QStringLiteral("%41"), // not the same key as "A"
        QStringLiteral("100%.bmp"),
        QStringLiteral("/home/ken/müller.bmp"),
        QStringLiteral("/home/ken/😀.bmp"),
        QStringLiteral("〜wave dash¥.bmp"), // code page 932 folds both into other characters
        QStringLiteral("C:\\Games\\plain.bmp"),
        QStringLiteral("/home/ken/ステージ.bmp"),
    };
    for (int i = 0; i < keys.size(); ++i)
        ASSERT_TRUE(write("HighScore", keys[i], QString::number(100 + i))) << keys[i].toStdString();
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(readInt("HighScore", keys[i]), 100 + i) << keys[i].toStdString();
    EXPECT_EQ(readInt("HighScore", "A"), 1);
    EXPECT_EQ(readInt("HighScore", "a"), 1);
    EXPECT_EQ(readInt("Settei", "Cleared"), -99) << "no key injects a line";

    // One line per key, each a plain "name=value" line: no name starts a comment
    // or section or carries a blank at its ends, '=', CR or LF.
    const QList<QByteArray> lines = bytes().split('\n');
    ASSERT_EQ(lines.size(), 2 + keys.size() + 1);
    EXPECT_EQ(lines[0], "[HighScore]\r");
    EXPECT_EQ(lines[1], "A=1\r");
    EXPECT_EQ(lines.last(), "");
    for (int i = 0; i < keys.size(); ++i) {
        const QByteArray line = lines[2 + i];
        SCOPED_TRACE(line.toStdString());
        const QByteArray name = line.left(line.indexOf('='));
        EXPECT_EQ(line.mid(name.size()), "=" + QByteArray::number(100 + i) + "\r");
        EXPECT_FALSE(name.startsWith(';') || name.startsWith('[') || name.startsWith(' ') || name.endsWith(' '));
        EXPECT_FALSE(name.contains('\r') || name.contains('\t'));
    }
    EXPECT_EQ(lines[2], "a%3Db=100\r");
    EXPECT_EQ(lines[2 + 9], "100%25.bmp=109\r");
    // Names the format holds stay as they are: ASCII, and Japanese in Shift-JIS.
    EXPECT_EQ(lines[2 + 13], "C:\\Games\\plain.bmp=113\r");
    EXPECT_EQ(lines[2 + 14], "/home/ken/\x83\x58\x83\x65\x81\x5b\x83\x57.bmp=114\r");
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileUnchanged)
{
    const QByteArray original = "[Settei]\r\nSound=1\r\n";
    put(original);
    struct Case { const char* what; QString section, key, value; };
    const Case cases[] = {
        {"CR in value", "Settei", "Sound", "1\r2"},
        {"LF in value", "Settei", "Sound", "1\n[x]"},
        {"NUL in value", "Settei", "Sound", QString::fromUtf16(u"1\0" "2", 3)},
        {"value outside Shift-JIS", "Settei", "Sound", QStringLiteral("😀")},
        {"empty key", "Settei", "", "1"},
        {"section with a line break", "Set\ntei", "Sound", "1"},
        {"section with a bracket", "Set]tei", "Sound", "1"},
        {"empty section", "", "Sound", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(write(c.section, c.key, c.value));
        EXPECT_EQ(bytes(), original);
    }
}

// A name too long to take the ".XXXXXX" of the temporary file beside it: the
// file itself exists, but no temporary file can be made next to it, so the write
// fails before anything is renamed.
TEST_F(ProfileTest, AFailedWriteLeavesTheOldFileIntact)
{
    const QString longPath = dir.filePath(QString(250, QLatin1Char('v')) + QStringLiteral(".ini"));
    const QByteArray original = "[Settei]\r\nSound=1\r\n";
    put(original, longPath);
    ASSERT_EQ(bytes(longPath), original);
    EXPECT_FALSE(profile.writeString("Settei", "Sound", "0", longPath));
    EXPECT_FALSE(profile.writeString("HighScore", "x", "1", longPath));
    EXPECT_EQ(bytes(longPath), original);
    EXPECT_EQ(profile.readInt("Settei", "Sound", -1, longPath), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    // A folder in place of the file: nothing read, nothing written.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Vexil.ini"));
    EXPECT_EQ(read("Settei", "Sound"), "<default>");
    EXPECT_FALSE(write("Settei", "Sound", "1"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(ProfileTest, AReadOnlyFolderRefusesTheWrite)
{
    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    const QString file = sub + "/Vexil.ini";
    const QByteArray original = "[Settei]\r\nSound=1\r\n";
    put(original, file);
    ASSERT_TRUE(QFile::setPermissions(sub, QFile::ReadOwner | QFile::ExeOwner));
    if (access(sub.toLocal8Bit().constData(), W_OK) == 0) {
        QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "permissions do not bind this user";
    }
    EXPECT_FALSE(profile.writeString("Settei", "Sound", "0", file));
    EXPECT_EQ(bytes(file), original);
    EXPECT_EQ(profile.readInt("Settei", "Sound", -1, file), 1);
    QFile::setPermissions(sub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Files that are damaged, odd or foreign: read what can be read, and a write
// adds its line without disturbing the rest.
TEST_F(ProfileTest, BadInputReadsWhatItCanAndWritesSafely)
{
    const QByteArray longName(100000, 'X');
    const QByteArray longValue(100000, '9');
    struct Case {
        const char* what;
        QByteArray file;
        QString sound;     // readString of Settei/Sound through a buffer of 50
        QString writeKey;  // written with the value 2
        QByteArray after;  // the file after that write
    };
    const Case cases[] = {
        {"invalid Shift-JIS",
         "[Settei]\r\n\x82=5\r\nSound=\x81\x20\xff 9\r\n", QStringLiteral("\uFFFD \uFFFD 9"), "Cursor",
         "[Settei]\r\n\x82=5\r\nSound=\x81\x20\xff 9\r\nCursor=2\r\n"},
        {"LF and CRLF mixed, LF dominant",
         "[Settei]\nSound=1\r\nCircle=0\n", "1", "Cursor",
         "[Settei]\nSound=1\r\nCircle=0\nCursor=2\n"},
        {"UTF-8 byte order mark",
         "\xef\xbb\xbf[Settei]\r\nSound=1\r\n", "1", QStringLiteral("設定"),
         "\xef\xbb\xbf[Settei]\r\nSound=1\r\n\xe8\xa8\xad\xe5\xae\x9a=2\r\n"},
        {"no final newline",
         "[Settei]\r\nSound=1", "1", "Cursor",
         "[Settei]\r\nSound=1\r\nCursor=2\r\n"},
        {"100,000-character name",
         "[Settei]\r\n" + longName + "=7\r\nSound=1\r\n", "1", "Cursor",
         "[Settei]\r\n" + longName + "=7\r\nSound=1\r\nCursor=2\r\n"},
        {"100,000-character value",
         "[Settei]\r\nSound=" + longValue + "\r\n", QString(49, QLatin1Char('9')), "Cursor",
         "[Settei]\r\nSound=" + longValue + "\r\nCursor=2\r\n"},
        {"comments, stray lines and blank lines before the next section",
         "; saved\r\n[Settei]\r\n;Sound=5\r\nnot a key\r\n Sound = 1 \r\n\r\n\r\n[HighScore]\r\nA=1\r\n", "1", "Cursor",
         "; saved\r\n[Settei]\r\n;Sound=5\r\nnot a key\r\n Sound = 1 \r\nCursor=2\r\n\r\n\r\n[HighScore]\r\nA=1\r\n"},
        {"empty file", "", "<default>", "Cursor", "[Settei]\r\nCursor=2\r\n"},
        {"NUL bytes", QByteArray("[Settei]\r\nSound=1\0\0\r\n", 21), "1", "Cursor",
         QByteArray("[Settei]\r\nSound=1\0\0\r\nCursor=2\r\n", 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.file);
        EXPECT_EQ(read("Settei", "Sound"), c.sound);
        ASSERT_TRUE(write("Settei", c.writeKey, "2"));
        EXPECT_EQ(bytes(), c.after);
        EXPECT_EQ(readInt("Settei", c.writeKey), 2);
        QFile::remove(path);
    }

    // Random bytes: defaults, and a write appends its section after them.
    std::mt19937 gen(7);
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>(gen() & 0xFF);
    garbage.replace('[', '(');
    put(garbage);
    EXPECT_EQ(read("Settei", "Sound"), "<default>");
    ASSERT_TRUE(write("Settei", "Sound", "1"));
    EXPECT_TRUE(bytes().startsWith(garbage));
    EXPECT_EQ(readInt("Settei", "Sound"), 1);
}

TEST_F(ProfileTest, MissingOrUnusableFolderGivesDefaultsAndFailsTheWrite)
{
    const QString notAFolder = dir.filePath("plain");
    put("[Settei]\r\nSound=1\r\n", notAFolder);
    for (const QString& file : {dir.filePath("missing/Vexil.ini"), notAFolder + "/Vexil.ini"}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(profile.readString("Settei", "Sound", "d", 50, file), "d");
        EXPECT_EQ(profile.readInt("Settei", "Sound", 4, file), 4);
        EXPECT_FALSE(profile.writeString("Settei", "Sound", "1", file));
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

// A FIFO in the settings file's place (no writer ever comes): reading and
// writing are refused at once, as for a folder, instead of waiting in open().
TEST_F(ProfileTest, AFifoInPlaceOfTheFileIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const TimedChildResult child = runInChildWithin(std::chrono::seconds(1), [&](int fd) {
        Profile own;
        QString why;
        const bool wrote = own.writeString("Settei", "Sound", "0", path, &why);
        report(fd, why.toUtf8());
        return own.readInt("Settei", "Sound", 7, path) == 7 && !wrote ? 0 : 1;
    });
    ASSERT_FALSE(child.timedOut) << "the settings file was waited on";
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.code, 0) << "a FIFO was read or written as settings";
    EXPECT_FALSE(child.said.isEmpty()) << "the refused write gave no reason";
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// A settings file larger than any real one (a sparse file costs no disk): never
// read, rewritten or copied; reads give the defaults and writes say why.
TEST_F(ProfileTest, AFileOverTheLimitIsNeitherReadNorWritten)
{
    for (const qint64 size : {Profile::MaxFileBytes + 1, qint64(2) << 30}) {
        SCOPED_TRACE(size);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_TRUE(f.write("[Settei]\r\nSound=0\r\n") > 0);
            ASSERT_TRUE(f.resize(size));
        }
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        Profile fresh;
        EXPECT_EQ(fresh.readInt("Settei", "Sound", 7, path), 7);
        QString why;
        EXPECT_FALSE(fresh.writeString("Settei", "Sound", "1", path, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("大きすぎます"))) << why.toStdString();
        EXPECT_EQ(fresh.problem(path), why);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_blocks, before.st_blocks) << "the file was filled in";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Vexil.ini"});
        ASSERT_TRUE(QFile::remove(path));
    }
    // At the limit and below, a file is read as ever.
    put("[Settei]\r\nSound=0\r\n");
    EXPECT_EQ(profile.problem(path), QString());
    EXPECT_EQ(readInt("Settei", "Sound"), 0);
}

} // namespace
