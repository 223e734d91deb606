#pragma once
// The stick cursor's picture, built into the programs as XPM source
// (pictures/stick_cursor.xpm, made by tools/pictures): transparent, black and
// white, 32 x 32, the tip at the top-left pixel. QImage and QPixmap read it
// straight from the array, without a file or an image plug-in.
const char* const* stickCursorXpm();
