/*
 * Converts settings key names to and from their stored form. escapeKey writes each character that
 * cannot stand as it is as percent escapes of its UTF-8 bytes. storedKeyName splits the stored
 * bytes into runs of escapes, decoded as UTF-8, and plain runs, decoded in the file's encoding.
 */
#include "profile_keys.h"

#include "numbertext.h"

#include <QList>

namespace {

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

void appendEscaped(QString& out, char32_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    // Each UTF-8 byte of the character becomes one %XX triple; for example, U+00E9 becomes %C3%A9.
    const QByteArray utf8 = charText(c).toUtf8();
    for (const char b : utf8) {
        const auto u = static_cast<unsigned char>(b);
        out += QLatin1Char('%');
        out += QLatin1Char(hex[u >> 4]);
        out += QLatin1Char(hex[u & 15]);
    }
}

int hexAt(const QByteArray& b, qsizetype i)
{
    return hexDigitValue(QLatin1Char(b[i]));
}

} // namespace

QString escapeKey(const QString& key)
{
    const QList<uint> chars = key.toUcs4();
    // For an all-blank key, firstKept ends at the key's size and lastKept stays below it, so every
    // character counts as an edge blank and is escaped.
    qsizetype firstKept = 0, lastKept = chars.size() - 1;
    while (firstKept < chars.size() && isBlank(chars[firstKept]))
        ++firstKept;
    while (lastKept >= firstKept && isBlank(chars[lastKept]))
        --lastKept;
    QString out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool edgeBlank = i < firstKept || i > lastKept;
        // Only the first character is escaped for ';' or '['; the same characters later in the key
        // stay as they are.
        const bool leadMark = i == 0 && (c == U';' || c == U'[');
        const bool control = c < 0x20 || c == 0x7F;
        if (edgeBlank || leadMark || control || c == U'=' || c == U'%' || !storable(c, TextEncoding::Cp932))
            appendEscaped(out, c);
        else
            out += charText(c);
    }
    return out;
}

bool storedKeyName(const QByteArray& stored, TextEncoding enc, QString& out)
{
    out.clear();
    // A name with no '%' at all is decoded in one piece.
    if (!stored.contains('%'))
        return decodeText(stored, enc, false, out);
    qsizetype i = 0;
    while (i < stored.size()) {
        qsizetype j = i;
        QByteArray escaped;
        // Collects consecutive escapes into one byte run, so a multi-byte sequence such as %C3%A9
        // is decoded as one character.
        while (j + 2 < stored.size() && stored[j] == '%' && hexAt(stored, j + 1) >= 0 && hexAt(stored, j + 2) >= 0) {
            escaped += static_cast<char>(hexAt(stored, j + 1) * 16 + hexAt(stored, j + 2));
            j += 3;
        }
        if (!escaped.isEmpty()) {
            out += utf8Text(escaped);
            i = j;
            continue;
        }
        // A plain run up to the next '%' that starts an escape.
        j = stored.indexOf('%', i + 1);
        if (j < 0)
            j = stored.size();
        QString text;
        if (!decodeText(stored.mid(i, j - i), enc, false, text))
            return false;
        out += text;
        i = j;
    }
    return true;
}
