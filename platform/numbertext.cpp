/*
 * Formats numbers for messages and stored times, and reads hexadecimal digits.
 */
#include "numbertext.h"

#include <cmath>
#include <cstdio>

QString numberText(double v)
{
    if (std::isnan(v))
        return QStringLiteral(" NaN");
    const bool negative = v < 0;
    const double a = std::fabs(v);
    char buf[64];
    // Uppercase %G with seven significant digits: 1234.5 gives "1234.5", 1e10 gives "1E+10", 0.85
    // gives "0.85".
    std::snprintf(buf, sizeof buf, "%.7G", a);
    QString body = QString::fromLatin1(buf);
    const qsizetype e = body.indexOf(QLatin1Char('E'));
    QString mantissa = e >= 0 ? body.left(e) : body;
    const QString exponent = e >= 0 ? body.mid(e) : QString();
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    // "0.85" becomes ".85", so the result is " .85".
    if (mantissa.startsWith(QLatin1String("0.")))
        mantissa.remove(0, 1);
    QString out = mantissa + exponent;
    // Minus zero is not below zero, so it prints as " 0".
    if (out == QLatin1String("0") || out.isEmpty())
        out = QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QStringLiteral(" ")) + out;
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

qint64 leadingHexValue(QStringView text)
{
    qint64 v = 0;
    // Empty text gives 0; "1fZ" stops at Z and gives 1*16+15 = 31.
    for (const QChar ch : text) {
        const int d = hexDigitValue(ch);
        if (d < 0)
            break;
        v = v * 16 + d;
    }
    return v;
}
