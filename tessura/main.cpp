// vexiledit: Tessura, the utility that turns a BMP picture into a Zorvak course.
#include "atomic_write.h"
#include "command_line.h"
#include "deferred_icon_style.h"
#include "look.h"
#include "termination.h"
#include "tessura_window.h"
#include "translation.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // A save over a file size limit fails and is reported; the edits stay.
    ignoreFileSizeSignal();

    // --help and --version answer without a display.
    if (const auto status = readCommandLine(argumentList(argc, argv), QStringLiteral("vexiledit"),
                                            QStringLiteral("Tessura, which turns a 480 x 360 BMP picture "
                                                           "into a Zorvak course.")))
        return *status;

    QApplication app(argc, argv);
    // (Setting the style sets the widget classes' fonts anew: the style first.)
    deferUnshownIcons();
    useGameTypefaceInMenus();
    app.setApplicationName(QStringLiteral("vexiledit"));
    QCoreApplication::setApplicationVersion(programVersion());
    // The window's app id on Wayland names the launcher, tessura.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("tessura"));
    QIcon icon(QStringLiteral(":/pictures/tessura.png"));
    icon.addFile(QStringLiteral(":/icons/tessura-256.png"));
    QApplication::setWindowIcon(icon);

    installJapaneseQtTexts();

    TessuraWindow window(firstPictureFolder(QCoreApplication::applicationDirPath()));
    // Asked to end from outside (the session ends, Ctrl+C in a terminal): a
    // save under way is finished first, then Tessura quits without asking.
    // (exit, not quit: quit would ask each window to close, and Tessura's asks.)
    quitOnTerminationSignals(&window, [] { QCoreApplication::exit(0); });
    window.show();
    return app.exec();
}
