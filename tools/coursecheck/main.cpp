// coursecheck: checks course pictures.
//
//   coursecheck FILE...              check course files as Tessura's check does:
//                                    print the report of each, exit 0 when every
//                                    one can be cleared within its limit, 1 when
//                                    any cannot, 2 when a file cannot be read
//
// and the eleven built-in course pictures:
//
//   coursecheck                      check every course, print the figures,
//                                    exit 1 when any course fails
//   coursecheck --only 14 23         check some courses
//   coursecheck --static             leave out the play with hazards
//   coursecheck --press-after N      press N hazard ticks after the stage load
//   coursecheck --sheet FILE.png     also draw a contact sheet of all courses
//   coursecheck --trace NN FILE.png  draw when each pixel of course NN is first
//                                    reachable in the play
//   coursecheck --verify RUN.vxr [COURSE.bmp]
//                                    verify a best-run file against its course
//                                    (a built-in stage needs no picture): exit 0
//                                    genuine, 1 not genuine (the reason and its
//                                    code), 2 unreadable, another course or not
//                                    verifiable
//   coursecheck --self-test          check the check's own measures
//   coursecheck --help               print the usage
#include "atomic_write.h"
#include "check.h"
#include "picture.h"
#include "verifier.h"
#include "stage_table.h"
#include "selftest.h"
#include "text_columns.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTextStream>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The figures of one course as the table's cells: the limit, the earliest
// clear and its share of the limit ("-" when the play was left out or found
// none), the narrowest passage and the shortest route.
QStringList figureCells(const CourseReport& r)
{
    const bool cleared = r.clearTick >= 0;
    return {QStringLiteral("%1 秒").arg(r.timeLimit),
            cleared ? QStringLiteral("%1 秒").arg(r.clearSeconds(), 0, 'f', 2) : QStringLiteral("-"),
            cleared ? QStringLiteral("%1%").arg(qRound(r.clearPercent())) : QStringLiteral("-"),
            QStringLiteral("%1 ピクセル").arg(r.narrowest, 0, 'f', 1),
            r.route < 0 ? QStringLiteral("-") : QStringLiteral("%1 ピクセル").arg(r.route)};
}

// The same figures on one line, for the contact sheet.
QString figures(const CourseReport& r)
{
    const QStringList cells = figureCells(r);
    const QString clear = r.clearTick < 0 ? cells[1] : QStringLiteral("%1 (%2)").arg(cells[1], cells[2]);
    return QStringLiteral("最速クリア %1  いちばん狭い所 %2  最短経路 %3").arg(clear, cells[3], cells[4]);
}

// The table of the built-in courses: a heading, then a row for each course with
// the areas its hazards move in and its faults on lines of their own below it.
// Columns are laid out for a terminal, where a kanji or kana takes two columns.
void printTable(const std::vector<CourseReport>& reports)
{
    QList<QStringList> rows{{QStringLiteral("番号"), QStringLiteral("ステージ"), QStringLiteral("制限時間"),
                             QStringLiteral("最速クリア"), QStringLiteral("割合"), QStringLiteral("いちばん狭い所"),
                             QStringLiteral("最短経路")}};
    for (const CourseReport& r : reports)
        rows << QStringList{QString::number(r.number), r.stageName} + figureCells(r);
    const QStringList lines = alignedRows(rows, {false, false, true, true, true, true, true});
    const QString indent(8, QLatin1Char(' '));
    std::printf("%s\n", qPrintable(lines[0]));
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const CourseReport& r = reports[i];
        std::printf("%s\n", qPrintable(lines[qsizetype(i) + 1]));
        for (const CrossingResult& x : r.crossings)
            std::printf("%s%s: %s\n", qPrintable(indent), qPrintable(x.area),
                        x.crossed ? "どの経路もここを通ります" : "ここを通らない経路があります");
        for (const QString& p : r.problems)
            std::printf("%s不合格: %s\n", qPrintable(indent), qPrintable(p));
    }
}

