// vexil: the wire-loop game.
#include "clock.h"
#include "command_line.h"
#include "file_size_signal.h"
#include "profile.h"
#include "random.h"
#include "settings_location.h"
#include "sound_player.h"
#include "translation.h"
#include "window.h"

#include <QApplication>
#include <QIcon>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    const auto launched = std::chrono::steady_clock::now();
    // A full disk or a file size limit makes a write fail, never the game end.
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
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvak"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexil"));
    QCoreApplication::setApplicationVersion(programVersion());
    // The window's app id on Wayland (and its class on X11 desktops that read
    // it) names the launcher, zorvak.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("zorvak"));
    QIcon icon(QStringLiteral(":/pictures/icon.png"));
    icon.addFile(QStringLiteral(":/pictures/icon256.png"));
    QApplication::setWindowIcon(icon);

    installJapaneseQtTexts();

    SteadyClock clock;
    LcgRandom random;
    QtSoundPlayer sound;
    Profile profile;
    GameWindow window(profile, clock, random, sound, settingsFolder(QCoreApplication::applicationDirPath()));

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

    window.startUp();
    return app.exec();
}
