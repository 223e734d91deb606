#pragma once
// The player's secrets: the token a board gave for a name, kept in Board.key
// beside the settings file and never in Vexil.ini, which players copy and
// share. The file is readable and writable by the user alone (0600), written
// whole or not at all like every file the game writes, a symbolic link at its
// name replaced rather than written through. It holds one token for each board
// address and name, as JSON:
//
//   {"tokens": [{"address": "http://127.0.0.1:8270", "name": "Alice", "token": "<64 hex digits>"}]}
//
// Only a regular file of at most LargestFile bytes is read; a file found
// readable by others is made the user's alone again. A file that cannot be
// understood is never written over: it is set aside (Board.key.damaged) before
// a new token is kept.
#include <QString>
#include <optional>

class BoardKeys {
public:
    static inline const QString FileName = QStringLiteral("Board.key");
    static constexpr qint64 LargestFile = 256 * 1024;

    // settingsFolder: the folder that holds Vexil.ini.
    explicit BoardKeys(QString settingsFolder = QString()) : folder_(std::move(settingsFolder)) {}
    void setFolder(const QString& settingsFolder) { folder_ = settingsFolder; }
    QString path() const;

    // The token kept for the name on the board at address; none when there is
    // none (or the file cannot be read: *why then says why).
    std::optional<QString> token(const QString& address, const QString& name, QString* why = nullptr) const;
    // Keeps the token for the name on the board (replacing one kept before).
    bool keep(const QString& address, const QString& name, const QString& token, QString* why);
    // Forgets the token of the name on the board (one the board no longer knows).
    bool forget(const QString& address, const QString& name, QString* why);

    // A token as boards give them: 64 hex digits.
    static bool looksLikeToken(const QString& token);

private:
    struct Read;
    Read read() const;
    bool write(const Read& file, QString* why);

    QString folder_;
};
