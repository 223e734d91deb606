/*
 * Builds the game's menu bar from one table of rows and keeps its actions in step with the game's
 * command states. The constructor walks the table in order, nests each row under the menu last
 * opened one level up, and records one binding per action. Choosing an item emits chosen with a
 * command that runs the row's function on that item's index. sync then reads each bound state from
 * the view and passes on only what changed.
 */
#include "menu_bar.h"

#include "game.h"

#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {

// A row of the table: a menu, or a run of items that share a kind, a command
// and a group of command states.
//   level: 0 on the bar, 1 in the last menu of level 0, 2 in the last submenu of level 1
//   Menu: a menu or submenu; Command: an item; Check: an item with a tick;
//   Radio: items that are one exclusive group, shown with radio marks; a run of
//   Either rows: one group shown the same way, whose items may all be off.
enum class Kind { Menu, Command, Check, Radio, Either };

// An empty shortcut gives an empty key sequence, so the item has no key.
struct Item {
    const char* caption;
    const char* shortcut = ""; // as QKeySequence text, "Ctrl+F1"
};

using StateOf = std::function<const CommandState*(const GameCommands&, int)>;
using Run = std::function<void(Game&, int)>;

// A row with several items makes one action per item, and state and run are each given that item's
// index.
struct Row {
    int level;
    Kind kind;
    std::vector<Item> items;
    StateOf state; // null: enabled, shown and unticked as built
    Run run;       // what choosing item i does
};

// The state of item i of a group of commands, or of one command.
template <std::size_t N>
StateOf group(CommandState (GameCommands::*member)[N])
{
    // Item i reads element i of the array member, so a row's item count must stay within N.
    return [member](const GameCommands& c, int i) { return &(c.*member)[i]; };
}
StateOf single(CommandState GameCommands::*member)
{
    // For a one-item row: the index is ignored, so all items of such a row would read the same
    // state.
    return [member](const GameCommands& c, int) { return &(c.*member); };
}