// A picture that could not be written, on standard error.
void tellUnwritten(const QString& file)
{
    std::fprintf(stderr, "coursecheck: %s を書き込めませんでした。\n", qPrintable(file));
}

void writeSheet(const QString& file, const std::vector<CourseReport>& reports)
{
    const int cols = 3, pad = 12, caption = 38;
    const int cellW = CourseWidth + pad, cellH = CourseHeight + caption + pad;
    const auto& table = builtinCourses();
    const int rows = (int(table.size()) + cols - 1) / cols;
    QImage sheet(cols * cellW + pad, rows * cellH + pad, QImage::Format_RGB32);
    sheet.fill(QColor(40, 40, 40));
    QPainter p(&sheet);
    QFont font(QStringList{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(14);
    p.setFont(font);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const BuiltinCourse& c = table[i];
        const int x = pad + int(i % cols) * cellW, y = pad + int(i / cols) * cellH;
        // As the window shows it a few seconds after the stage load.
        p.drawImage(x, y, shownCourse(c, 70));
        p.setPen(Qt::white);
        QString line = QStringLiteral("%1  %2  %3 秒").arg(c.number).arg(QString::fromUtf8(c.stageName)).arg(c.timeLimit);
        p.drawText(x, y + CourseHeight + 16, line);
        for (const CourseReport& r : reports)
            if (r.number == c.number) {
                p.setPen(r.problems.isEmpty() ? QColor(160, 230, 160) : QColor(255, 120, 120));
                p.drawText(x, y + CourseHeight + 33, figures(r));
            }
    }
    p.end();
    if (!sheet.save(file))
        tellUnwritten(file);
}

void writeTrace(const BuiltinCourse& c, const QString& file, int pressAfter)
{
    std::vector<int> ticks;
    CheckOptions o;
    o.reachTicks = &ticks;
    o.pressAfter = pressAfter;
    const CourseReport r = checkCourse(c, o);
    QImage img = shownCourse(c, 0).convertToFormat(QImage::Format_RGB32);
    int last = 1;
    for (int t : ticks)
        last = std::max(last, t);
    for (int y = 0; y < CourseHeight; ++y)
        for (int x = 0; x < CourseWidth; ++x) {
            const int t = ticks.empty() ? -1 : ticks[std::size_t(y) * CourseWidth + x];
            if (t >= 0)
                img.setPixelColor(x, y, QColor::fromHsv(int(270.0 * t / last), 200, 255));
            else
                img.setPixelColor(x, y, img.pixelColor(x, y).darker(250));
        }
    if (!img.save(file))
        tellUnwritten(file);
    std::printf("%d: 到達を %d ティック目まで描きました (クリアは %d ティック目)\n", c.number, last, r.clearTick);
}

// The area the game shows for a picture: the picture at the top left, cut at
// 480 x 360. Where a smaller picture does not reach, the header reads no colour
// and the area is wall: a colour that is none of the legend colours.
QImage courseArea(const QImage& picture, CourseLegend& legend)
{
    legend = readCourseHeader([&](int x, int y) {
        return x < picture.width() && y < picture.height() ? fromQRgb(picture.pixel(x, y)) : NoColour;
    });
    Colour wall = Black;
    while (wall == legend.startColor || wall == legend.goalColor || wall == legend.pathColor)
        ++wall;
    QImage area(CourseWidth, CourseHeight, QImage::Format_RGB32);
    area.fill(toQRgb(wall));
    QPainter p(&area);
    p.drawImage(0, 0, picture.convertToFormat(QImage::Format_RGB32));
    p.end();
    return area;
}

int checkFiles(const QStringList& files)
{
    bool unreadable = false, uncleared = false;
    for (const QString& file : files) {
        std::printf("%s\n", qPrintable(file));
        QString why;
        const QImage picture = readCoursePicture(file, &why);
        if (picture.isNull()) {
            std::printf("  読めません: %s\n\n", qPrintable(why));
            unreadable = true;
            continue;
        }
        CourseLegend legend;
        const CourseCheck check = checkCourseArea(courseArea(picture, legend), legend);
        if (picture.size() != QSize(CourseWidth, CourseHeight))
            std::printf("  画像は %d × %d です。480 × 360 の左上の部分を調べ、足りない所は壁とします。\n",
                        picture.width(), picture.height());
        for (const QString& line : courseCheckReport(check).split(QLatin1Char('\n')))
            std::printf("%s%s\n", line.isEmpty() ? "" : "  ", qPrintable(line));
        std::printf("\n");
        uncleared = uncleared || !check.clearable();
    }
    return unreadable ? 2 : uncleared ? 1 : 0;
}

// One line: the verdict on a best-run file.
int verifyRunFile(const QString& runFile, const QString& courseFile)
{
    QString why;
    const std::optional<BestRun> run = readBestRunFile(runFile, &why);
    if (!run) {
        std::printf("%s: 読めません: %s\n", qPrintable(runFile), qPrintable(why));
        return 2;
    }
    const GameStage* stage = gameStage(run->key);
    QImage picture;
    if (!courseFile.isEmpty())
        picture = readCoursePicture(courseFile, &why);
    else if (const BuiltinCourse* builtin = builtinCourseNamed(run->key))
        picture = QImage(builtinCoursePath(*builtin));
    else
        why = QStringLiteral("「%1」のコースの画像を指定してください。").arg(run->key);
    if (picture.isNull()) {
        std::printf("%s: 読めません: %s\n", qPrintable(runFile), qPrintable(why));
        return 2;
    }
    if (courseChecksum(picture) != run->courseSum) {
        std::printf("%s: このコースの記録ではありません（「%s」の記録です）。\n", qPrintable(runFile),
                    qPrintable(run->key));
        return 2;
    }
    // A picture given for a built-in stage's key runs that stage's hazards.
    const Verification v = verifyBestRun(*run, picture, stage ? stage->hazard : HazardRoutine::None);
    const QString time = QString::number(run->hundredths / 100.0, 'f', 2);
    switch (v.outcome) {
    case Verification::Outcome::Genuine:
        std::printf("%s: 本物: %s %s秒\n", qPrintable(runFile), qPrintable(run->key), qPrintable(time));
        return 0;
    case Verification::Outcome::NotVerifiable:
        std::printf("%s: 確かめられません: %s [%s]\n", qPrintable(runFile), qPrintable(v.reason), qPrintable(v.code));
        return 2;
    case Verification::Outcome::NotGenuine:
        break;
    }
    std::printf("%s: 本物ではありません: %s [%s]\n", qPrintable(runFile), qPrintable(v.reason), qPrintable(v.code));
    return 1;
}

const char* const Usage =
    "Usage: coursecheck [FILE...]\n"
    "       coursecheck [--only NN...] [--static] [--press-after N] [--sheet FILE.png]\n"
    "                   [--trace NN FILE.png]\n"
    "       coursecheck --verify RUN.vxr [COURSE.bmp]\n"
    "       coursecheck --self-test\n"
    "\n"
    "With files: checks each course picture as Tessura's course check does and prints\n"
    "its report. Exits with 0 when every file can be cleared within its limit, 1 when\n"
    "any cannot, 2 when a file cannot be read.\n"
    "\n"
    "Without files: checks the eleven built-in courses, their hazards included, and\n"
    "prints their figures; exits with 1 when any course fails.\n"
    "\n"
    "Options:\n"
    "  -h, --help           show this help and exit\n"
    "  --only NN...         check only the built-in courses numbered NN (11-15, 21-26)\n"
    "  --static             leave out the play with the hazards running\n"
    "  --press-after N      press N hazard ticks after the stage load\n"
    "  --sheet FILE.png     also draw a contact sheet of the built-in courses\n"
    "  --trace NN FILE.png  draw when each pixel of course NN is first reached\n"
    "  --verify RUN.vxr [COURSE.bmp]\n"
    "                       verify a best-run file against its course (a built-in\n"
    "                       stage needs no picture); exits with 0 when genuine, 1\n"
    "                       when not (the reason and its code), 2 when unreadable,\n"
    "                       for another course or when it cannot be verified\n"
    "  --self-test          check the check's own measures\n"
    "  --                   every argument after it is a file\n";

// Whether the command line asks for the contact sheet.
bool drawsSheet(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--sheet") == 0)
            return true;
    }
    return false;
}

