#include "atomic_write.h"
#include "form1.h"
#include "settings_location.h"

void Form1::load()
{
    // The window is on screen with its title picture before this runs.
    startColor = White;

    iniPath = settingsFolder_;
    if (!iniPath.endsWith(QLatin1Char('/')))
        iniPath += QLatin1Char('/');
    iniPath += SettingsFileName;
    // Temporary copies a write left behind when the game was killed during it.
    removeStrayCopies(iniPath);
    helpFile = iniPath.left(iniPath.size() - 4) + QStringLiteral(".hlp");

    running = False16;
    useWavSound = True16;
    failCircleCount = 500;

    restoreProgress();
    restoreSettings();
    restoreHiddenMode();
    restoreReplaySettings();

    drawIntroBurst();
    surface.clear();
    host_.present();

    caption = AppTitle;
    PlayResSound(33);

    // A settings file that cannot be used (not a regular file, unreadable, too
    // large) is told now, once; play goes on from the defaults in memory.
    if (const QString why = profile_.problem(iniPath); !why.isEmpty())
        settingsNotSaved(why);
}

void Form1::drawIntroBurst()
{
    drawBurst(500, 300, 180, false);
}
