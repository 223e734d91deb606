#pragma once
// What both programs say of a zoom (表示 → 拡大) that does not fit the screen:
// the window is drawn at the largest zoom that fits instead, and says which.
#include <QString>

// A zoom as its menu item names it: 等倍, 2倍, 3倍.
inline QString zoomName(int zoom)
{
    return zoom == 1 ? QStringLiteral("等倍") : QStringLiteral("%1倍").arg(zoom);
}

// A zoom chosen that does not fit, shown at `used` instead.
inline QString zoomNotFitting(int used)
{
    return QStringLiteral("画面に収まらないため%1で表示しています").arg(zoomName(used));
}

// An item not chosen that would not fit: what choosing it would show.
inline QString zoomWouldNotFit(int used)
{
    return QStringLiteral("画面に収まらないため、選ぶと%1で表示します").arg(zoomName(used));
}
