// vexil: the wire-loop game.
#include "atomic_write.h"
#include "clock.h"
#include "command_line.h"
#include "deferred_icon_style.h"
#include "font_warm_up.h"
#include "look.h"
#include "profile.h"
#include "random.h"
#include "settings_location.h"
#include "sound_player.h"
#include "termination.h"
#include "translation.h"
#include "window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QIcon>
#include <QPointer>
#include <QScopeGuard>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    const auto launched = std::chrono::steady_clock::now();
    // A write over a file size limit fails and is reported instead of ending the game.
    ignoreFileSizeSignal();

    // --help and --version answer without a display.
    if (const auto status = readCommandLine(argumentList(argc, argv), QStringLiteral("vexil"),
                                            QStringLiteral("Zorvak, the wire-loop skill game.")))
        return *status;

    // Qt's own event loop rather than GLib's: a run's pointer moves arrive up to
    // a thousand times a second, and GLib's loop costs about a third more per
    // event. A player's own setting of the variable is kept.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    // Fontconfig's set-up begins on its own thread while the application connects.
    FontWarmUp fonts;
    QApplication app(argc, argv);
    // (Setting the style sets the widget classes' fonts anew: the style first.)
    deferUnshownIcons();
    // (The menus' typeface asks fontconfig first: its configuration is the thread's.)
    fonts.waitForConfiguration();
    useGameTypefaceInMenus();
    fonts.warm();
    // (The thread is done with the application object before it goes.)
    const auto fontsDone = qScopeGuard([&fonts] { fonts.wait(); });
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvak"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexil"));
    QCoreApplication::setApplicationVersion(programVersion());
    // The window's app id on Wayland (and its class on X11 desktops that read
    // it) names the launcher, zorvak.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvak"));
    installJapaneseQtTexts();

    SteadyClock clock;
    LcgRandom random;
    QtSoundPlayer sound;
    Profile profile;
    const QString folder = settingsFolder(QCoreApplication::applicationDirPath());
    // Temporary copies of best runs left by a game that was killed while writing one.
    removeStrayCopiesIn(QDir(folder).filePath(QStringLiteral("Replays")), QStringLiteral("*.vxr"));
    GameWindow window(profile, clock, random, sound, folder);

    // VEXIL_STARTUP_TIME=1 reports how long the title took to reach the screen.
    if (!qEnvironmentVariableIsEmpty("VEXIL_STARTUP_TIME")) {
        window.onFirstFrame = [launched] {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched);
            std::fprintf(stderr, "vexil: first frame %.1f ms after launch\n", ms.count());
        };
    }

    // VEXIL_TICK_LOG=1 reports the time of every tick of the run clock (1) and the hazard clock (2).
    if (!qEnvironmentVariableIsEmpty("VEXIL_TICK_LOG")) {
        window.onTick = [launched](int timer) {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched);
            std::fprintf(stderr, "vexil: tick %d %.3f\n", timer, ms.count());
        };
    }

    // VEXIL_BOARD_LOG=1 reports every request to the board with its answer or why none came.
    if (!qEnvironmentVariableIsEmpty("VEXIL_BOARD_LOG")) {
        window.boardLog = [launched](const QString& line) {
            const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched);
            std::fprintf(stderr, "vexil: %.3f %s\n", ms.count(), qPrintable(line));
        };
        window.boardNetwork()->log = window.boardLog;
    }

    // Asked to end from outside (the session ends, Ctrl+C in a terminal): the
    // game quits as its own 終了 does, without asking, after whatever it is
    // writing, and still writes what waits below. A box still up is closed as
    // its close box would: one shown after the event loop has ended (the one
    // below) has no other way to go.
    quitOnTerminationSignals(&window, [&window] {
        window.quit();
        // (Closing one may open or delete another: each is looked at once, if still there.)
        QList<QPointer<QDialog>> shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                shown << dialog;
        for (const QPointer<QDialog>& dialog : shown)
            if (dialog && dialog->isVisible())
                dialog->reject();
    });

    window.startUp();
    // The first frame is on screen: the sound output is readied meanwhile.
    sound.loadInBackground();
    // The icon is not needed for the window's first frame: it is read and
    // handed to the window system (the window's and every dialog's) once that
    // frame is on screen.
    QIcon icon(QStringLiteral(":/pictures/icon.png"));
    icon.addFile(QStringLiteral(":/pictures/icon256.png"));
    QApplication::setWindowIcon(icon);
    const int code = app.exec();
    // A prompt still open (the game was asked to end meanwhile) is answered as
    // closing it would, so what follows it (a best time, the progress) is done.
    window.finishPrompts();
    // What still waits is written now, after one last wait of a few seconds;
    // a lock still held is told, with the lock file's name (on the terminal
    // when the session is ending: no window asks anything then).
    QString why;
    if (!profile.flushPending(3000, &why)) {
        if (terminationRequested())
            std::fprintf(stderr, "vexil: %s\n", qPrintable(why));
        else
            QMessageBox(QMessageBox::NoIcon, Game::AppTitle, why, QMessageBox::Ok, &window).exec();
    }
    return code;
}
