#include "form1.h"

void Form1::load()
{
    // The window is on screen with its title picture before this runs.
    startColor = White;

    iniPath = settingsFolder_;
    if (!iniPath.endsWith(QLatin1Char('/')))
        iniPath += QLatin1Char('/');
    iniPath += QStringLiteral("Vexil.ini");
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
}

void Form1::drawIntroBurst()
{
    drawBurst(500, 300, 180, false);
}
