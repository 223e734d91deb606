#pragma once
// Stand-ins for the game's ports: a settable clock, a scripted random source, a
// scripted host that records every call, a sound player that records what
// played; course pictures made in code; and the one game fixture, on a
// temporary settings folder.
#include "course.h"
#include "clock.h"
#include "game.h"
#include "profile.h"
#include "random.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FakeClock final : public Clock {
public:
    double t = 1000.0;
    double tod = 3600.0;
    double now() const override { return t; }
    double timeOfDay() const override { return tod; }
    void advance(double s) { t += s; tod += s; }
};

// Random numbers from a script; when the script has run out, `fallback` if set,
// else a seeded generator (the game's own, so runs repeat). Counts the numbers
// drawn and records every seed.
class ScriptedRandom final : public Random {
public:
    std::deque<double> script;
    std::optional<double> fallback;
    long draws = 0;
    std::vector<std::uint32_t> seeds;

    double next() override
    {
        ++draws;
        if (!script.empty()) {
            const double v = script.front();
            script.pop_front();
            return v;
        }
        return fallback ? *fallback : generator_.next();
    }
    void seed(std::uint32_t s) override
    {
        seeds.push_back(s);
        generator_.seed(s);
    }

private:
    LcgRandom generator_;
};

class FakeSound final : public SoundPlayer {
public:
    std::vector<QByteArray> played;
    int beeps = 0;
    void play(const QByteArray& wave) override { played.push_back(wave); }
    void beep() override { ++beeps; }

    // The resource numbers of the sounds played, told apart by their bytes
    // (0 for bytes that are none of the game's sounds).
    std::vector<int> numbers() const
    {
        std::vector<int> out;
        for (const QByteArray& wave : played) {
            int number = 0;
            for (int n : {31, 32, 33}) {
                QFile f(QStringLiteral(":/sounds/%1.wav").arg(n));
                if (f.open(QIODevice::ReadOnly) && f.readAll() == wave)
                    number = n;
            }
            out.push_back(number);
        }
        return out;
    }
};

struct MessageRecord {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
    bool defaultNo;
};

class FakeHost final : public Host {
public:
    std::vector<MessageRecord> messages;
    std::deque<MsgResult> answers;          // for Yes/No boxes; default No
    QStringList clearLines;                 // StageClearDialog showings
    std::vector<bool> aboutShowings;        // AboutDialog showings (hidden mode)
    std::vector<std::array<Colour, 3>> colourChecks;
    // The chooser: what it answers when shown (nullptr: cancel).
    std::function<std::optional<QString>()> chooser;
    int chooserShown = 0, chooserClosed = 0, helpShown = 0, centred = 0, quits = 0;
    Colour face = rgb(212, 208, 200);
    std::function<void(const QString&)> onMessage;