// The whole menu bar, in the order it shows its items.
std::vector<Row> menuTable()
{
    // The order is the nesting: a level-1 row needs a level-0 menu somewhere before it, and a
    // level-2 row a level-1 menu. Adjacent Either rows form one group, so at most one of the ghost
    // and rival toggles below is ticked.
    return {
        {0, Kind::Menu, {{"ファイル(&F)"}}, nullptr, nullptr},
        {1, Kind::Menu, {{"旧標準ステージ(&D)"}}, nullptr, nullptr},
        {2, Kind::Command,
         {{"ステージ１(&1)", "Ctrl+F1"}, {"ステージ２(&2)", "Ctrl+F2"}, {"ステージ３(&3)", "Ctrl+F3"},
          {"ステージ４(&4)", "Ctrl+F4"}, {"ファイナルステージ(&5)", "Ctrl+F5"}},
         group(&GameCommands::oldStages), [](Game& g, int i) { g.loadStage(Series::Old, i); }},
        {1, Kind::Menu, {{"新標準ステージ(&N)"}}, nullptr, nullptr},
        {2, Kind::Command,
         {{"ステージ１(&1)", "Shift+F1"}, {"ステージ２(&2)", "Shift+F2"}, {"ステージ３(&3)", "Shift+F3"},
          {"ステージ４(&4)", "Shift+F4"}, {"ステージ５(&5)", "Shift+F5"}, {"ファイナルステージ(&6)", "Shift+F6"}},
         group(&GameCommands::newStages), [](Game& g, int i) { g.loadStage(Series::New, i); }},
        {1, Kind::Command, {{"ファイルを開く(&O)", "Ctrl+O"}}, nullptr, [](Game& g, int) { g.openCourseFile(); }},
        {1, Kind::Command, {{"終了(&Q)", "Ctrl+Q"}}, nullptr, [](Game& g, int) { g.confirmQuit(); }},

        {0, Kind::Menu, {{"設定(&S)"}}, nullptr, nullptr},
        {1, Kind::Menu, {{"サウンド(&M)"}}, nullptr, nullptr},
        {2, Kind::Check, {{"Beep音(&B)", "Ctrl+B"}, {"Wav ファイル(&E)", "Ctrl+E"}}, group(&GameCommands::sounds),
         [](Game& g, int i) { g.choose(Choice::Sound, i); }},
        {1, Kind::Menu, {{"失敗したとき円を描く回数(&C)"}}, nullptr, nullptr},
        {2, Kind::Check, {{"200回(&3)"}, {"350回(&5)"}, {"500回(&1)"}, {"1000回(&2)"}},
         group(&GameCommands::circleCounts), [](Game& g, int i) { g.choose(Choice::CircleCount, i); }},
        {1, Kind::Menu, {{"カーソル形状(&K)"}}, nullptr, nullptr},
        {2, Kind::Check, {{"Zorvak(&B)"}, {"普通の矢印(&Y)"}, {"十字(&J)"}}, group(&GameCommands::pointers),
         [](Game& g, int i) { g.choose(Choice::Pointer, i); }},
        {1, Kind::Menu, {{"カウントスピード(&C)"}}, nullptr, nullptr},
        {2, Kind::Check, {{"速い(&H)"}, {"少し速い(&S)"}, {"普通(&N)"}, {"遅い(&O)"}},
         group(&GameCommands::countSpeeds), [](Game& g, int i) { g.choose(Choice::CountSpeed, i); }},

        {0, Kind::Command, {{"色を見る(&C) F2"}}, nullptr, [](Game& g, int) { g.show(Dialog::ColourCheck); }},

        {0, Kind::Menu, {{"表示(&V)"}}, nullptr, nullptr},
        {1, Kind::Menu, {{"拡大(&Z)"}}, nullptr, nullptr},
        {2, Kind::Radio, {{"等倍(&1)", "Ctrl+1"}, {"2倍(&2)", "Ctrl+2"}, {"3倍(&3)", "Ctrl+3"}},
         group(&GameCommands::zooms), [](Game& g, int i) { g.choose(Choice::Zoom, i); }},

        {0, Kind::Menu, {{"記録(&R)"}}, nullptr, nullptr},
        {1, Kind::Command, {{"ベストランを再生(&P)", "Ctrl+R"}}, single(&GameCommands::replayBestRun),
         [](Game& g, int) { g.replay(false); }},
        {1, Kind::Either, {{"ゴーストを表示(&G)", "Ctrl+G"}}, single(&GameCommands::ghost),
         [](Game& g, int) { g.toggle(Toggle::Ghost); }},
        {1, Kind::Either, {{"ライバルと競う(&V)"}}, single(&GameCommands::raceRival),
         [](Game& g, int) { g.toggle(Toggle::RaceRival); }},
        {1, Kind::Command, {{"ライバルの記録を再生(&W)"}}, single(&GameCommands::replayRival),
         [](Game& g, int) { g.replay(true); }},
        {1, Kind::Command, {{"ベストランを書き出す(&X)..."}}, single(&GameCommands::exportBestRun),
         [](Game& g, int) { g.exportBestRun(); }},
        {1, Kind::Command, {{"ベストランを読み込む(&I)..."}}, single(&GameCommands::importBestRun),
         [](Game& g, int) { g.importBestRun(); }},
        {1, Kind::Check, {{"失敗の場所を表示(&F)", "Ctrl+F"}}, single(&GameCommands::showFailure),
         [](Game& g, int) { g.toggle(Toggle::FailureMark); }},
        {1, Kind::Command, {{"成績を表示(&S)...", "Ctrl+T"}}, nullptr, [](Game& g, int) { g.show(Dialog::Statistics); }},
        {1, Kind::Menu, {{"ランキング(&B)"}}, nullptr, nullptr},
        {2, Kind::Command, {{"ランキングを見る(&B)...", "Ctrl+L"}}, single(&GameCommands::boardTable),
         [](Game& g, int) { g.show(Dialog::BoardTable); }},
        {2, Kind::Command, {{"ランキングに送る(&U)", "Ctrl+U"}}, single(&GameCommands::sendToBoard),
         [](Game& g, int) { g.sendToBoard(); }},
        {2, Kind::Command, {{"ランキングの設定(&O)..."}}, single(&GameCommands::boardSettings),
         [](Game& g, int) { g.show(Dialog::BoardSettings); }},

        {0, Kind::Menu, {{"ヘルプ(&H)"}}, nullptr, nullptr},
        {1, Kind::Command, {{"ヘルプ(&H)"}}, nullptr, [](Game& g, int) { g.show(Dialog::Help); }},
        {1, Kind::Command, {{"このソフトについて(&A)", "Ctrl+A"}}, nullptr, [](Game& g, int) { g.show(Dialog::About); }},
    };
}

} // namespace

