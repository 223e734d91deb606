/*
 * Keeps the player's zoom choice in the settings, and the largest zoom the screen can fit.
 */
#include "view_zoom.h"

#include "settings.h"

void ViewZoom::restore()
{
    chosen_ = settings_.number(Setting::Zoom);
}

void ViewZoom::choose(int zoom)
{
    // A zoom outside 1 to Largest, such as 0 or 4, changes and stores nothing.
    if (zoom < 1 || zoom > Largest)
        return;
    chosen_ = zoom;
    settings_.setNumber(Setting::Zoom, zoom);
}

void ViewZoom::setLargestFitting(int zoom)
{
    // Clamped to at least 1, so a screen too small for any zoom gives 1, not 0.
    largestFitting_ = zoom < 1 ? 1 : zoom;
}
