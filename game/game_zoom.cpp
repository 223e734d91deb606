// The 表示 → 拡大 commands: the zoom chosen, the zoom in effect, their menu ticks.
#include "game.h"

void Game::chooseZoom(int index)
{
    zoom_.choose(index + 1);
    showZoomInMenus();
}

void Game::setLargestZoom(int zoom)
{
    zoom_.setLargestFitting(zoom);
    showZoomInMenus();
}

void Game::showZoomInMenus()
{
    // The tick is on the zoom in effect; the choice stays stored for a larger screen.
    const int inEffect = zoom_.inEffect();
    for (int i = 0; i < 3; ++i)
        view_.menus.zooms[i].checked = i + 1 == inEffect;
    view_.zoom = inEffect;
}
