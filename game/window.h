#pragma once
// GameWindow: the game's main window. It owns the Form1 model, forwards every
// mouse, key, menu, timer and close event to it, and after each event copies the
// controls' state to the widgets and repaints what changed on the surface. It is
// also the model's Host: message boxes, the dialogs, the chooser, help, window
// placement, quitting and presenting bursts. What the forms share with Tessura
// (fonts, dialog set-up, the pointer-to-pixel mapping) is in ui/.
#include "form1.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QDialog;
class GameWindow;

// The client area: paints the model's surface unscaled and crisp, and hands the
// mouse to the window.
class CourseView final : public QWidget {
    Q_OBJECT
public:
    explicit CourseView(GameWindow& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GameWindow& window_;
};

class GameWindow final : public QMainWindow, public Host {
    Q_OBJECT
public:
    GameWindow(Profile& profile, Clock& clock, Random& random, SoundPlayer& sound, const QString& settingsFolder,
               QWidget* parent = nullptr);
    ~GameWindow() override;

    Form1& form() { return *form_; }
    CourseView* view() const { return view_; }

    // Shows the window at its first place, waits until the title picture is on
    // screen, then runs the model's start-up sequence.
    void startUp();

    // Copies every control's state to the widgets and repaints the surface's
    // dirty rectangle. Runs after each forwarded event.
    void sync();

    // After anything that could have taken the mouse button from the window (a
    // dialog or message box, a menu held open, a loss of focus): the model
    // compares the buttons actually held with its run's button.
    void checkButtons();
    // The desktop session is ending (log-out, shutdown): the quit question, as a
    // close asks it. False when the player answered No: the end is to be refused.
    bool allowSessionEnd();

    // Called once, when the first frame has been painted (start-up time).
    std::function<void()> onFirstFrame;
    // Called at every Timer1 (1) and Timer2 (2) tick, for timing measurements.
    std::function<void(int timer)> onTick;

    // Host
    MsgResult messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                         bool defaultNo) override;
    void showClearDialog(const QString& line) override;
    void showAbout(bool hiddenMode) override;
    void showColourCheck(Colour start, Colour goal, Colour path) override;
    void showChooser(QString& ownerTag, QString& openItemTag) override;
    void closeChooser() override;
    void showHelp() override;
    void centreWindow() override;
    void quit() override;
    void present() override;
    Colour buttonFace() const override;
    QString chooseBestRunFile(bool save, const QString& suggestedName) override;

    // Where the replay's marker and the ghost are painted now (empty: not shown).
    QRect replayMarkerRect() const { return markerRect_[0]; }
    QRect ghostMarkerRect() const { return markerRect_[1]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CourseView;
    struct MenuBinding {
        QAction* action;
        MenuItem* item;
        MenuItem shown; // the state last given to the action
        bool checkable;
    };

    void buildControls();
    void buildMenus();
    void bind(QAction* action, MenuItem& item, bool checkable);
    void syncLabels();
    void syncMenus();
    void syncTimers();
    void applyPointer(PointerShape shape);
    void paintedFirstFrame();
    // Runs a model handler for an event and shows the result.
    template <class F> void forward(F&& handler);

    void onTimer1();
    void onTimer2();
    void onPoll();
    void onFrame();
    // Repaints where the replay's marker and the ghost were and now are.
    void updateMarkers();

    std::unique_ptr<Form1> form_;
    CourseView* view_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_[2] = {};
    QLabel* label3_[4] = {};
    QLabel* image2_ = nullptr;
    QPixmap lamps_[3];
    int shownLamp_ = -1;
    PointerShape shownPointer_ = PointerShape::Arrow;
    std::vector<MenuBinding> menus_;

    QTimer timer1_, timer2_, poll_;
    QTimer frame_; // replay frames
    QRect markerRect_[2];
    int modalDepth_ = 0;          // modal dialogs and message boxes open
    bool closingByProgram_ = false;
    bool firstFramePainted_ = false;
    QElapsedTimer sincePresent_;
    QPointer<QDialog> chooser_;
};
