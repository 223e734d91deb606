// The programs' command lines, run as a player runs them: with no display at
// all, so a program that tried to open a window would fail instead of printing.
#include "text_columns.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

#if defined(ZORVAK_VEXIL) && defined(ZORVAK_VEXILEDIT) && defined(ZORVAK_COURSECHECK)

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

// Runs the program in env; by default with no display at all and a private
// runtime folder, as a desktop session has.
Outcome run(const QString& program, const QStringList& arguments,
            std::optional<QProcessEnvironment> given = std::nullopt)
{
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (given) {
        env = *given;
    } else {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    Outcome o;
    o.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = QString::fromUtf8(p.readAllStandardOutput());
    o.err = QString::fromUtf8(p.readAllStandardError());
    return o;
}

const QString Vexil = QStringLiteral(ZORVAK_VEXIL);
const QString Vexiledit = QStringLiteral(ZORVAK_VEXILEDIT);
const QString Coursecheck = QStringLiteral(ZORVAK_COURSECHECK);

} // namespace

// Help and version print on standard output and end with 0; a mistake prints
// the usage on standard error and ends with 2. Qt's own options are Qt's.
TEST(CommandLines, HelpVersionAndMistakesAnswerWithoutAWindow)
{
    struct Case {
        QString program;
        QStringList arguments;
        int exitCode;
        const char* out; // a pattern standard output must match (empty: nothing)
        const char* err; // likewise for standard error
    };
    const Case cases[] = {
        {Vexil, {"--help"}, 0, "^Usage: vexil \\[options\\]\n.*--version", ""},
        {Vexil, {"-h"}, 0, "^Usage: vexil ", ""},
        {Vexil, {"--version"}, 0, "^vexil 2\\.0\\.0\n$", ""},
        {Vexil, {"-platform", "offscreen", "-v"}, 0, "^vexil 2\\.0\\.0\n$", ""},
        {Vexil, {"--style=Fusion", "--reverse", "--version"}, 0, "^vexil 2\\.0\\.0\n$", ""},
        {Vexil, {"--fullscreen"}, 2, "", "^vexil: Unknown option 'fullscreen'\\.\n\nUsage: vexil "},
        {Vexil, {"stage1.bmp"}, 2, "", "^vexil: Unexpected argument 'stage1\\.bmp'\\.\n\nUsage: vexil "},
        {Vexiledit, {"--help"}, 0, "^Usage: vexiledit \\[options\\]\n.*--version", ""},
        {Vexiledit, {"--version"}, 0, "^vexiledit 2\\.0\\.0\n$", ""},
        {Vexiledit, {"-q"}, 2, "", "^vexiledit: Unknown option 'q'\\.\n\nUsage: vexiledit "},
        {Coursecheck, {"--help"}, 0, "^Usage: coursecheck \\[FILE\\.\\.\\.\\]\n.*--self-test", ""},
        {Coursecheck, {"-h"}, 0, "^Usage: coursecheck ", ""},
        {Coursecheck, {"--frobnicate"}, 2, "", "^coursecheck: unknown argument --frobnicate\n\nUsage: coursecheck "},
        {Coursecheck, {"-x", "a.bmp"}, 2, "", "^coursecheck: unknown argument -x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.program.section('/', -1) + ' ' + c.arguments.join(' ')).toStdString());
        const Outcome o = run(c.program, c.arguments);
        EXPECT_EQ(o.exitCode, c.exitCode);
        const auto matches = [](const QString& text, const char* pattern) {
            if (!*pattern)
                return text.isEmpty();
            return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::DotMatchesEverythingOption)
                .match(text)
                .hasMatch();
        };
        EXPECT_TRUE(matches(o.out, c.out)) << "standard output:\n" << o.out.toStdString();
        EXPECT_TRUE(matches(o.err, c.err)) << "standard error:\n" << o.err.toStdString();
    }
}

