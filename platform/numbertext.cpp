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
    if (mantissa.startsWith(QLatin1String("0.")))
        mantissa.remove(0, 1);
    QString out = mantissa + exponent;
    if (out == QLatin1String("0") || out.isEmpty())
        out = QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QStringLiteral(" ")) + out;
}
