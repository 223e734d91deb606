#pragma once
// The game's real window on a fresh settings folder, with a settable clock,
// the game's own random source and a sound player that records what played.
#include "fakes.h"
#include "window.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Plays the burst under way to its end, as the window's frame timer does; the
// number of frames it took.
inline int settleBurst(GameWindow& window)
{
    int frames = 0;
    for (; window.game().view().clocks.burstFrames; ++frames)
        window.forward([&] { window.game().tick(GameClock::BurstFrame); });
    return frames;
}

struct WindowFixture {
    QTemporaryDir dir;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    GameWindow window{profile, clock, random, sound, dir.path()};

    // The settings file in the fresh folder, as the start-up sequence sets it.
    WindowFixture() { window.game().parts().settings.setFile(ini()); }

    Game& game() { return window.game(); }
    QString ini() const { return dir.filePath(QStringLiteral("Vexil.ini")); }

    // A point of the client area in the coordinates of the window's QWindow.
    QPoint inWindow(QPoint client) const { return window.view()->mapTo(&window, client); }

    void show()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};
