/*
 * Reads one key's bit from the X server's 256-bit key map. Without X11, for a code outside 8 to
 * 255, or when the query fails, the answer is unknown.
 */
#include "held_keys.h"

#include <QGuiApplication>

#ifdef ZORVAK_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#endif

std::optional<bool> keyHeld(quint32 nativeKeyCode)
{
#ifdef ZORVAK_HAVE_XCB
    // X key codes run from 8 to 255; the key map holds one bit for each.
    if (nativeKeyCode < 8 || nativeKeyCode > 255)
        return std::nullopt;
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t* connection = x11->connection()) {
            xcb_query_keymap_reply_t* reply =
                xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
            if (reply) {
                // Key code 38, for example, is bit 6 of byte 4 (38 / 8 = 4, 38 % 8 = 6).
                const bool held = reply->keys[nativeKeyCode / 8] & (1u << (nativeKeyCode % 8));
                std::free(reply);
                return held;
            }
        }
    }
#else
    Q_UNUSED(nativeKeyCode);
#endif
    return std::nullopt;
}
