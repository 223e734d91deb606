#pragma once
// The settings file as a document: its bytes, split into lines once, with the
// section headers indexed when it is read and the keys of a section indexed on
// the first look into that section, so a lookup in a large file costs a hash
// lookup rather than a pass over every line.
//
// Lines are kept as the raw bytes they are; only section and key names are
// decoded, to compare them, and only values, to return them. A change makes new
// bytes in which every other line is exactly as it was read.
//
// Text is code page 932 (Shift-JIS). A file that starts with a UTF-8 byte order
// mark was saved as UTF-8 by some editor; it is read and extended as UTF-8 so
// that it stays one consistent encoding. Byte-level parsing is safe in code page
// 932: the second byte of a double-byte character lies in 0x40..0x7E or
// 0x80..0xFC, so it is never '=', ';', '[', '%', a blank, CR or LF.
#include "codepage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class ProfileDocument {
public:
    explicit ProfileDocument(QByteArray bytes = QByteArray());

    const QByteArray& bytes() const { return bytes_; }
    TextEncoding encoding() const { return encoding_; }

    // The value of key in the first section of that name (names match without
    // regard to case, the first key wins), trimmed, ended at a NUL, decoded with
    // unreadable bytes shown as U+FFFD; nothing when section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    // The bytes of this document with key set to value: the key's line changed
    // after its '=' (its name kept as the file spells it), or a line added after
    // the last non-blank line of the section, or the section added at the end.
    // False when the section name, key or value cannot be stored as it stands.
    bool withValue(const QString& section, const QString& key, const QString& value, QByteArray& out) const;
    // Whether withValue can store the value at all (a look at the names and
    // the value only, without making the new bytes).
    static bool canHold(const QString& section, const QString& key, const QString& value, TextEncoding encoding);

private:
    enum class Kind { Other, Section, Key };
    struct Parsed {
        Kind kind = Kind::Other;
        QByteArray name;   // section or key name as stored, trimmed
        QByteArray value;  // value as stored, trimmed
        qsizetype eq = -1; // offset of '=' in a key line's text
    };
    struct Section {
        qsizetype header = -1; // line of the first header with this name
        qsizetype end = 0;     // line of the next header, or the line count
        // Filled on the first look into the section.
        mutable bool keysIndexed = false;
        // (hash of the folded name, line) of every key line, by hash and then
        // by line: a lookup checks the lines whose hash matches, first to last.
        mutable std::vector<std::pair<size_t, qsizetype>> keys;
    };

    qsizetype lineCount() const { return starts_.size() - 1; }
    // A line's text without its line ending (and without the byte order mark).
    QByteArrayView text(qsizetype line) const;
    QByteArrayView ending(qsizetype line) const;
    Parsed parse(qsizetype line) const;
    const Section* findSection(const QString& section) const;
    qsizetype findKey(const Section& s, const QString& key) const;
    // The folded name of a key line as UTF-8; nothing for a line that is no key
    // or whose name is not valid text.
    std::optional<QByteArray> foldedKeyAt(qsizetype line) const;
    QByteArray usualEnding() const;

    QByteArray bytes_;
    TextEncoding encoding_ = TextEncoding::Cp932;
    qsizetype bom_ = 0;
    QList<qsizetype> starts_; // where each line starts, and the end of the file
    qsizetype crlfLines_ = 0, lfLines_ = 0;
    QHash<QString, Section> sections_; // folded name -> first section
};

// Names folded the way they compare: without regard to case.
QString foldedName(const QString& name);
