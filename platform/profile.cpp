#include "profile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iconv.h>

// The file is kept as raw byte lines; only section and key names are decoded,
// to compare them, and only values are decoded, to return them. Every line the
// write does not touch goes back to disk exactly as it was read.
//
// Text is code page 932 (Shift-JIS). A file that starts with a UTF-8 byte order
// mark was saved as UTF-8 by some editor; it is read and extended as UTF-8 so
// that it stays one consistent encoding.
//
// Byte-level parsing is safe in code page 932: the second byte of a double-byte
// character lies in 0x40..0x7E or 0x80..0xFC, so it is never '=', ';', '%', a
// blank, CR or LF.

namespace {

// ---------------------------------------------------------------- encoding

// One conversion descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Convert in; bytes that cannot be converted become `bad` (skipping one input
    // byte) when lenient, or make the call fail. False on failure.
    bool run(const QByteArray& in, QByteArray& out, bool lenient, const QByteArray& bad)
    {
        out.clear();
        if (!ok())
            return false;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        QByteArray buf(static_cast<qsizetype>(srcLeft) * 4 + 16, Qt::Uninitialized);
        while (srcLeft > 0) {
            char* dst = buf.data();
            size_t dstLeft = static_cast<size_t>(buf.size());
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf.constData(), buf.size() - static_cast<qsizetype>(dstLeft));
            if (r != static_cast<size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // EILSEQ (invalid or unmappable) or EINVAL (truncated at the end).
            if (!lenient)
                return false;
            out.append(bad);
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf.data();
        size_t dstLeft = static_cast<size_t>(buf.size());
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1) && !lenient)
            return false;
        out.append(buf.constData(), buf.size() - static_cast<qsizetype>(dstLeft));
        return true;
    }

private:
    iconv_t cd_;
};

Converter& fromCp932()
{
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& toCp932()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);
const QByteArray Replacement("\xEF\xBF\xBD", 3); // U+FFFD in UTF-8

enum class Encoding { Cp932, Utf8 };

// UTF-8 bytes as text, a leading U+FEFF kept as the character it is
// (QString::fromUtf8 would drop it as a byte order mark).
QString utf8Text(const QByteArray& bytes)
{
    QStringDecoder toText(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return toText(bytes);
}

// Text of stored bytes. Strict decoding fails on bytes that are not valid in the
// encoding (such a name then matches nothing); lenient decoding shows them as
// U+FFFD (for values: what can be read is shown).
bool decode(const QByteArray& bytes, Encoding enc, bool lenient, QString& out)
{
    if (std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        out = QString::fromLatin1(bytes); // ASCII is itself in both encodings
        return true;
    }
    if (enc == Encoding::Utf8) {
        out = utf8Text(bytes);
        return lenient || !out.contains(QChar::ReplacementCharacter) || bytes.contains(Replacement);
    }
    QByteArray utf8;
    if (!fromCp932().run(bytes, utf8, lenient, Replacement))
        return false;
    out = QString::fromUtf8(utf8);
    return true;
}

// Bytes of text; false when a character has no form in the encoding.
bool encode(const QString& text, Encoding enc, QByteArray& out)
{
    if (enc == Encoding::Utf8) {
        out = text.toUtf8();
        return true;
    }
    return toCp932().run(text.toUtf8(), out, false, QByteArray());
}

// One character as text. (QString::fromUcs4 takes U+FEFF for a byte order mark
// and drops it, which would lose the character from a key.)
QString charText(char32_t c)
{
    return QStringView(QChar::fromUcs4(c)).toString();
}

// True when the character is stored in the encoding and reads back as itself
// (code page 932 folds a few characters into others, such as U+301C into U+FF5E
// and U+00A5 into '\\'; those are not stored as they stand).
bool storable(char32_t c, Encoding enc)
{
    if (c < 0x80 || enc == Encoding::Utf8)
        return true;
    const QString s = charText(c);
    QByteArray bytes;
    QString back;
    return encode(s, Encoding::Cp932, bytes) && decode(bytes, Encoding::Cp932, false, back) && back == s;
}

// ---------------------------------------------------------------- key escaping

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t';
}

void appendEscaped(QString& out, char32_t c)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = charText(c).toUtf8();
    for (const char b : utf8) {
        const auto u = static_cast<unsigned char>(b);
        out += QLatin1Char('%');
        out += QLatin1Char(hex[u >> 4]);
        out += QLatin1Char(hex[u & 15]);
    }
}

