#pragma once
// What the game model needs from its window system: modal message boxes and
// dialogs, the chooser, help, window placement, quitting, and presenting the
// surface while a burst is drawn. (The pointer shape is a field of the model,
// Form1::pointer, that the window shows like every other control.) GameWindow implements it; tests
// use a scripted fake.
#include "colour.h"

#include <QString>

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information };
enum class MsgResult { Ok, Yes, No };
enum class PointerShape { Stick = 0, Arrow = 1, Cross = 2 };

class Host {
public:
    virtual ~Host() = default;
    // A modal message box; an empty title gives the application's title.
    virtual MsgResult messageBox(const QString& text, MsgButtons buttons = MsgButtons::Ok,
                                 MsgIcon icon = MsgIcon::None, const QString& title = QString(),
                                 bool defaultNo = false) = 0;
    // Form3, the stage-clear dialog with its stage line; returns when closed.
    virtual void showClearDialog(const QString& line) = 0;
    // Form4, the about dialog; the hidden-mode label shown when hiddenMode.
    virtual void showAbout(bool hiddenMode) = 0;
    // Form5, the colour check; returns when closed.
    virtual void showColourCheck(Colour start, Colour goal, Colour path) = 0;
    // Form2, the chooser, modal. It writes the chosen path into ownerTag (on OK
    // only) and "C" or "NC" into openItemTag (on every close).
    virtual void showChooser(QString& ownerTag, QString& openItemTag) = 0;
    // Close the chooser if it is open.
    virtual void closeChooser() = 0;
    // Open the help file at its contents.
    virtual void showHelp() = 0;
    // Centre the main window on the screen.
    virtual void centreWindow() = 0;
    // End the program at once, without asking.
    virtual void quit() = 0;
    // Show the surface as it stands now, without handling events (bursts).
    virtual void present() = 0;
    // The system's button-face colour.
    virtual Colour buttonFace() const = 0;
    // A best-run file the player names: one to write (save, with a suggested
    // file name) or one to read. Empty when the player cancels.
    virtual QString chooseBestRunFile(bool save, const QString& suggestedName)
    {
        (void)save;
        (void)suggestedName;
        return QString();
    }
};
