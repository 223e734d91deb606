#pragma once
// The game window's menu bar, built from one table of rows: each action is
// bound to its item of the game's menus (caption, key, tick, enabled, shown)
// and to the command it runs.
#include "game_view.h"

#include <vector>

class GameWindow;
class QAction;
class QMenuBar;

class GameMenuBar {
public:
    GameMenuBar(QMenuBar& bar, GameWindow& window);

    // Gives every action its item's state; an action is touched only when its
    // item has changed since (this runs after every pointer move).
    void sync();

private:
    struct Binding {
        QAction* action;
        const MenuItem* item;
        MenuItem shown; // the state last given to the action
        bool checkable;
    };
    void bind(QAction* action, const MenuItem& item, bool checkable);

    std::vector<Binding> bindings_;
};
