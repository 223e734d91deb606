/*
 * Hands out the stick cursor's XPM array, compiled in from the included picture source, through
 * one function.
 */
#include "stick_cursor.h"

#include "pictures/stick_cursor.xpm"

const char* const* stickCursorXpm()
{
    // stick_cursor is the array that the included XPM source declares.
    return stick_cursor;
}