// Without arguments the checker goes through the eleven built-in courses and
// prints their table in Japanese, as every other report of the programs is,
// with its columns lined up on a terminal (a kanji or kana takes two columns),
// and says nothing on standard error.
TEST(CommandLines, CourseCheckWithoutArgumentsPrintsItsTableAndNoWarnings)
{
    const Outcome o = run(Coursecheck, {});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, QString());
    const QStringList lines = o.out.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    const QString heading = lines.first();
    EXPECT_TRUE(heading.startsWith(QStringLiteral("番号  ステージ"))) << heading.toStdString();
    const QStringList rows = lines.filter(QRegularExpression("^(1[1-5]|2[1-6]) "));
    EXPECT_EQ(rows.size(), 11) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QRegularExpression(QStringLiteral("\nすべてのコースが合格です \\([0-9.]+ 秒\\)\n$"))))
        << o.out.toStdString();
    EXPECT_FALSE(o.out.contains(QRegularExpression("[a-z]{3}"))) << "English words:\n" << o.out.toStdString();

    // Each column's right edge (its numbers are right-aligned: the limit, the
    // earliest clear, its share, the narrowest passage, the route) stands in
    // the heading's terminal column on every row, whatever the stage's name.
    const auto columnAfter = [](const QString& line, const QString& cell) {
        const qsizetype at = line.indexOf(cell);
        return at < 0 ? -1 : terminalColumns(QStringView(line).left(at + cell.size()));
    };
    const QStringList titles = {QStringLiteral("制限時間"), QStringLiteral("最速クリア"), QStringLiteral("割合"),
                                QStringLiteral("いちばん狭い所"), QStringLiteral("最短経路")};
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        const QStringList cells = row.split(QRegularExpression(" {2,}"), Qt::SkipEmptyParts);
        ASSERT_EQ(cells.size(), 7);
        for (int i = 0; i < titles.size(); ++i)
            EXPECT_EQ(columnAfter(row, cells[2 + i]), columnAfter(heading, titles[i])) << titles[i].toStdString();
        EXPECT_EQ(terminalColumns(row.left(row.indexOf(cells[1]))), terminalColumns(heading.left(heading.indexOf(QStringLiteral("ステージ")))));
    }
}

// The checker opens no window: no desktop, runtime folder or platform setting
// of the environment makes it print a word on standard error or fail.
TEST(CommandLines, CourseCheckSaysNothingOnStandardErrorInAnyEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                    | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const struct {
        const char* name;
        QStringList set; // NAME=value, or NAME alone to remove it
    } environments[] = {
        {"no runtime folder", {"XDG_RUNTIME_DIR"}},
        {"a runtime folder others can read", {"XDG_RUNTIME_DIR=" + open}},
        {"a runtime folder that is not there", {"XDG_RUNTIME_DIR=" + dir.filePath("gone")}},
        {"X11 asked for, no X server", {"QT_QPA_PLATFORM=xcb", "DISPLAY=:97"}},
        {"Wayland asked for, no compositor", {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-97"}},
    };
    const QString sheet = dir.filePath(QStringLiteral("sheet.png"));
    const struct {
        QStringList arguments;
        int exitCode;
    } commands[] = {
        {{"--only", "21", "--static"}, 0},
        {{"--only", "21", "--static", "--sheet", sheet}, 0},
        {{"--self-test"}, 0},
        {{dir.filePath(QStringLiteral("missing.bmp"))}, 2},
    };
    for (const auto& e : environments) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        for (const QString& s : e.set) {
            if (s.contains('='))
                env.insert(s.section('=', 0, 0), s.section('=', 1));
            else
                env.remove(s);
        }
        for (const auto& c : commands) {
            SCOPED_TRACE(e.name + (" / " + c.arguments.join(' ')).toStdString());
            QFile::remove(sheet);
            const Outcome o = run(Coursecheck, c.arguments, env);
            EXPECT_EQ(o.exitCode, c.exitCode) << o.out.toStdString();
            EXPECT_EQ(o.err.toStdString(), "");
            EXPECT_FALSE(o.out.isEmpty());
            if (c.arguments.contains(QStringLiteral("--sheet"))) {
                EXPECT_FALSE(QImage(sheet).isNull()) << "no contact sheet";
            }
        }
    }
}

#endif
