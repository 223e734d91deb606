#pragma once
// What the game asks of its window that needs no answer and never waits: the
// window's place, its button-face colour, the help viewer and the statistics
// window (windows of their own), and quitting. GameWindow implements it;
// tests use a fake that records the calls. Everything the player answers goes
// through prompts instead (prompt.h), shown from the window's event loop, so
// no call here comes back into the game.
#include "colour.h"

#include <QString>

class Host {
public:
    virtual ~Host() = default;
    // Centre the main window on the screen.
    virtual void centreWindow() = 0;
    // The system's button-face colour.
    virtual Colour buttonFace() const = 0;
    // The help viewer at the help file's contents.
    virtual void showHelp(const QString& helpFile) = 0;
    // The statistics window: opened, or raised when it is open.
    virtual void showStatistics() = 0;
    // The board's table window (it shows GameView::boardTable): opened, or
    // raised when it is open.
    virtual void showBoardTable() {}
    // End the program at once, without asking.
    virtual void quit() = 0;
};
