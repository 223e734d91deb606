#pragma once
// What the game needs from its window system: modal message boxes and dialogs,
// the course file chooser, help, window placement and quitting. GameWindow
// implements it; tests use a scripted fake.
//
// Re-entry: every modal call below (marked "modal") runs a nested event loop
// until it closes, and when the last one closes the window checks the mouse
// buttons actually held: a run whose button was let go meanwhile ends then, so
// the game may be called back (Game::checkButtons) before the modal call
// returns. No other call re-enters the game.
#include "colour.h"

#include <QString>
#include <optional>

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information };
enum class MsgResult { Ok, Yes, No };

class Host {
public:
    virtual ~Host() = default;
    // A message box (modal); an empty title gives the application's title.
    virtual MsgResult messageBox(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                                 MsgIcon icon = MsgIcon::None, const QString& title = QString(),
                                 bool defaultNo = false) = 0;
    // The stage-clear dialog with its stage line (modal).
    virtual void showClearDialog(const QString& line) = 0;
    // The about dialog (modal); the hidden-mode note shown when hiddenMode.
    virtual void showAbout(bool hiddenMode) = 0;
    // The colour check (modal).
    virtual void showColourCheck(Colour start, Colour goal, Colour path) = 0;
    // The course file chooser (modal): the chosen file's full path, or nothing
    // when the player cancels.
    virtual std::optional<QString> chooseCourseFile() = 0;
    // Close the chooser if it is open.
    virtual void closeChooser() = 0;
    // Open the help file at its contents (modal).
    virtual void showHelp() = 0;
    // Centre the main window on the screen.
    virtual void centreWindow() = 0;
    // End the program at once, without asking.
    virtual void quit() = 0;
    // The system's button-face colour.
    virtual Colour buttonFace() const = 0;
    // A best-run file the player names (modal): one to write (save, with a
    // suggested file name) or one to read. Empty when the player cancels.
    virtual QString chooseBestRunFile(bool save, const QString& suggestedName) = 0;
    // The statistics window (not modal): opened, or raised when it is open.
    virtual void showStatistics() = 0;
};
