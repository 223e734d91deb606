#pragma once
#include <QString>

// The text of a number in messages, labels and stored best times: a blank for a
// value of zero or more (a minus sign otherwise), then the shortest decimal form
// with at most seven significant digits, no trailing zeros, no point for a whole
// value and no zero before the point below one (0.85 gives " .85").
QString numberText(double v);

// The value of a hexadecimal digit in either case; -1 for any other character.
int hexDigitValue(QChar c);

// The text read as a hexadecimal number: digits in either case, stopping at the
// first other character; nothing gives 0.
qint64 leadingHexValue(QStringView text);
