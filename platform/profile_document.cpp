/*
 * Parses a settings file's bytes into line offsets and a section index, answers lookups of a key's
 * value, and makes new bytes with one key set. The constructor splits the lines once, counts CRLF
 * against LF endings and indexes the first header of each folded section name; findKey indexes a
 * section's key lines by the hash of each folded name on the first lookup there. value and
 * withValue both find a key through findSection and findKey, so they agree on which line it is,
 * and withValue copies every byte outside the span it changes as it was.
 */
#include "profile_document.h"

#include "profile_keys.h"

#include <algorithm>
#include <cstring>

namespace {

// Blanks around names and values. A stray CR left before a CRLF ending by some
// editor counts as one too.
bool isBlankByte(char c)
{
    // Every trim and blank test of headers, names and values uses this one rule, so the
    // constructor, parse, foldedKeyAt and withValue agree on which lines are blank.
    return c == ' ' || c == '\t' || c == '\r';
}

QByteArray trimmed(QByteArrayView b)
{
    // Only the ends are cut: " a b \r" gives "a b".
    qsizetype from = 0, to = b.size();
    while (from < to && isBlankByte(b[from]))
        ++from;
    while (to > from && isBlankByte(b[to - 1]))
        --to;
    return b.sliced(from, to - from).toByteArray();
}

} // namespace

QString foldedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    // QChar::toCaseFolded maps one code point to one code point, and a result outside the BMP is
    // written back as a surrogate pair.
    for (const char32_t c : name.toUcs4()) {
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            out += QChar(QChar::highSurrogate(f));
            out += QChar(QChar::lowSurrogate(f));
        } else {
            out += QChar(char16_t(f));
        }
    }
    return out;
}

ProfileDocument::ProfileDocument(QByteArray bytes) : bytes_(std::move(bytes))
{
    if (bytes_.startsWith(Utf8ByteOrderMark)) {
        encoding_ = TextEncoding::Utf8;
        bom_ = Utf8ByteOrderMark.size();
    }
    const char* data = bytes_.constData();
    const qsizetype size = bytes_.size();
    qsizetype from = 0;
    // "[A]\r\nx=1" gives starts_ {0, 5, 8}: two lines, one CRLF ending and a last line without
    // one; a trailing LF adds no empty line.
    while (from < size) {
        starts_.append(from);
        const void* nl = std::memchr(data + from, '\n', size_t(size - from));
        if (!nl) {
            from = size;
            break;
        }
        const qsizetype at = static_cast<const char*>(nl) - data;
        // A bare "\n" line has no byte before its LF to be a CR, so it counts as LF.
        if (at > from && data[at - 1] == '\r')
            ++crlfLines_;
        else
            ++lfLines_;
        from = at + 1;
    }
    // The end offset lets line i run from starts_[i] to starts_[i + 1]; an empty file has no
    // lines.
    starts_.append(size);

    // Section headers: lines whose first non-blank byte is '['. A section runs
    // to the next header of any name; of several with one name the first counts,
    // and a header whose name is not valid text matches no name.
    QList<qsizetype> headers;
    for (qsizetype i = 0; i < lineCount(); ++i) {
        const QByteArrayView t = text(i);
        qsizetype k = 0;
        while (k < t.size() && isBlankByte(t[k]))
            ++k;
        if (k < t.size() && t[k] == '[')
            headers.append(i);
    }
    // Every header, readable or not, ends the section before it; only the first readable header of
    // a folded name enters sections_, so a later section of that name is never found.
    for (qsizetype h = 0; h < headers.size(); ++h) {
        QString name;
        if (!decodeText(parse(headers[h]).name, encoding_, false, name))
            continue;
        const QString folded = foldedName(name);
        if (!sections_.contains(folded))
            sections_.insert(folded,
                             Section{headers[h], h + 1 < headers.size() ? headers[h + 1] : lineCount(), false, {}});
    }
}

QByteArrayView ProfileDocument::text(qsizetype line) const
{
    // One LF and one CR before it are cut; any further CR stays in the text and is trimmed later
    // as a blank.
    qsizetype from = starts_[line] + (line == 0 ? bom_ : 0);
    qsizetype to = starts_[line + 1];
    if (to > starts_[line] && bytes_[to - 1] == '\n') {
        --to;
        if (to > starts_[line] && bytes_[to - 1] == '\r')
            --to;
    }
    from = std::min(from, to);
    return QByteArrayView(bytes_.constData() + from, to - from);
}

