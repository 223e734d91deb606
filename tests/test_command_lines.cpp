// The programs' command lines, run as a player runs them: with no display at
// all, so a program that tried to open a window would fail instead of printing.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#if defined(ZORVAK_VEXIL) && defined(ZORVAK_VEXILEDIT) && defined(ZORVAK_COURSECHECK)

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    QTemporaryDir runtime; // a private runtime folder, as a desktop session has
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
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
// says nothing on standard error.
TEST(CommandLines, CourseCheckWithoutArgumentsPrintsItsTableAndNoWarnings)
{
    const Outcome o = run(Coursecheck, {});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, QString());
    const QStringList lines = o.out.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith("course  stage")) << lines.first().toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^(1[1-5]|2[1-6]) ")).size(), 11) << o.out.toStdString();
    EXPECT_TRUE(o.out.contains(QRegularExpression("\nall courses pass in [0-9.]+ s\n$"))) << o.out.toStdString();
}

#endif
