#pragma once
// Writing a file whole or not at all.
//
// The bytes go to a new temporary file beside the target ("<name>.XXXXXX"),
// every write, the flush to the disk and the close are checked, and only then
// does the temporary file take the target's place by a rename. On any failure
// the target stays byte for byte as it was and the temporary file is removed.
// A kill during the write can leave a temporary file behind; removeStrayCopies
// clears those away later.
#include <QByteArray>
#include <QString>

// True when path now holds exactly bytes. On failure *why (when given) says in
// the user's words which step failed, with the system's own detail.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Removes the temporary copies of path ("<name>.XXXXXX" beside it) that are older
// than olderThanSeconds, as left by a writer that was killed; a copy another
// writer is filling now is younger than that. Returns how many were removed.
int removeStrayCopies(const QString& path, int olderThanSeconds = 60);
