/*
 * Keeps one token per board address and player name in Board.key, a JSON object whose "tokens"
 * array holds address, name and token entries. Each call re-reads the file through read(), which
 * opens it only as a regular file, narrows loose permissions, bounds its size and sorts the
 * outcome into a state. token() looks a token up, keep() puts one in place of any for the same
 * board and name, and forget() takes them out. Writes replace the whole file with mode 0600.
 */
#include "board_keys.h"

#include "atomic_write.h"
#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sys/stat.h>

namespace {

// Owner read and write only; used both to narrow an existing file and for every write.
constexpr mode_t UserAlone = 0600;

// Names are one name on a board regardless of case and width ("alice",
// "ALICE" and "ＡＬＩＣＥ"), as the board folds them.
QString folded(const QString& name)
{
    return name.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// The address must match as exact text, while names match after folding, so "alice" and "ALICE" at
// one address share an entry.
bool sameBoard(const QJsonObject& entry, const QString& address, const QString& name)
{
    return entry.value(QLatin1String("address")).toString() == address
           && folded(entry.value(QLatin1String("name")).toString()) == folded(name);
}

} // namespace

struct BoardKeys::Read {
    // Missing: no file, so no tokens and no reason. Unusable: it could not be opened as a regular
    // file. Damaged: it is too large, or it is not an object with a "tokens" array.
    enum class State { Missing, Read, Unusable, Damaged };
    State state = State::Missing;
    QJsonArray tokens;
    QString why;
};

QString BoardKeys::path() const
{
    return QDir(folder_).filePath(FileName);
}

bool BoardKeys::looksLikeToken(const QString& token)
{
    if (token.size() != 64)
        return false;
    for (const QChar c : token)
        if (!c.isDigit() && !(c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            && !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}

BoardKeys::Read BoardKeys::read() const
{
    Read r;
    QFile file;
    int error = 0;
    const RegularOpen opened = openRegularFile(file, path(), &error);
    if (opened == RegularOpen::Missing)
        return r;
    if (opened != RegularOpen::Opened) {
        r.state = Read::State::Unusable;
        r.why = regularOpenReason(opened, error);
        return r;
    }
    // A secret others may read is made the user's alone again.
    struct stat st {};
    // If group or other bits are set, the mode is narrowed, for example 0644 to 0600. A failed
    // fchmod is ignored and the read goes on.
    if (::fstat(file.handle(), &st) == 0 && (st.st_mode & 077))
        ::fchmod(file.handle(), UserAlone);
    if (file.size() > LargestFile) {
        r.state = Read::State::Damaged;
        r.why = QStringLiteral("ファイルが大きすぎます。");
        return r;
    }
    // The read is capped at one byte over the limit, so a file that grows after the size check
    // cannot be read without bound.
    const QByteArray bytes = file.read(LargestFile + 1);
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject()
        || !doc.object().value(QLatin1String("tokens")).isArray()) {
        r.state = Read::State::Damaged;
        r.why = QStringLiteral("中身を読み取れません（壊れています）。");
        return r;
    }
    r.state = Read::State::Read;
    r.tokens = doc.object().value(QLatin1String("tokens")).toArray();
    return r;
}

// Only the Read state yields tokens, so a missing, unusable or damaged file gives none. For the
// last two, *why carries the reason. The first matching entry whose token is 64 hex digits wins.
std::optional<QString> BoardKeys::token(const QString& address, const QString& name, QString* why) const
{
    const Read r = read();
    if (why)
        *why = r.why;
    for (const QJsonValue& v : r.tokens) {
        const QJsonObject entry = v.toObject();
        const QString token = entry.value(QLatin1String("token")).toString();
        if (sameBoard(entry, address, name) && looksLikeToken(token))
            return token;
    }
    return std::nullopt;
}

bool BoardKeys::write(const Read& file, QString* why)
{
    QJsonObject top;
    top.insert(QLatin1String("tokens"), file.tokens);
    return writeWhole(path(), QJsonDocument(top).toJson(QJsonDocument::Indented), why, Links::Replace, UserAlone);
}

bool BoardKeys::keep(const QString& address, const QString& name, const QString& token, QString* why)
{
    Read r = read();
    // An unusable file is left as it is, and nothing is written.
    if (r.state == Read::State::Unusable) {
        if (why)
            *why = r.why;
        return false;
    }
    if (r.state == Read::State::Damaged) {
        // Never written over: the first free name of Board.key.damaged, .damaged2 ...
        QString aside = path() + QStringLiteral(".damaged");
        // If .damaged is taken, the name tried next is .damaged2, then .damaged3, and so on.
        for (int i = 2; QFile::exists(aside); ++i)
            aside = path() + QStringLiteral(".damaged%1").arg(i);
        if (!QFile::rename(path(), aside)) {
            if (why)
                *why = QStringLiteral("壊れた %1 を別の名前にできません。").arg(QDir::toNativeSeparators(path()));
            return false;
        }
        // The new file starts empty, so tokens for other boards stay only in the renamed copy.
        r = Read{};
    }
    // The list is walked from the end so removeAt skips nothing. Every duplicate goes, leaving one
    // entry that holds the name as now spelled.
    for (qsizetype i = r.tokens.size() - 1; i >= 0; --i)
        if (sameBoard(r.tokens[i].toObject(), address, name))
            r.tokens.removeAt(i);
    QJsonObject entry;
    entry.insert(QLatin1String("address"), address);
    entry.insert(QLatin1String("name"), name);
    entry.insert(QLatin1String("token"), token);
    r.tokens.append(entry);
    return write(r, why);
}

bool BoardKeys::forget(const QString& address, const QString& name, QString* why)
{
    Read r = read();
    // A missing file counts as done. An unusable or damaged one fails, and *why is not set.
    if (r.state != Read::State::Read)
        return r.state == Read::State::Missing;
    const qsizetype before = r.tokens.size();
    for (qsizetype i = r.tokens.size() - 1; i >= 0; --i)
        if (sameBoard(r.tokens[i].toObject(), address, name))
            r.tokens.removeAt(i);
    // The file is rewritten only if an entry was removed.
    return r.tokens.size() == before || write(r, why);
}