QtMessageHandler passedOn = nullptr;

// Qt's messages while the sheet's application starts, less its note about the
// desktop's runtime folder (missing, or not private): a folder it never uses.
void startUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QLatin1String("QStandardPaths:")))
        return;
    if (passedOn)
        passedOn(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// The checks draw no text and open no window: the core application serves
// them, and it asks nothing of the desktop (no display, no platform plugin, no
// runtime folder, whatever QT_QPA_PLATFORM says), so nothing is said on
// standard error in any environment. Only the contact sheet writes captions,
// which takes the font system and so a GUI application: a window-less one.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    if (!drawsSheet(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    passedOn = qInstallMessageHandler(startUpMessage);
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    qInstallMessageHandler(passedOn);
    return app;
}

} // namespace

int main(int argc, char** argv)
{
    // A picture written over a file size limit fails with a message instead of
    // ending the check.
    ignoreFileSizeSignal();
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);

    CheckOptions options;
    QList<int> only;
    QString sheet, traceFile;
    int traceCourse = 0;
    QStringList files;
    bool onlyFiles = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (onlyFiles || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            files << a;
        } else if (a == QLatin1String("--")) {
            onlyFiles = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == QLatin1String("--verify") && i + 1 < args.size()) {
            const QString run = args[i + 1];
            const QString course = i + 2 < args.size() ? args[i + 2] : QString();
            if (i + 3 < args.size()) {
                std::fprintf(stderr, "coursecheck: --verify takes a run file and at most one course\n\n%s", Usage);
                return 2;
            }
            return verifyRunFile(run, course);
        } else if (a == QLatin1String("--self-test")) {
            return runSelfTest();
        } else if (a == QLatin1String("--static")) {
            options.play = false;
        } else if (a == QLatin1String("--press-after") && i + 1 < args.size()) {
            options.pressAfter = args[++i].toInt();
        } else if (a == QLatin1String("--sheet") && i + 1 < args.size()) {
            sheet = args[++i];
        } else if (a == QLatin1String("--trace") && i + 2 < args.size()) {
            traceCourse = args[++i].toInt();
            traceFile = args[++i];
        } else if (a == QLatin1String("--only")) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--")))
                only << args[++i].toInt();
        } else {
            std::fprintf(stderr, "coursecheck: unknown argument %s\n\n%s", qPrintable(a), Usage);
            return 2;
        }
    }

    if (!files.isEmpty())
        return checkFiles(files);

    QElapsedTimer timer;
    timer.start();
    std::vector<CourseReport> reports;
    bool ok = true;
    for (const BuiltinCourse& c : builtinCourses()) {
        if (!only.isEmpty() && !only.contains(c.number))
            continue;
        reports.push_back(checkCourse(c, options));
        ok = ok && reports.back().problems.isEmpty();
    }
    printTable(reports);
    std::printf("%s (%.2f 秒)\n", ok ? "すべてのコースが合格です" : "合格しないコースがあります",
                timer.elapsed() / 1000.0);

    if (!sheet.isEmpty())
        writeSheet(sheet, reports);
    if (traceCourse)
        for (const BuiltinCourse& c : builtinCourses())
            if (c.number == traceCourse)
                writeTrace(c, traceFile, options.pressAfter);
    return ok ? 0 : 1;
}