QByteArrayView ProfileDocument::ending(qsizetype line) const
{
    // Empty only for a last line without an LF, which withValue must end before appending after
    // it.
    const qsizetype from = starts_[line];
    const qsizetype to = starts_[line + 1];
    if (to > from && bytes_[to - 1] == '\n')
        return (to - 1 > from && bytes_[to - 2] == '\r') ? QByteArrayView("\r\n") : QByteArrayView("\n");
    return {};
}

// A header needs no ']': "[Game" names Game, and "[ A ] x" names A, the name running to the last
// ']'. For a key the first '=' splits name from value, so "a=b=c" gives name a and value b=c.
ProfileDocument::Parsed ProfileDocument::parse(qsizetype line) const
{
    Parsed p;
    const QByteArrayView raw = text(line);
    const QByteArray t = trimmed(raw);
    if (t.isEmpty() || t[0] == ';')
        return p;
    if (t[0] == '[') {
        qsizetype close = t.lastIndexOf(']');
        if (close < 1)
            close = t.size();
        p.kind = Kind::Section;
        p.name = trimmed(QByteArrayView(t).sliced(1, close - 1));
        return p;
    }
    // eq is found in the untrimmed text, so withValue can use it as an offset within text(line).
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return p; // not a key line: ignored
    p.kind = Kind::Key;
    p.eq = eq;
    p.name = trimmed(raw.first(eq));
    p.value = trimmed(raw.sliced(eq + 1));
    return p;
}

const ProfileDocument::Section* ProfileDocument::findSection(const QString& section) const
{
    const auto it = sections_.constFind(foldedName(section));
    return it == sections_.constEnd() ? nullptr : &*it;
}

// Applies parse's rules for key lines without building a Parsed, since findKey calls this for
// every key line when it indexes a section and again for every hash match.
std::optional<QByteArray> ProfileDocument::foldedKeyAt(qsizetype line) const
{
    const QByteArrayView raw = text(line);
    qsizetype from = 0;
    while (from < raw.size() && isBlankByte(raw[from]))
        ++from;
    if (from == raw.size() || raw[from] == ';' || raw[from] == '[')
        return std::nullopt;
    const qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    qsizetype to = eq;
    while (to > from && isBlankByte(raw[to - 1]))
        --to;
    const QByteArrayView name = raw.sliced(from, to - from);
    // Most names are plain ASCII: folded, they are their lower case.
    bool plain = true;
    // ASCII folds to its lower case, so only a name with '%' or a byte of 0x80 or more is decoded
    // by storedKeyName before folding.
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80 || c == '%') {
            plain = false;
            break;
        }
    if (plain)
        return name.toByteArray().toLower();
    QString decoded;
    if (!storedKeyName(name.toByteArray(), encoding_, decoded))
        return std::nullopt;
    return foldedName(decoded).toUtf8();
}

// Sorted pairs put equal hashes together in line order, so the scan from lower_bound meets the
// first key line of a name first; a line whose hash merely collides fails the comparison of folded
// names.
qsizetype ProfileDocument::findKey(const Section& s, const QString& key) const
{
    if (!s.keysIndexed) {
        // The section's line count, header included, bounds its key lines.
        s.keys.reserve(size_t(s.end - s.header));
        for (qsizetype i = s.header + 1; i < s.end; ++i)
            if (const auto folded = foldedKeyAt(i))
                s.keys.emplace_back(qHash(*folded), i);
        std::sort(s.keys.begin(), s.keys.end());
        s.keysIndexed = true;
    }
    const QByteArray wanted = foldedName(key).toUtf8();
    const size_t hash = qHash(wanted);
    // Lines are never negative, so (hash, -1) sorts before every pair with that hash.
    auto it = std::lower_bound(s.keys.begin(), s.keys.end(), std::make_pair(hash, qsizetype(-1)));
    for (; it != s.keys.end() && it->first == hash; ++it)
        if (foldedKeyAt(it->second) == wanted)
            return it->second;
    return -1;
}

