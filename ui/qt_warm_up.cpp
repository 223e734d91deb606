#include "qt_warm_up.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QImageReader>

QtWarmUp::QtWarmUp()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        bus_ = std::thread([] { QDBusConnection::sessionBus(); });
    // Any picture read by name loads every plug-in; the program's icon is at hand.
    pictures_ = std::thread([] { QImageReader(QStringLiteral(":/pictures/icon.png")).format(); });
}

QtWarmUp::~QtWarmUp()
{
    if (bus_.joinable())
        bus_.join();
    if (pictures_.joinable())
        pictures_.join();
}
