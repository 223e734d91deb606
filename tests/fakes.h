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
#include <stdexcept>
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

    // The sounds played, told apart by their bytes (nothing for bytes that
    // are none of the game's sounds).
    using Heard = std::vector<std::optional<Sound>>;
    Heard heard() const
    {
        std::vector<std::optional<Sound>> out;
        for (const QByteArray& wave : played) {
            std::optional<Sound> which;
            for (Sound s : {Sound::Lamp, Sound::Go, Sound::Burst}) {
                QFile f(soundResource(s));
                if (f.open(QIODevice::ReadOnly) && f.readAll() == wave)
                    which = s;
            }
            out.push_back(which);
        }
        return out;
    }
};

// The network to a board: each request waits until the test answers it, as
// the event loop would hand its answer back later.
struct FakeBoardNetwork final : BoardNetwork {
    struct Sent {
        BoardRequest request;
        Done done;
    };
    std::deque<Sent> waiting;
    std::vector<BoardRequest> sent;
    void send(const BoardRequest& r, Done done) override
    {
        sent.push_back(r);
        waiting.push_back({r, std::move(done)});
    }
    // Answers the oldest request waiting (or the one `at` places after it); the request.
    BoardRequest answer(const BoardReply& reply, std::size_t at = 0)
    {
        if (waiting.size() <= at)
            throw std::logic_error("no such request waits for an answer");
        Sent s = std::move(waiting[at]);
        waiting.erase(waiting.begin() + std::ptrdiff_t(at));
        s.done(reply);
        return s.request;
    }
};

struct MessageRecord {
    QString text;
    MsgButtons buttons;
    MsgIcon icon;
    QString title;
    bool defaultNo;
};

// The window's side of the game: records every request, and answers every
// prompt as a player would, from a script.
class FakeHost final : public Host {
public:
    std::vector<MessageRecord> messages;
    std::deque<MsgResult> answers;          // for Yes/No boxes; default No
    QStringList clearLines;                 // StageClearDialog showings
    std::vector<bool> aboutShowings;        // AboutDialog showings (hidden mode)
    std::vector<std::array<Colour, 3>> colourChecks;
    // The chooser: what it answers when shown (nullptr: cancel).
    std::function<std::optional<QString>()> chooser;
    // The best-run file dialog: what to answer (nullptr or empty: cancel).
    std::function<QString(bool save, const QString& suggested)> bestRunFile;
    // The board's settings dialog: every showing, and what the player fills in
    // (nullptr or none: cancel).
    std::vector<Prompt> boardSettingsShown;
    std::function<std::optional<BoardChoices>(const Prompt&)> boardSettings;
    int chooserShown = 0, helpShown = 0, centred = 0, quits = 0, statisticsShown = 0, boardTablesShown = 0;
    QString helpFile; // the file help was last shown for
    Colour face = rgb(212, 208, 200);
    std::function<void(const QString&)> onMessage;

    void centreWindow() override { ++centred; }
    Colour buttonFace() const override { return face; }
    void showHelp(const QString& file) override
    {
        ++helpShown;
        helpFile = file;
    }
    void showStatistics() override { ++statisticsShown; }
    void showBoardTable() override { ++boardTablesShown; }
    void quit() override { ++quits; }

    // Shows a prompt and gives the player's answer.
    Answer answer(const Prompt& p)
    {
        switch (p.kind) {
        case Prompt::Kind::Message: {
            messages.push_back({p.text, p.buttons, p.icon, p.title, p.defaultNo});
            if (onMessage)
                onMessage(p.text);
            if (p.buttons == MsgButtons::Ok)
                return {};
            if (answers.empty())
                return {MsgResult::No, std::nullopt, std::nullopt};
            const MsgResult r = answers.front();
            answers.pop_front();
            return {r, std::nullopt, std::nullopt};
        }
        case Prompt::Kind::ClearDialog:
            clearLines << p.text;
            return {};
        case Prompt::Kind::About:
            aboutShowings.push_back(p.hiddenMode);
            return {};
        case Prompt::Kind::ColourCheck:
            colourChecks.push_back(p.colours);
            return {};
        case Prompt::Kind::ChooseCourse:
            ++chooserShown;
            return {MsgResult::Ok, chooser ? chooser() : std::nullopt, std::nullopt};
        case Prompt::Kind::BoardSettings:
            boardSettingsShown.push_back(p);
            return {MsgResult::Ok, std::nullopt, boardSettings ? boardSettings(p) : std::nullopt};
        case Prompt::Kind::ChooseBestRunFile: {
            const QString path = bestRunFile ? bestRunFile(p.save, p.text) : QString();
            return {MsgResult::Ok, path.isEmpty() ? std::nullopt : std::optional<QString>(path), std::nullopt};
        }
        }
        return {};
    }

    QStringList messageTexts() const
    {
        QStringList l;
        for (const auto& m : messages)
            l << m.text;
        return l;
    }
};

// Answers every prompt the game waits on, one after the other, as the window
// does from its event loop (each after the call that left it has returned).
// Reads the game's steps themselves, so prompts left by a part called directly
// (a test's shortcut) are answered too.
inline void answerPrompts(Game& game, FakeHost& host)
{
    for (int shown = 0; game.parts().steps.current() && shown < 10000; ++shown) {
        const Prompt p = *game.parts().steps.current();
        game.answer(p.serial, host.answer(p));
    }
}

// Plays the burst under way, if any, to its end and what follows it (the
// prompts answered), as the window's frame timer and event loop do; the number
// of frames it took.
inline int settleBurst(Game& game, FakeHost& host)
{
    int frames = 0;
    for (answerPrompts(game, host); game.view().clocks.burstFrames; answerPrompts(game, host)) {
        game.tick(GameClock::BurstFrame);
        ++frames;
    }
    return frames;
}

// The game as a test drives it: every call made through -> is followed by the
// answers to the prompts it left, as the window's event loop follows each
// event, so a test reads what the player would find once they are answered.
class DrivenGame {
public:
    explicit DrivenGame(FakeHost& host) : host_(host) {}
    DrivenGame& operator=(std::unique_ptr<Game> game)
    {
        game_ = std::move(game);
        return *this;
    }
    struct Call {
        Game& game;
        FakeHost& host;
        ~Call() { answerPrompts(game, host); }
        Game* operator->() const { return &game; }
    };
    Call operator->() { return {*game_, host_}; }
    const Game* operator->() const { return game_.get(); }
    Game& operator*() { return *game_; }
    const Game& operator*() const { return *game_; }

private:
    FakeHost& host_;
    std::unique_ptr<Game> game_;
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

// Clears the test course loaded in the game: arms, waits for "Go!", follows the
// path in 20 steps and enters the goal `seconds` after "Go!"; then plays the
// clear's burst and answers what follows it.
inline void clearTestCourse(Game& game, FakeHost& host, FakeClock& clock, double seconds)
{
    game.move(TestCourse::StartX, TestCourse::MidY);
    game.press(MouseButton::Left, TestCourse::StartX, TestCourse::MidY);
    for (double step : {1.01, 1.0, 1.0}) {
        clock.advance(step);
        game.tick(GameClock::Countdown);
    }
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        clock.advance(seconds / (steps + 1));
        game.move(float(60 + i * 16), TestCourse::MidY + float(i % 3));
    }
    clock.advance(seconds / (steps + 1));
    game.move(TestCourse::GoalX, TestCourse::MidY);
    settleBurst(game, host);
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
    DrivenGame game{host};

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
    int settle() { return settleBurst(*game, host); }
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
        game->tick(GameClock::Countdown);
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
