#pragma once
// Private-profile (INI) files with the semantics of the classic Windows calls:
// sections and keys match without regard to case, the first match wins, values
// are trimmed, a missing file, section or key gives the default, a read through a
// buffer of N characters shows at most N - 1 of them, and a write creates file,
// section and key as needed while keeping every other line byte for byte.
//
// The file is stored in code page 932 (Shift-JIS). A write replaces the file
// atomically (temporary file beside it, flushed, renamed), so a crash never
// leaves a damaged file. A key that the format cannot hold as it stands is
// stored in a reversible escaped form.
#include <QString>

class Profile {
public:
    virtual ~Profile() = default;
    // GetPrivateProfileString: the value of key in section, or def; at most
    // bufferSize - 1 characters (nothing for a buffer size below 1).
    virtual QString readString(const QString& section, const QString& key, const QString& def, int bufferSize,
                               const QString& file) const;
    // GetPrivateProfileInt: the leading integer of the value (an optional sign,
    // then digits; 0 when there are none), or def when the key is missing.
    virtual int readInt(const QString& section, const QString& key, int def, const QString& file) const;
    // WritePrivateProfileString: true when the file on disk now holds the value.
    virtual bool writeString(const QString& section, const QString& key, const QString& value, const QString& file);
};
