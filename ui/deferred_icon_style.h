#pragma once
// The application's style, with the icons no window shows at first read when
// first drawn rather than when a widget is made.
//
// Every menu bar is given the icon of its extension button (shown only when
// the menus do not fit across the window) as it is made. Reading that icon
// reads two pictures through Qt's image readers, which looks through the image
// plug-ins first: about a millisecond before the game's first frame, for a
// button that is hidden.
#include <QProxyStyle>

class DeferredIconStyle : public QProxyStyle {
public:
    // The style named key (as QStyleFactory knows it) with the deferred icons.
    explicit DeferredIconStyle(const QString& key);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts the application's own style (the desktop's, or the one the command
// line or QT_STYLE_OVERRIDE names) behind a DeferredIconStyle. Once the
// application object exists, before any widget, and before fonts are set for
// classes of widgets (setting the style sets those anew).
void deferUnshownIcons();
