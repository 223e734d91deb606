#include "menu_bar.h"

#include "window.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <functional>

GameMenuBar::GameMenuBar(QMenuBar& bar, GameWindow& window)
{
    Game& g = window.game();
    const GameMenus& m = g.view().menus;
    // One row per menu or run of items: the row's level (0 on the bar, 1 in the
    // last menu of level 0, 2 in the last submenu of level 1), its items, and
    // what choosing item i does (none for a menu). A Radio row's items are one
    // exclusive group, shown with radio marks; a run of Either rows is one
    // group shown the same way, whose items may all be off.
    enum Kind { Menu, Command, Choice, Radio, Either };
    struct Row {
        int level;
        Kind kind;
        const MenuItem* items;
        int count;
        std::function<void(int)> choose;
    };
    const Row rows[] = {
        {0, Menu, &m.file, 1, nullptr},
        {1, Menu, &m.oldSeries, 1, nullptr},
        {2, Command, m.oldStages, 5, [&g](int i) { g.loadStage(Series::Old, i); }},
        {1, Menu, &m.newSeries, 1, nullptr},
        {2, Command, m.newStages, 6, [&g](int i) { g.loadStage(Series::New, i); }},
        {1, Command, &m.openCourse, 1, [&g](int) { g.openCourseFile(); }},
        {1, Command, &m.quit, 1, [&g](int) { g.confirmQuit(); }},
        {0, Menu, &m.settings, 1, nullptr},
        {1, Menu, &m.soundMenu, 1, nullptr},
        {2, Choice, m.sounds, 2, [&g](int i) { g.chooseSound(i); }},
        {1, Menu, &m.circleMenu, 1, nullptr},
        {2, Choice, m.circleCounts, 4, [&g](int i) { g.chooseCircleCount(i); }},
        {1, Menu, &m.pointerMenu, 1, nullptr},
        {2, Choice, m.pointers, 3, [&g](int i) { g.choosePointer(i); }},
        {1, Menu, &m.countSpeedMenu, 1, nullptr},
        {2, Choice, m.countSpeeds, 4, [&g](int i) { g.chooseCountSpeed(i); }},
        {0, Command, &m.colourCheck, 1, [&g](int) { g.showColourCheck(); }},
        {0, Menu, &m.viewMenu, 1, nullptr},
        {1, Menu, &m.zoomMenu, 1, nullptr},
        {2, Radio, m.zooms, 3, [&g](int i) { g.chooseZoom(i); }},
        {0, Menu, &m.records, 1, nullptr},
        {1, Command, &m.replayBestRun, 1, [&g](int) { g.replayBestRun(); }},
        {1, Either, &m.ghost, 1, [&g](int) { g.toggleGhost(); }},
        {1, Either, &m.raceRival, 1, [&g](int) { g.toggleRivalGhost(); }},
        {1, Command, &m.replayRival, 1, [&g](int) { g.replayRival(); }},
        {1, Command, &m.exportBestRun, 1, [&g](int) { g.exportBestRun(); }},
        {1, Command, &m.importBestRun, 1, [&g](int) { g.importBestRun(); }},
        {1, Choice, &m.showFailure, 1, [&g](int) { g.toggleFailureMark(); }},
        {1, Command, &m.statistics, 1, [&g](int) { g.showStatistics(); }},
        {0, Menu, &m.helpMenu, 1, nullptr},
        {1, Command, &m.helpContents, 1, [&g](int) { g.showHelp(); }},
        {1, Command, &m.about, 1, [&g](int) { g.showAbout(); }},
    };

    QMenu* open[2] = {};
    QActionGroup* group = nullptr;
    Kind previous = Menu;
    for (const Row& row : rows) {
        for (int i = 0; i < row.count; ++i) {
            const MenuItem& item = row.items[i];
            if (row.kind == Menu) {
                QMenu* menu = row.level == 0 ? bar.addMenu(item.caption) : open[row.level - 1]->addMenu(item.caption);
                open[row.level] = menu;
                bind(menu->menuAction(), item, false);
                continue;
            }
            QAction* action = row.level == 0 ? bar.addAction(item.caption) : open[row.level - 1]->addAction(item.caption);
            bind(action, item, row.kind == Choice || row.kind == Radio || row.kind == Either);
            if (row.kind == Radio || row.kind == Either) {
                if (row.kind == Radio ? i == 0 : previous != Either) {
                    group = new QActionGroup(&bar);
                    if (row.kind == Either)
                        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                }
                group->addAction(action);
            }
            QObject::connect(action, &QAction::triggered, &window, [&window, choose = row.choose, i] {
                // Nothing is chosen while a burst is drawn; the window's own
                // close box still works.
                if (!window.game().burstPlaying())
                    window.forward([&] { choose(i); });
                else
                    window.sync();
            });
        }
        previous = row.kind;
    }
}

void GameMenuBar::bind(QAction* action, const MenuItem& item, bool checkable)
{
    action->setCheckable(checkable);
    MenuItem shown;
    shown.caption = action->text();
    shown.enabled = action->isEnabled();
    shown.visible = action->isVisible();
    bindings_.push_back({action, &item, shown, checkable});
}

void GameMenuBar::sync()
{
    // The items are compared with what was last given to each action (reading
    // an action's text back costs a copy).
    for (Binding& b : bindings_) {
        const MenuItem& item = *b.item;
        MenuItem& shown = b.shown;
        QAction* a = b.action;
        if (shown.caption != item.caption) {
            a->setText(item.caption);
            shown.caption = item.caption;
        }
        if (shown.shortcut != item.shortcut) {
            a->setShortcut(QKeySequence(item.shortcut, QKeySequence::PortableText));
            shown.shortcut = item.shortcut;
        }
        if (shown.enabled != item.enabled) {
            a->setEnabled(item.enabled);
            shown.enabled = item.enabled;
        }
        if (shown.visible != item.visible) {
            a->setVisible(item.visible);
            shown.visible = item.visible;
        }
        // A click toggles a checkable action by itself: its tick is read back.
        if (b.checkable && a->isChecked() != item.checked)
            a->setChecked(item.checked);
    }
}