std::optional<QString> ProfileDocument::value(const QString& section, const QString& key) const
{
    if (key.isEmpty() || section.isEmpty())
        return std::nullopt;
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    const qsizetype k = findKey(*s, key);
    if (k < 0)
        return std::nullopt;
    QByteArray stored = parse(k).value;
    const qsizetype nul = stored.indexOf('\0');
    if (nul >= 0)
        stored.truncate(nul); // a value ends at a NUL, as a C string does
    QString out;
    // The result of decodeText is ignored: unreadable bytes come out as U+FFFD, and the value is
    // still returned.
    decodeText(stored, encoding_, true, out);
    return out;
}

QByteArray ProfileDocument::usualEnding() const
{
    // Ties, including a file with no line ending at all, give CRLF; 3 LF lines against 2 CRLF
    // lines give LF.
    return lfLines_ > crlfLines_ ? QByteArrayLiteral("\n") : QByteArrayLiteral("\r\n");
}

bool ProfileDocument::canHold(const QString& section, const QString& key, const QString& value,
                              TextEncoding encoding)
{
    // Header names are read back trimmed, so a name with surrounding whitespace would come back as
    // another.
    if (section.isEmpty() || section.trimmed() != section || key.isEmpty())
        return false;
    // Characters below 0x20 include CR and LF, which would split the header line.
    for (const QChar c : section)
        if (c.unicode() < 0x20 || c == QLatin1Char(']'))
            return false;
    // A value is stored as it stands or not at all: a line break would split the
    // line, and a character the file cannot hold would read back as another.
    for (const char32_t c : value.toUcs4())
        if (c == U'\r' || c == U'\n' || c == 0 || !storable(c, encoding))
            return false;
    // The three texts are encoded into one scratch buffer only to learn whether the encoding
    // accepts them; the bytes are dropped.
    QByteArray bytes;
    return encodeText(escapeKey(key), encoding, bytes) && encodeText(value, encoding, bytes)
           && encodeText(section, encoding, bytes);
}

bool ProfileDocument::withValue(const QString& section, const QString& key, const QString& value,
                                QByteArray& out) const
{
    if (!canHold(section, key, value, encoding_))
        return false;
    QByteArray keyBytes, valueBytes, sectionBytes;
    if (!encodeText(escapeKey(key), encoding_, keyBytes) || !encodeText(value, encoding_, valueBytes)
        || !encodeText(section, encoding_, sectionBytes))
        return false;

    // Every new line takes the ending most existing lines have.
    const QByteArray nl = usualEnding();
    // Lines inserted at line `at`; the line before gets an ending if it had none.
    auto insertAt = [&](qsizetype at, const QByteArray& lines) {
        const qsizetype pos = starts_[at];
        const bool needsEnding = at > 0 && ending(at - 1).isEmpty();
        out.clear();
        out.reserve(bytes_.size() + lines.size() + nl.size());
        out.append(bytes_.constData(), pos);
        if (needsEnding)
            out.append(nl);
        out.append(lines);
        out.append(bytes_.constData() + pos, bytes_.size() - pos);
    };

    const Section* s = findSection(section);
    if (!s) {
        // A missing section goes at the end of the file, its header followed by the one key.
        insertAt(lineCount(), '[' + sectionBytes + ']' + nl + keyBytes + '=' + valueBytes + nl);
        return true;
    }
    const qsizetype k = findKey(*s, key);
    if (k >= 0) {
        // Keep the name as the file spells it; replace what follows '='.
        const QByteArrayView t = text(k);
        // The raw bytes after '=' are compared, so "x= 1" set to 1 is still rewritten as "x=1";
        // only an exact match gives back the bytes unchanged.
        if (t.sliced(parse(k).eq + 1) == QByteArrayView(valueBytes)) {
            out = bytes_; // shared, not copied: the document as it is
            return true;
        }
        const qsizetype from = (t.data() - bytes_.constData()) + parse(k).eq + 1;
        const qsizetype to = (t.data() - bytes_.constData()) + t.size();
        out.clear();
        out.reserve(bytes_.size() + valueBytes.size());
        out.append(bytes_.constData(), from);
        out.append(valueBytes);
        out.append(bytes_.constData() + to, bytes_.size() - to);
        return true;
    }
    // After the last non-blank line of the section.
    qsizetype at = s->end;
    while (at > s->header + 1 && trimmed(text(at - 1)).isEmpty())
        --at;
    insertAt(at, keyBytes + '=' + valueBytes + nl);
    return true;
}
