#pragma once
// The fonts the forms name ("ＭＳ Ｐゴシック"), with the Japanese fonts this
// system carries as fallbacks, so Japanese captions render wherever the named
// font is missing.
#include <QFont>

QFont formFont(double pointSize, bool bold = false);