// The form in which a key is stored. A key the format holds as it stands is
// stored unchanged; otherwise each character that could break a line, be taken
// for a comment or section, be trimmed away, or not survive code page 932 is
// written as %XX of its UTF-8 bytes, and '%' itself as %25.
QString escapeKey(const QString& key)
{
    const QList<uint> chars = key.toUcs4();
    qsizetype firstKept = 0, lastKept = chars.size() - 1;
    while (firstKept < chars.size() && isBlank(chars[firstKept]))
        ++firstKept;
    while (lastKept >= firstKept && isBlank(chars[lastKept]))
        --lastKept;
    QString out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool edgeBlank = i < firstKept || i > lastKept;
        const bool leadMark = i == 0 && (c == U';' || c == U'[');
        const bool control = c < 0x20 || c == 0x7F;
        if (edgeBlank || leadMark || control || c == U'=' || c == U'%' || !storable(c, Encoding::Cp932))
            appendEscaped(out, c);
        else
            out += charText(c);
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The key a stored name stands for: the stored bytes decoded, each run of %XX
// turned back into the UTF-8 bytes it stands for. A '%' not followed by two hex
// digits stays as it is. False when the bytes are not valid text.
bool storedKeyName(const QByteArray& stored, Encoding enc, QString& out)
{
    out.clear();
    qsizetype i = 0;
    while (i < stored.size()) {
        qsizetype j = i;
        QByteArray escaped;
        while (j + 2 < stored.size() && stored[j] == '%' && hexValue(stored[j + 1]) >= 0
               && hexValue(stored[j + 2]) >= 0) {
            escaped += static_cast<char>(hexValue(stored[j + 1]) * 16 + hexValue(stored[j + 2]));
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
        if (!decode(stored.mid(i, j - i), enc, false, text))
            return false;
        out += text;
        i = j;
    }
    return true;
}

// ---------------------------------------------------------------- the file

// Blanks around names and values. A stray CR left before a CRLF ending by some
// editor counts as one too.
bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmed(const QByteArray& b)
{
    qsizetype from = 0, to = b.size();
    while (from < to && isBlankByte(b[from]))
        ++from;
    while (to > from && isBlankByte(b[to - 1]))
        --to;
    return b.mid(from, to - from);
}

struct Line {
    QByteArray text; // without its line ending
    QByteArray end;  // "\r\n", "\n", or empty for a last line without one
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArray name;  // section or key name as stored, trimmed
    QByteArray value; // value as stored, trimmed
    qsizetype eq = -1; // position of '=' in a key line
};

struct Document {
    Encoding encoding = Encoding::Cp932;
    qsizetype bom = 0; // bytes of byte order mark in front of the first line
    QList<Line> lines;

    // Loads the file; false when it exists but cannot be read. A missing file
    // is an empty document.
    bool load(const QString& path)
    {
        QFile f(path);
        if (!f.exists())
            return true;
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = f.readAll();
        if (f.error() != QFileDevice::NoError)
            return false;
        if (data.startsWith(Utf8Bom)) {
            encoding = Encoding::Utf8;
            bom = Utf8Bom.size();
        }
        qsizetype from = 0;
        while (from < data.size()) {
            qsizetype nl = data.indexOf('\n', from);
            Line l;
            if (nl < 0) {
                l.text = data.mid(from);
                from = data.size();
            } else {
                const bool crlf = nl > from && data[nl - 1] == '\r';
                l.text = data.mid(from, nl - from - (crlf ? 1 : 0));
                l.end = crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
                from = nl + 1;
            }
            lines.append(l);
        }
        return true;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        for (const Line& l : lines)
            out += l.text + l.end;
        return out;
    }

    // The line ending most lines use; CRLF for a file without any.
    QByteArray ending() const
    {
        qsizetype crlf = 0, lf = 0;
        for (const Line& l : lines) {
            if (l.end == "\r\n")
                ++crlf;
            else if (l.end == "\n")
                ++lf;
        }
        return lf > crlf ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
    }

    Parsed parse(qsizetype i) const
    {
        Parsed p;
        const QByteArray t = trimmed(i == 0 ? lines[i].text.mid(bom) : lines[i].text);
        if (t.isEmpty() || t[0] == ';')
            return p;
        if (t[0] == '[') {
            qsizetype close = t.lastIndexOf(']');
            if (close < 1)
                close = t.size();
            p.kind = Kind::Section;
            p.name = trimmed(t.mid(1, close - 1));
            return p;
        }
        const QByteArray& raw = lines[i].text;
        const qsizetype eq = raw.indexOf('=', i == 0 ? bom : 0);
        if (eq < 0)
            return p; // not a key line: ignored
        p.kind = Kind::Key;
        p.eq = eq;
        p.name = trimmed(raw.mid(i == 0 ? bom : 0, eq - (i == 0 ? bom : 0)));
        p.value = trimmed(raw.mid(eq + 1));
        return p;
    }

    bool sectionIs(const Parsed& p, const QString& section) const
    {
        QString name;
        return p.kind == Kind::Section && decode(p.name, encoding, false, name)
               && name.compare(section, Qt::CaseInsensitive) == 0;
    }

    bool keyIs(const Parsed& p, const QString& key) const
    {
        QString name;
        return p.kind == Kind::Key && storedKeyName(p.name, encoding, name)
               && name.compare(key, Qt::CaseInsensitive) == 0;
    }

    // Index of the first section header with this name, or -1.
    qsizetype findSection(const QString& section) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (sectionIs(parse(i), section))
                return i;
        return -1;
    }

    // End of the section whose header is at s: index of the next header or the
    // number of lines.
    qsizetype sectionEnd(qsizetype s) const
    {
        for (qsizetype i = s + 1; i < lines.size(); ++i)
            if (parse(i).kind == Kind::Section)
                return i;
        return lines.size();
    }

    // Index of the first line of the key in the section at s, or -1.
    qsizetype findKey(qsizetype s, qsizetype end, const QString& key) const
    {
        for (qsizetype i = s + 1; i < end; ++i)
            if (keyIs(parse(i), key))
                return i;
        return -1;
    }

    // Insert a line at i, giving the line before it an ending if it had none.
    void insert(qsizetype i, const QByteArray& text)
    {
        const QByteArray nl = ending();
        if (i > 0 && lines[i - 1].end.isEmpty())
            lines[i - 1].end = nl;
        lines.insert(i, Line{text, nl});
    }
};

bool lookUp(const QString& section, const QString& key, const QString& file, QString& value)
{
    if (key.isEmpty() || section.isEmpty())
        return false;
    Document doc;
    if (!doc.load(file))
        return false;
    const qsizetype s = doc.findSection(section);
    if (s < 0)
        return false;
    const qsizetype k = doc.findKey(s, doc.sectionEnd(s), key);
    if (k < 0)
        return false;
    QByteArray stored = doc.parse(k).value;
    const qsizetype nul = stored.indexOf('\0');
    if (nul >= 0)
        stored.truncate(nul); // a value ends at a NUL, as a C string does
    decode(stored, doc.encoding, true, value);
    return true;
}

// At most n - 1 characters, never half of a surrogate pair.
QString fitBuffer(const QString& s, int bufferSize)
{
    if (bufferSize < 1)
        return QString();
    if (s.size() <= bufferSize - 1)
        return s;
    qsizetype n = bufferSize - 1;
    if (n > 0 && s[n - 1].isHighSurrogate())
        --n;
    return s.left(n);
}

bool plainSection(const QString& section)
{
    if (section.isEmpty() || section.trimmed() != section)
        return false;
    for (const QChar c : section)
        if (c.unicode() < 0x20 || c == QLatin1Char(']'))
            return false;
    return true;
}

} // namespace

