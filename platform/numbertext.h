#pragma once
#include <QString>

// The text of a number in messages, labels and stored best times: a blank for a
// value of zero or more (a minus sign otherwise), then the shortest decimal form
// with at most seven significant digits, no trailing zeros, no point for a whole
// value and no zero before the point below one (0.85 gives " .85").
QString numberText(double v);
