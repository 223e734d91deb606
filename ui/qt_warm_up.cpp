#include "qt_warm_up.h"

#include <QImageReader>

QtWarmUp::QtWarmUp()
{
    // Any picture read by name loads every plug-in; the program's icon is at hand.
    pictures_ = std::thread([] { QImageReader(QStringLiteral(":/pictures/icon.png")).format(); });
}

QtWarmUp::~QtWarmUp()
{
    if (pictures_.joinable())
        pictures_.join();
}