GameMenuBar::GameMenuBar(QMenuBar& bar) : QObject(&bar)
{
    // The menus last opened at levels 0 and 1; level-2 rows are added into open[1].
    QMenu* open[2] = {};
    // Kept across rows, so a run of Either rows all join the same group.
    QActionGroup* group = nullptr;
    // The kind of the row before, so an Either row starts a group only after a row of another
    // kind.
    Kind previous = Kind::Menu;
    for (const Row& row : menuTable()) {
        for (int i = 0; i < int(row.items.size()); ++i) {
            const QString caption = QString::fromUtf8(row.items[std::size_t(i)].caption);
            // Fixes this item's index into the row's state function, so a binding asks with the
            // commands alone.
            const auto state = [state = row.state, i](const GameCommands& c) { return state(c, i); };
            QAction* action = nullptr;
            if (row.kind == Kind::Menu) {
                QMenu* menu = row.level == 0 ? bar.addMenu(caption) : open[row.level - 1]->addMenu(caption);
                // Remembered so the following rows one level deeper go into this menu.
                open[row.level] = menu;
                // A menu's own action gets a binding too; every Menu row in the table has a null
                // state, so sync leaves it as built.
                action = menu->menuAction();
            } else {
                action = row.level == 0 ? bar.addAction(caption) : open[row.level - 1]->addAction(caption);
                // PortableText reads the table's English key names, such as Ctrl+F1, whatever the
                // locale.
                action->setShortcut(QKeySequence(QString::fromUtf8(row.items[std::size_t(i)].shortcut),
                                                 QKeySequence::PortableText));
                if (row.kind == Kind::Radio || row.kind == Kind::Either) {
                    // A Radio row opens a group at its first item, so each Radio row is its own
                    // exclusive group. An Either row opens one only when the previous row was not
                    // Either, and that shared group allows every item to be off.
                    if (row.kind == Kind::Radio ? i == 0 : previous != Kind::Either) {
                        group = new QActionGroup(&bar);
                        if (row.kind == Kind::Either)
                            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
                    }
                    group->addAction(action);
                }
                // The window, not the menu, runs the command on the game; for example, choosing
                // the zoom row's item 1 emits a command that calls choose(Choice::Zoom, 1).
                connect(action, &QAction::triggered, this,
                        [this, run = row.run, i] { emit chosen([run, i](Game& g) { run(g, i); }); });
            }
            const bool checkable = row.kind == Kind::Check || row.kind == Kind::Radio || row.kind == Kind::Either;
            action->setCheckable(checkable);
            // A row without a state gets a null binding, which sync skips. shown starts as a
            // default CommandState, so the first sync sets only the fields that differ from it.
            bindings_.push_back({action, row.state ? std::function(state) : nullptr, CommandState{}, checkable});
        }
        previous = row.kind;
    }
}

void GameMenuBar::sync(const GameView& view)
{
    // The states are compared with what was last given to each action.
    for (Binding& b : bindings_) {
        if (!b.state)
            continue;
        // Read fresh from view.commands on each call; the pointer is not kept.
        const CommandState& now = *b.state(view.commands);
        QAction* a = b.action;
        // The cached value spares a Qt call per action on each sync; this holds only while nothing
        // else changes the action's enabled or visible flags.
        if (b.shown.enabled != now.enabled) {
            a->setEnabled(now.enabled);
            b.shown.enabled = now.enabled;
        }
        if (b.shown.visible != now.visible) {
            a->setVisible(now.visible);
            b.shown.visible = now.visible;
        }
        // A click toggles a checkable action by itself: its tick is read back.
        if (b.checkable && a->isChecked() != now.checked)
            a->setChecked(now.checked);
    }
}
