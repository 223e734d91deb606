#pragma once
// Text in the settings file's encodings: code page 932 (Shift-JIS), in which the
// file is kept, and UTF-8, for a file some editor saved with a byte order mark.
#include <QByteArray>
#include <QString>

enum class TextEncoding { Cp932, Utf8 };

// The byte order mark that marks a UTF-8 file.
inline const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF", 3);

// UTF-8 bytes as text, a leading U+FEFF kept as the character it is.
QString utf8Text(const QByteArray& bytes);

// One character as text (U+FEFF included).
QString charText(char32_t c);

// Text of stored bytes. Strict decoding fails on bytes that are not valid in the
// encoding; lenient decoding shows them as U+FFFD.
bool decodeText(const QByteArray& bytes, TextEncoding enc, bool lenient, QString& out);

// Bytes of text; false when a character has no form in the encoding.
bool encodeText(const QString& text, TextEncoding enc, QByteArray& out);

// True when the character is stored in the encoding and reads back as itself
// (code page 932 folds a few characters into others, such as U+301C into U+FF5E
// and U+00A5 into '\\').
bool storable(char32_t c, TextEncoding enc);
