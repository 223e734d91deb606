#pragma once
// Stand-ins for the game's ports: a settable clock, a scripted host that records
// every call, a sound player that records what played, and a Form1 fixture on a
// temporary settings folder.
#include "form1.h"

#include <QByteArray>
#include <array>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class FakeClock final : public Clock {
public:
    double t = 1000.0;
    double tod = 3600.0;
    double now() const override { return t; }
    double timeOfDay() const override { return tod; }
    void advance(double s) { t += s; tod += s; }
};

class FakeSound final : public SoundPlayer {
public:
    std::vector<QByteArray> played;
    int beeps = 0;
    void play(const QByteArray& wave) override { played.push_back(wave); }
    void beep() override { ++beeps; }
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
    QStringList clearLines;                 // Form3 showings
    std::vector<bool> aboutShowings;        // Form4 showings (hidden mode)
    std::vector<std::array<Colour, 3>> colourChecks;
    // The chooser: what to do when shown (nullptr: cancel).
    std::function<void(QString& ownerTag, QString& openItemTag)> chooser;
    int chooserClosed = 0, helpShown = 0, centred = 0, quits = 0, presents = 0;
    Colour face = rgb(212, 208, 200);
    std::function<void()> onPresent;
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
    void showChooser(QString& ownerTag, QString& openItemTag) override
    {
        if (chooser)
            chooser(ownerTag, openItemTag);
        else
            openItemTag = QStringLiteral("NC");
    }
    void closeChooser() override { ++chooserClosed; }
    void showHelp() override { ++helpShown; }
    void centreWindow() override { ++centred; }
    void quit() override { ++quits; }
    void present() override
    {
        ++presents;
        if (onPresent)
            onPresent();
    }
    Colour buttonFace() const override { return face; }

    QStringList messageTexts() const
    {
        QStringList l;
        for (const auto& m : messages)
            l << m.text;
        return l;
    }
};

// A Form1 on a fresh temporary settings folder with fake ports.
struct GameFixture {
    QTemporaryDir dir;
    FakeHost host;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    std::unique_ptr<Form1> form;

    GameFixture() { form = std::make_unique<Form1>(host, profile, clock, random, sound, dir.path()); }
    QString ini() const { return dir.filePath(QStringLiteral("Vexil.ini")); }
};
