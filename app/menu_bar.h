#pragma once
// The game window's menu bar, built from one table of the front end's own
// (menu_bar.cpp): each item's caption, key and place, the game command it
// runs, and which of the game's command states (GameView::commands) it shows
// as enabled, shown and ticked. Choosing an item tells the window, which runs
// the command on the game.
#include "game_view.h"

#include <QObject>
#include <functional>
#include <vector>

class Game;
class QAction;
class QMenuBar;

// What an item does to the game.
using GameCommand = std::function<void(Game&)>;

class GameMenuBar final : public QObject {
    Q_OBJECT
public:
    explicit GameMenuBar(QMenuBar& bar);

    // Gives every action its command's state; an action is touched only when
    // its state has changed (this runs after every pointer move).
    void sync(const GameView& view);

signals:
    void chosen(const GameCommand& command);

private:
    struct Binding {
        QAction* action;
        std::function<const CommandState*(const GameCommands&)> state; // null: always as built
        CommandState shown;                                            // the state last given to the action
        bool checkable;
    };
    std::vector<Binding> bindings_;
};
