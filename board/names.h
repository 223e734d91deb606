#pragma once
// Names people choose (players, shared courses): checked before they are kept
// and folded into a key, so that two names a reader cannot tell apart by case
// or by width ("Alice", "ALICE", "ＡＬＩＣＥ") are one name.
#include <QString>

namespace board {

struct NameCheck {
    QString name;   // NFC, as kept and shown
    QString key;    // the name's key: NFKC, case-folded
    QString reason; // Japanese, empty when the name can be used
    QString code;   // the reason for machines: name-empty, name-too-long, name-invisible, name-space

    bool ok() const { return reason.isEmpty(); }
};

// Checks a name of 1 to maxLength characters (code points, after NFC): no
// control, format, private-use, unassigned or otherwise invisible character, no
// space but U+0020 and U+3000 and none at either end.
NameCheck checkName(const QString& raw, int maxLength = 32);

// The key of a name (for looking one up).
QString nameKey(const QString& name);

} // namespace board
