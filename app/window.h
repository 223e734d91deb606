#pragma once
// GameWindow: the game's main window. It owns the Game, forwards every mouse,
// key, menu, timer and close event to it, and after each event copies the
// game's view onto the widgets and repaints what changed on the surface. Its
// timers drive the game as the view asks: the run's clock and the hazards'
// (50 ms), the countdown poll, the burst's frames and a replay's frames. It
// shows the game's prompts one at a time (window_host.cpp: message boxes, the
// clear, about and colour dialogs, the choosers), each opened with
// QDialog::open() and answered from the event loop when it finishes, and is
// the game's Host for what needs no answer. The course area is a CourseView
// (course_view.h) and the menu bar a GameMenuBar (menu_bar.h), which tell the
// window through signals (the course view its pointer moves through a direct
// call); what the window shares with Tessura (fonts, dialog
// set-up, the pointer-to-pixel mapping) is in ui/.
#include "board_network_loaded.h"
#include "board_window.h"
#include "course_view.h"
#include "game.h"
#include "menu_bar.h"
#include "statistics_window.h"
#include "zoom.h"

#include <QDialog>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;

class GameWindow final : public QMainWindow, public Host {
    Q_OBJECT
public:
    GameWindow(Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, const QString& settingsFolder,
               QWidget* parent = nullptr);
    ~GameWindow() override;

    Game& game() { return *game_; }
    CourseView* view() const { return view_; }

    // Shows the window at its first place, waits until the title picture is on
    // screen, then runs the game's start-up sequence.
    void startUp();

    // Runs a game handler for an event and shows the result.
    template <class F> void forward(F&& handler)
    {
        handler();
        sync();
    }
    // The same for the events that come by the hundred a second and mostly
    // change nothing on screen (pointer moves, clock ticks): the widgets are
    // touched only when the game's view or its surface has changed since the
    // last sync.
    template <class F> void forwardFrequent(F&& handler)
    {
        handler();
        if ((game_->published() == syncedPublished_ || game_->view() == synced_)
            && game_->surface().dirty().isEmpty() && profile_.hasPending() == pendingWrites_.isActive()) {
            syncedPublished_ = game_->published();
            return;
        }
        sync();
    }
    // Copies the game's view to the widgets, repaints the surface's dirty
    // rectangle and opens the prompt the game waits on. Runs after each
    // forwarded event.
    void sync();

    // After anything that could have taken the mouse button from the window (a
    // dialog or message box, a menu held open, a loss of focus): the game
    // compares the buttons actually held with its run's button.
    void checkButtons();
    // The quit question, asked by the window itself (a close, the end of the
    // desktop session). True when the player answered Yes.
    bool askToQuit();
    // At the end: answers every prompt still waiting as closing it would (OK,
    // No, nothing chosen), so what follows them (a best time, the progress) is
    // still done.
    void finishPrompts();
    // The dialog showing the game's prompt now, if any.
    QDialog* promptDialog() const { return prompt_; }

    // Called once, when the first frame has been painted (start-up time).
    std::function<void()> onFirstFrame;
    // Called at every tick of the run's clock (1) and the hazards' clock (2),
    // for timing measurements.
    std::function<void(int clock)> onTick;

    // Host (window_host.cpp)
    void centreWindow() override;
    Colour buttonFace() const override;
    void showHelp(const QString& helpFile) override;
    void showStatistics() override;
    void showBoardTable() override;
    void quit() override;
    // The statistics window, once opened.
    StatisticsWindow* statisticsWindow() const { return statistics_; }
    // The board's table window, once opened.
    BoardWindow* boardWindow() const { return board_; }
    // How the game reaches a board.
    LoadedBoardNetwork* boardNetwork() const { return network_.get(); }
    // Each table the board's window puts on screen, as a line (VEXIL_BOARD_LOG).
    std::function<void(const QString& line)> boardLog;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPanel();
    void syncPanel();
    // Narrows "Go!" where its font is too wide for its label.
    void fitGoSign();
    // A lamp's picture at the zoom shown, read at its first use.
    const QPixmap& lampAtZoom(int lamp);
    void syncTimers();
    void applyPointer(PointerShape shape);
    // Lays the course view and the side panel out at the zoom and keeps the
    // window inside the screen's available area.
    void applyZoom(int zoom);
    // Tells the game the largest zoom whose window fits the screen it is on.
    void fitZoomToScreen();
    // A dialog of the game laid out at the window's zoom, inside the screen.
    void zoomDialog(QDialog& dialog) const;
    // Opens the dialog for the game's prompt (window_host.cpp).
    void showPrompt(const Prompt& prompt);
    // The prompt's dialog has finished with this answer.
    void answerPrompt(int serial, const Answer& answer);
    void painted();

    Profile& profile_;
    std::unique_ptr<Game> game_;
    GameView synced_; // the game's view as the last sync copied it onto the widgets
    std::uint64_t syncedPublished_ = 0; // the game's count of views when synced_ was taken
    CourseView* view_ = nullptr;
    GameMenuBar* menus_ = nullptr;
    // The side panel: the run's clock, "Go!" with its shadow, the lamp, the
    // limit and the best time with their captions.
    QLabel* clock_ = nullptr;
    QLabel* goSign_ = nullptr;
    QLabel* goShadow_ = nullptr;
    QLabel* lamp_ = nullptr;
    QLabel* limitCaption_ = nullptr;
    QLabel* limit_ = nullptr;
    QLabel* bestCaption_ = nullptr;
    QLabel* best_ = nullptr;
    QLabel* boardStatus_ = nullptr; // what the board said last
    QPixmap lamps_[3];      // at the zoom shown, once needed
    QPixmap lampsAtOne_[3]; // at zoom 1, once needed
    int shownLamp_ = -1;    // the lamp whose picture the label holds
    bool goFitted_ = false;
    std::unique_ptr<LayoutZoom> panelZoom_; // the course view and the side panel
    int shownZoom_ = 1;
    bool handleWatched_ = false;
    PointerShape shownPointer_ = PointerShape::Arrow;

    // Settings writes that found another program holding the settings file's
    // lock wait in memory; while any waits they are tried again every second.
    QTimer pendingWrites_;
    QTimer runClock_, hazardClock_, countdownPoll_;
    QTimer burstFrames_;  // a burst's frames
    QTimer replayFrames_; // a replay's frames
    QTimer boardClock_;   // a send to the board waiting to be tried again
    int modalDepth_ = 0;  // modal dialogs and message boxes open
    bool closingByProgram_ = false;
    bool firstFramePainted_ = false;
    QPointer<QDialog> prompt_; // the dialog of the prompt shown
    int promptSerial_ = 0;     // the serial of the prompt shown last
    QPointer<StatisticsWindow> statistics_;
    std::unique_ptr<LoadedBoardNetwork> network_;
    QPointer<BoardWindow> board_;
};
