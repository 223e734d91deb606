#pragma once
// The mouse buttons held right now. On X11 the server is asked: a release that
// happened while a dialog, a menu or another program had the pointer may never
// have reached this program as an event, so the buttons known from events can
// be out of date. Elsewhere Qt's record of the buttons is used.
#include <Qt>

Qt::MouseButtons heldMouseButtons();
