#include "session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>

void askOnSessionEnd(QObject* window, std::function<bool()> alreadyLeaving, std::function<bool()> mayEnd,
                     std::function<void()> end)
{
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, window,
        [window, alreadyLeaving, mayEnd, end](QSessionManager& manager) {
            // Without leave to ask, the session ends; nothing is lost, as every
            // file is written when it changes or is saved.
            if (alreadyLeaving() || !manager.allowsInteraction())
                return;
            if (!mayEnd()) {
                manager.cancel();
                return;
            }
            manager.release();
            QTimer::singleShot(0, window, end);
        },
        Qt::DirectConnection);
#else
    Q_UNUSED(window);
    Q_UNUSED(alreadyLeaving);
    Q_UNUSED(mayEnd);
    Q_UNUSED(end);
#endif
}
