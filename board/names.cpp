#include "names.h"

#include <QList>

namespace board {

namespace {

// Characters that draw nothing, whatever their category says: the default
// ignorable code points outside the format and control categories (combining
// grapheme joiner, Hangul fillers, Khmer inherent vowels, Mongolian and other
// variation selectors) and the blank Braille pattern.
bool drawsNothing(char32_t c)
{
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           c == 0x2800 || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

bool allowedSpace(char32_t c)
{
    return c == U' ' || c == 0x3000;
}

bool invisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Separator_Space:
        return !allowedSpace(c);
    default:
        return drawsNothing(c);
    }
}

} // namespace

QString nameKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

NameCheck checkName(const QString& raw, int maxLength)
{
    NameCheck c;
    c.name = raw.normalized(QString::NormalizationForm_C);
    const QList<uint> points = c.name.toUcs4();
    auto refuse = [&](const char* code, const QString& reason) {
        c.code = QString::fromLatin1(code);
        c.reason = reason;
        return c;
    };
    if (points.isEmpty())
        return refuse("name-empty", QStringLiteral("名前を入力してください。"));
    if (points.size() > maxLength)
        return refuse("name-too-long", QStringLiteral("名前が長すぎます（%1文字まで）。").arg(maxLength));
    // A lone surrogate (from "\ud800" in JSON) is no character, nor is the
    // replacement character that stands for one.
    bool lone = false;
    for (qsizetype i = 0; i < c.name.size(); ++i) {
        if (c.name[i].isHighSurrogate() && i + 1 < c.name.size() && c.name[i + 1].isLowSurrogate())
            ++i;
        else if (c.name[i].isSurrogate())
            lone = true;
    }
    if (lone || points.contains(0xFFFD))
        return refuse("name-invisible", QStringLiteral("名前に文字として読めない部分が含まれています。"));
    for (uint p : points)
        if (invisible(char32_t(p)))
            return refuse("name-invisible",
                          QStringLiteral("名前に使えない文字（制御文字や見えない文字 U+%1）が含まれています。")
                              .arg(QString::number(p, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    if (allowedSpace(char32_t(points.front())) || allowedSpace(char32_t(points.back())))
        return refuse("name-space", QStringLiteral("名前の前後に空白は使えません。"));
    c.key = nameKey(c.name);
    return c;
}

} // namespace board