QString Profile::readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                            const QString& file) const
{
    QString value;
    if (!lookUp(section, key, file, value)) {
        // The default is shown without trailing blanks.
        value = def;
        while (!value.isEmpty() && (value.back() == QLatin1Char(' ') || value.back() == QLatin1Char('\t')))
            value.chop(1);
    }
    return fitBuffer(value, bufferSize);
}

int Profile::readInt(const QString& section, const QString& key, int def, const QString& file) const
{
    QString value;
    if (!lookUp(section, key, file, value))
        return def;
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == QLatin1Char('-') || value[i] == QLatin1Char('+')))
        negative = value[i++] == QLatin1Char('-');
    long long n = 0;
    for (; i < value.size() && value[i] >= QLatin1Char('0') && value[i] <= QLatin1Char('9'); ++i) {
        n = n * 10 + (value[i].unicode() - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // saturate; keep reading the digits
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    return static_cast<int>(n);
}

bool Profile::writeString(const QString& section, const QString& key, const QString& value, const QString& file)
{
    if (!plainSection(section) || key.isEmpty())
        return false;
    Document doc;
    if (!doc.load(file))
        return false; // never replace a file that could not be read
    // A value is stored as it stands or not at all: a line break would split the
    // line, and a character the file cannot hold would read back as another.
    for (const char32_t c : value.toUcs4())
        if (c == U'\r' || c == U'\n' || c == 0 || !storable(c, doc.encoding))
            return false;
    const QByteArray before = doc.bytes();

    QByteArray keyBytes, valueBytes, sectionBytes;
    if (!encode(escapeKey(key), doc.encoding, keyBytes) || !encode(value, doc.encoding, valueBytes)
        || !encode(section, doc.encoding, sectionBytes))
        return false;

    const qsizetype s = doc.findSection(section);
    if (s < 0) {
        doc.insert(doc.lines.size(), '[' + sectionBytes + ']');
        doc.insert(doc.lines.size(), keyBytes + '=' + valueBytes);
    } else {
        const qsizetype end = doc.sectionEnd(s);
        const qsizetype k = doc.findKey(s, end, key);
        if (k >= 0) {
            // Keep the name as the file spells it; replace what follows '='.
            Line& l = doc.lines[k];
            l.text = l.text.left(doc.parse(k).eq + 1) + valueBytes;
        } else {
            // After the last non-blank line of the section.
            qsizetype at = end;
            while (at > s + 1 && trimmed(doc.lines[at - 1].text).isEmpty())
                --at;
            doc.insert(at, keyBytes + '=' + valueBytes);
        }
    }

    const QByteArray after = doc.bytes();
    if (after == before && QFileInfo::exists(file))
        return true;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(after) != after.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}
