// board_runs: best-run files for the board's end-to-end and load tests.
//
//   board_runs runs FOLDER STEP COUNT   clears the first stage at STEP route pixels
//                                       a 10 ms move and writes COUNT files of
//                                       that run, each on another day
//                                       (FOLDER/run-STEP-I.vxr); prints their names
//   board_runs forge IN.vxr OUT.vxr     writes IN's run with its track moved onto
//                                       the straight line from its first point to
//                                       its last (through the walls)
#include "played_runs.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 4 && args[0] == QLatin1String("runs")) {
        const BestRun run = boardtest::playRun(boardtest::firstStage(), args[2].toInt());
        for (int i = 0; i < args[3].toInt(); ++i) {
            const QString path = QStringLiteral("%1/run-%2-%3.vxr").arg(args[1], args[2]).arg(i);
            if (!write(path, boardtest::fileOf(run, i))) {
                std::fprintf(stderr, "board_runs: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("forge")) {
        QString why;
        const std::optional<BestRun> run = readBestRunFile(args[1], &why);
        if (!run) {
            std::fprintf(stderr, "board_runs: %s: %s\n", qPrintable(args[1]), qPrintable(why));
            return 1;
        }
        return write(args[2], boardtest::throughTheWalls(*run)) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: board_runs runs FOLDER STEP COUNT | board_runs forge IN.vxr OUT.vxr\n");
    return 2;
}
