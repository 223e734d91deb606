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
#include <sys/types.h>

// What a write does with a symbolic link at the path: Follow writes the file it
// names and keeps the link (a settings file the player linked elsewhere);
// Replace puts the new file in the link's place and leaves the file it named as
// it was (a file the program owns, whose name nobody else should point away).
enum class Links { Follow, Replace };

// True when path now holds exactly bytes. On failure *why (when given) says in
// the user's words which step failed, with the system's own detail. The file
// gets the permissions `mode` (a secret's 0600) from its first byte on; with 0,
// those of the file it replaces, or newFileMode() for a new one.
bool writeWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr, Links links = Links::Follow,
                mode_t mode = 0);

// The permissions a new file of the user's gets: what the user's umask leaves
// of rw-rw-rw-. A file made through a private temporary copy (mkstemp makes it
// rw-------) is given these before it takes its name, so it ends up as open(2)
// would have made it.
mode_t newFileMode();

// Removes the temporary copies of path ("<name>.XXXXXX" beside it) that are older
// than olderThanSeconds, as left by a writer that was killed; a copy another
// writer is filling now is younger than that. Returns how many were removed.
int removeStrayCopies(const QString& path, int olderThanSeconds = 60);
// The same for every file of folder whose name matches namePattern (a wildcard
// such as "*.vxr", without regard to case): the temporary copies
// "<name>.XXXXXX" of any of them, older than olderThanSeconds.
int removeStrayCopiesIn(const QString& folder, const QString& namePattern, int olderThanSeconds = 60);

// A write beyond the process's file size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// whose default action ends the program on the spot. Ignored, the write fails
// with EFBIG instead and is reported like a full disk. Each program calls this
// first thing in main.
void ignoreFileSizeSignal();
