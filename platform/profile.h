#pragma once
// Private-profile (INI) files with the semantics of the classic Windows calls:
// sections and keys match without regard to case, the first match wins, values
// are trimmed, a missing file, section or key gives the default, a read through a
// buffer of N characters shows at most N - 1 of them, and a write creates file,
// section and key as needed while keeping every other line byte for byte.
//
// The file is stored in code page 932 (codepage.h); keys the format cannot hold
// as they stand are stored escaped (profile_keys.h); the lines are a
// ProfileDocument (profile_document.h).
//
// A file is read and parsed once and read again only when it has changed on
// disk. Every write is a read-change-write of the file as it is on disk now,
// serialised between processes by a lock file beside it ("<name>.lock"), and
// replaces the file whole or not at all (atomic_write.h): two programs writing
// at once lose nothing, and a full disk leaves the old file as it was.
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ProfileDocument;

class Profile {
public:
    Profile();
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // GetPrivateProfileString: the value of key in section, or def; at most
    // bufferSize - 1 characters (nothing for a buffer size below 1).
    QString readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                       const QString& file) const;
    // GetPrivateProfileInt: the leading integer of the value (an optional sign,
    // then digits; 0 when there are none), or def when the key is missing.
    int readInt(const QString& section, const QString& key, int def, const QString& file) const;
    // WritePrivateProfileString: true when the file on disk now holds the value.
    // On failure *why (when given) says why, in the user's words.
    bool writeString(const QString& section, const QString& key, const QString& value, const QString& file,
                     QString* why = nullptr);

    // The value stored now (nothing when missing) -> the value to store, or
    // nothing to leave the file as it is.
    using Change = std::function<std::optional<QString>(const std::optional<QString>& stored)>;
    // Read-change-write of one key under the file's lock: change sees the value
    // the file holds at this moment, whoever wrote it. True when the file now
    // holds what change asked for.
    bool update(const QString& section, const QString& key, const QString& file, const Change& change,
                QString* why = nullptr);

    // The leading integer of a stored value, as readInt reads it.
    static int leadingInt(const QString& value);

private:
    struct Cached;
    // The file's document as it is on disk now; null when it exists but cannot
    // be read (a missing file is an empty document).
    std::shared_ptr<const ProfileDocument> current(const QString& file) const;

    mutable QHash<QString, std::shared_ptr<Cached>> cache_;
};
