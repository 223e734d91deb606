#pragma once
// Key names in the settings file. A key the format holds as it stands is stored
// unchanged; any other (a custom course path holding '=', a line break, a leading
// ';' or '[', blanks at its ends, or a character code page 932 cannot hold) is
// stored with each such character as %XX of its UTF-8 bytes, and '%' as %25, so
// no name can inject a line or collide with another key.
#include "codepage.h"

#include <QByteArray>
#include <QString>

// The form in which a key is stored (as text; encode it for the file).
QString escapeKey(const QString& key);

// The key a stored name stands for: the stored bytes decoded, each run of %XX
// turned back into the UTF-8 bytes it stands for. A '%' not followed by two hex
// digits stays as it is. False when the bytes are not valid text.
bool storedKeyName(const QByteArray& stored, TextEncoding enc, QString& out);
