/*
 * Builds a font naming the forms' Japanese family first, then fallbacks, at the given size and
 * weight.
 */
#include "formfont.h"

#include <QStringList>

QFont formFont(double pointSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
