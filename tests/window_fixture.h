#pragma once
// The game's real window on a fresh settings folder, with a settable clock,
// the game's own random source and a sound player that records what played.
#include "fakes.h"
#include "window.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

struct WindowFixture {
    QTemporaryDir dir;
    Profile profile;
    FakeClock clock;
    LcgRandom random;
    FakeSound sound;
    GameWindow window{profile, clock, random, sound, dir.path()};

    // The settings file in the fresh folder, as the start-up sequence sets it.
    WindowFixture() { window.game().records().setFile(ini()); }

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