    MsgResult messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                         bool defaultNo) override
    {
        messages.push_back({text, buttons, icon, title, defaultNo});
        if (onMessage)
            onMessage(text);
        if (buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        if (answers.empty())
            return MsgResult::No;
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    void showClearDialog(const QString& line) override { clearLines << line; }
    void showAbout(bool hidden) override { aboutShowings.push_back(hidden); }
    void showColourCheck(Colour s, Colour g, Colour p) override { colourChecks.push_back({s, g, p}); }
    std::optional<QString> chooseCourseFile() override
    {
        ++chooserShown;
        return chooser ? chooser() : std::nullopt;
    }
    void closeChooser() override { ++chooserClosed; }
    void showHelp() override { ++helpShown; }
    void centreWindow() override { ++centred; }
    void quit() override { ++quits; }
    Colour buttonFace() const override { return face; }
    // The best-run file dialog: what to answer (nullptr: cancel).
    std::function<QString(bool save, const QString& suggested)> bestRunFile;
    QString chooseBestRunFile(bool save, const QString& suggested) override
    {
        return bestRunFile ? bestRunFile(save, suggested) : QString();
    }

    int statisticsShown = 0;
    void showStatistics() override { ++statisticsShown; }

    QStringList messageTexts() const
    {
        QStringList l;
        for (const auto& m : messages)
            l << m.text;
        return l;
    }
};

// A course picture made in code: a wall field with a start box on the left, a
// straight path and a goal box on the right.
struct TestCourse {
    Colour start = rgb(0, 0, 255);
    Colour goal = rgb(255, 255, 0);
    Colour path = rgb(200, 30, 30);
    Colour wall = rgb(90, 60, 30); // not a palette colour
    int limitStep = 6;             // 30 s
    // Areas (inclusive): start x 10..59, path x 60..399, goal x 400..469, rows 160..200.
    static constexpr int Top = 160, Bottom = 200;
    static constexpr float StartX = 30, PathX = 200, GoalX = 430, WallX = 200, WallY = 100, MidY = 180;

    QImage image(int width = 480, int height = 360) const
    {
        QImage img(width, height, QImage::Format_RGB32);
        img.fill(toQRgb(wall));
        auto box = [&](int x1, int x2, Colour c) {
            for (int y = Top; y <= Bottom && y < height; ++y)
                for (int x = x1; x <= x2 && x < width; ++x)
                    img.setPixel(x, y, toQRgb(c));
        };
        box(10, 59, start);
        box(60, 399, path);
        box(400, 469, goal);
        writeCourseHeader(
            [&](int x, int y, Colour c) {
                if (x < width && y < height)
                    img.setPixel(x, y, toQRgb(c));
            },
            start, goal, path, limitStep);
        return img;
    }
};

// Plays the burst under way, if any, to its end and what follows it, as the
// window's frame timer does; the number of frames it took.
inline int settleBurst(Game& game)
{
    int frames = 0;
    while (game.burstPlaying()) {
        game.drawBurstFrame();
        ++frames;
    }
    return frames;
}

// Whether the fixture's game has been started (startUp(): the records, then the
// title burst played to its end).
enum class Start { No, Yes };

// A game with fake ports on a fresh temporary settings folder. Started, it has
// run the start-up sequence and forgotten what that played, drew and said.
template <class RandomSource>
struct GameFixtureOf {
    QTemporaryDir dir;
    FakeHost host;
    Profile profile;
    FakeClock clock;
    RandomSource random;
    FakeSound sound;
    std::unique_ptr<Game> game;

    explicit GameFixtureOf(Start start = Start::No)
    {
        game = std::make_unique<Game>(host, profile, clock, random, sound, dir.path());
        if (start == Start::No)
            return;
        game->startUp();
        settle();
        sound.played.clear();
        sound.beeps = 0;
        host.messages.clear();
    }
    // Plays the burst under way, if any, to its end and what follows it, as the
    // window's frame timer does; the number of frames it took.
    int settle() { return settleBurst(*game); }
    QString ini() const { return dir.filePath(QStringLiteral("Vexil.ini")); }

    void loadCourse(const TestCourse& c, const QString& name = QStringLiteral("テストコース"))
    {
                game->loadCourse(name, c.image());
    }
    // Press on the start area and play the countdown through to "Go!".
    void armAndGo(MouseButton button = MouseButton::Left)
    {
        game->move(TestCourse::StartX, TestCourse::MidY);
        game->press(button, TestCourse::StartX, TestCourse::MidY);
        clock.advance(3.01);
        game->pollCountdown();
    }
};

using GameFixture = GameFixtureOf<ScriptedRandom>;

// The player's import of the best-run file at path (the chooser gives it, the
// question, if any, gets `answer`); the messages it showed.
template <class Fixture>
const std::vector<MessageRecord>& importBestRunFile(Fixture& f, const QString& path, MsgResult answer = MsgResult::Yes)
{
    f.host.bestRunFile = [path](bool, const QString&) { return path; };
    f.host.messages.clear();
    f.host.answers = {answer};
    f.game->importBestRun();
    return f.host.messages;
}
