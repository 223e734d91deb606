/*
 * Reports the mouse buttons held now. On X11 it asks the X server to query the pointer on the
 * first screen's root window, and maps button bits 1, 2 and 3 to left, middle and right. If X11 is
 * not built in or not in use, or any step fails, it returns Qt's own record.
 */
#include "held_buttons.h"

#include <QGuiApplication>

#ifdef ZORVAK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

Qt::MouseButtons heldMouseButtons()
{
#ifdef ZORVAK_HAVE_XCB
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t* connection = x11->connection();
        const xcb_screen_t* screen =
            connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
        if (screen) {
            xcb_query_pointer_reply_t* reply =
                xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
            if (reply) {
                Qt::MouseButtons held;
                held.setFlag(Qt::LeftButton, reply->mask & XCB_BUTTON_MASK_1);
                held.setFlag(Qt::MiddleButton, reply->mask & XCB_BUTTON_MASK_2);
                held.setFlag(Qt::RightButton, reply->mask & XCB_BUTTON_MASK_3);
                // XCB allocates the reply with malloc, so it is released with free.
                std::free(reply);
                return held;
            }
        }
    }
#endif
    return QGuiApplication::mouseButtons();
}
