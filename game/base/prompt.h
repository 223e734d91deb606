#pragma once
// What the game asks of the player through its front end: a message box, a
// question, one of its dialogs or a file to choose. The game never waits for
// the answer: it keeps its prompts in a queue (steps.h), the front end shows
// the first one (QDialog::open()) and hands the answer back from its event
// loop (Game::answer), and only then does what follows it happen.
#include "colour.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

enum class MsgButtons { Ok, YesNo };
enum class MsgIcon { None, Information };
enum class MsgResult { Ok, Yes, No };

// The board's settings as the player fills them in: its address (empty: no
// board), the player's name on it, and whether new best runs go there by
// themselves.
struct BoardChoices {
    QString address;
    QString name;
    bool autoSend = false;
    bool operator==(const BoardChoices&) const = default;
};

struct Prompt {
    enum class Kind {
        Message,          // text, with OK or Yes and No (buttons), an icon and a title
        ClearDialog,      // the stage-clear dialog with its stage line (text)
        About,            // the about dialog; its hidden-mode note when hiddenMode
        ColourCheck,      // the colour check of the three legend colours
        ChooseCourse,     // the course file chooser: answered with a path, or none
        ChooseBestRunFile, // a best-run file to write (save, suggested name in text) or to read
        BoardSettings      // the board's settings (board), with a note on what to change (text)
    };
    Kind kind = Kind::Message;
    QString text;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    QString title;          // empty: the application's title
    bool defaultNo = false; // a question whose default button is No
    bool hiddenMode = false;
    std::array<Colour, 3> colours{}; // start, goal, path
    bool save = false;
    BoardChoices board; // BoardSettings: the values the dialog opens with
    int serial = 0;     // tells one showing from the next

    bool operator==(const Prompt&) const = default;
};

// What the player answered: the button (OK for anything but a question), and
// for a chooser the path chosen (none when cancelled); for the board's
// settings what the player filled in (none when cancelled).
struct Answer {
    MsgResult button = MsgResult::Ok;
    std::optional<QString> path;
    std::optional<BoardChoices> board;
};

// Shows the player a prompt, answered or not (for parts that only tell).
using TellFunction = std::function<void(const Prompt&)>;

// A message box with OK.
inline Prompt message(const QString& text, MsgIcon icon = MsgIcon::None, const QString& title = QString())
{
    Prompt p;
    p.text = text;
    p.icon = icon;
    p.title = title;
    return p;
}

// A question with Yes and No.
inline Prompt question(const QString& text, bool defaultNo)
{
    Prompt p;
    p.text = text;
    p.buttons = MsgButtons::YesNo;
    p.defaultNo = defaultNo;
    return p;
}
