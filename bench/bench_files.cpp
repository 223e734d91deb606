// Files of any size and shape: the game's start-up with a 50 MB settings file
// and beside a 2 GB sparse one,
// opening a 1 KB RLE8 picture that declares 8192 x 8192 pixels (time, and the
// memory it adds at its peak), and two programs writing one settings file at once.
#include "bmp_fixture.h"
#include "fakes.h"
#include "peak_memory.h"
#include "picture.h"
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A settings file of about 50 MB: best times of a million custom courses (one in
// eight under a Japanese path), the game's own keys last.
const QTemporaryDir& largeSettingsFolder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QByteArray b = "[HighScore]\r\n";
        b.reserve(52 * 1024 * 1024);
        const QByteArray japanese = QByteArray::fromHex("83528b5b83582f"); // Shift-JIS "コース/"
        for (int i = 0; b.size() < 50 * 1024 * 1024; ++i)
            b += "/home/player/courses/" + (i % 8 == 0 ? japanese : QByteArray()) + "course" + QByteArray::number(i)
                 + ".bmp= " + QByteArray::number(1000 + i % 9000) + "\r\n";
        b += "[Settei]\r\nCleared=B5FW6GUA\r\nNSCleared=18DA64\r\nCursor=0\r\nSound=1\r\nCircle=2\r\nCountSpeed=2\r\n"
             "CanUseRightButton=FALSE\r\n";
        QFile f(dir.filePath("Vexil.ini"));
        if (f.open(QIODevice::WriteOnly))
            f.write(b);
        made = true;
    }
    return dir;
}

// Start-up as the game does it after its window is shown: the settings path,
// progress, settings, hidden mode, the intro burst and the start-up sound.
// A game on a settings folder, started, its title burst played.
struct StartedGame {
    FakeHost host;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    std::unique_ptr<Game> game;
    explicit StartedGame(const QString& folder)
        : game(std::make_unique<Game>(host, profile, clock, random, sound, folder))
    {
        game->startUp();
        settleBurst(*game, host);
    }
};

void BM_StartUpWith50MBSettings(benchmark::State& state)
{
    const QTemporaryDir& dir = largeSettingsFolder();
    for (auto _ : state) {
        StartedGame started(dir.path());
        Game* game = started.game.get();
        if (game->parts().records.level(Series::Old) != 4 || game->parts().records.level(Series::New) != 5)
            state.SkipWithError("the progress at the end of the file was not read");
    }
    state.counters["file MB"] = double(QFile(dir.filePath("Vexil.ini")).size()) / (1024 * 1024);
}
BENCHMARK(BM_StartUpWith50MBSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first stage load after start-up, which reads a best time among the
// million (and indexes them), and the loads after it.
void BM_StageLoadsWith50MBSettings(benchmark::State& state)
{
    const QTemporaryDir& dir = largeSettingsFolder();
    for (auto _ : state) {
        state.PauseTiming();
        StartedGame started(dir.path());
        Game* game = started.game.get();
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i)
            game->loadStage(Series::New, i % 5);
        state.PauseTiming();
        started.game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StageLoadsWith50MBSettings)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

QByteArray rleBomb()
{
    QByteArray s;
    for (int y = 0; y < 8191;) {
        const int step = std::min(255, 8191 - y);
        s += QByteArray("\x00\x02\x00", 3) + char(step);
        y += step;
    }
    s += QByteArray("\x64\x03\x00\x01", 4);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    return bmpFile(8192, 8192, 8, 1, table, s);
}

// The time of an open, and the memory one open adds at its peak, in a process
// of its own (peak_memory.h).
void BM_OpenRleBomb(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bomb.bmp");
    const QByteArray bytes = rleBomb();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        state.SkipWithError("cannot write the picture");
    f.close();
    const double added = peakAddedByPass([&] {
        QString why;
        return !readCoursePicture(path, &why).isNull();
    });
    if (added < 0)
        state.SkipWithError("the memory of an open could not be measured");
    qsizetype held = 0;
    for (auto _ : state) {
        QString why;
        const QImage image = readCoursePicture(path, &why);
        if (image.isNull())
            state.SkipWithError("the picture was refused");
        held = image.sizeInBytes();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["file bytes"] = double(bytes.size());
    state.counters["picture bytes held"] = double(held);
    state.counters["peak added MB"] = added / (1024 * 1024);
}
BENCHMARK(BM_OpenRleBomb)->Unit(benchmark::kMillisecond);

// Start-up beside a 2 GB sparse Vexil.ini (nothing a player's game wrote): the
// file is refused by its size before a byte is read, so start-up costs what it
// costs with no file; the memory it adds at its peak, and that nothing was
// written beside it.
void BM_StartUpWith2GBSparseSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("Vexil.ini"));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(2) << 30))
            state.SkipWithError("cannot make the sparse file");
    }
    const double added = peakAddedByPass([&] {
        StartedGame started(dir.path());
        return started.host.messages.size() == 1;
    });
    if (added < 0)
        state.SkipWithError("the memory of a start-up could not be measured");
    for (auto _ : state) {
        StartedGame started(dir.path());
        if (started.host.messages.size() != 1)
            state.SkipWithError("the refused file was not told once");
    }
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != QStringList{"Vexil.ini"})
        state.SkipWithError("something was written beside the file");
    state.counters["peak added MB"] = added / (1024 * 1024);
}
BENCHMARK(BM_StartUpWith2GBSparseSettings)->Unit(benchmark::kMillisecond)->Iterations(3);

// Two processes started together, each writing 500 best times of its own into
// one settings file, one write at a time.
void BM_TwoCopiesWriting500KeysEach(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Vexil.ini");
        const auto start = std::chrono::steady_clock::now();
        pid_t children[2];
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            if (children[c] == 0) {
                Profile own;
                for (int i = 0; i < 500; ++i)
                    own.writeString("HighScore", QStringLiteral("%1-%2").arg(c).arg(i), QString::number(i), path);
                own.flushPending(5000); // what met the other's lock, stored as the game's quit does
                ::_exit(0);
            }
        }
        for (const pid_t pid : children)
            ::waitpid(pid, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        Profile profile;
        int kept = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 500; ++i)
                kept += profile.readInt("HighScore", QStringLiteral("%1-%2").arg(c).arg(i), -1, path) == i;
        state.counters["keys kept of 1000"] = kept;
    }
}
BENCHMARK(BM_TwoCopiesWriting500KeysEach)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
