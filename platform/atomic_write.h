#pragma once
// Writing a file whole or not at all.
//
// The bytes go to a new temporary file beside the target, every write, the
// flush to the disk and the close are checked, and only then does the
// temporary file take the target's place by a rename. On any failure the target
// stays byte for byte as it was and the temporary file is removed. A kill
// during the write can leave a temporary file behind; removeStrayCopies clears
// those away later.
//
// A temporary file is hidden and carries the programs' own tag before its
// random part, ".<name>.zorvak-XXXXXX", so that no file a person makes (a
// "Vexil.ini.bak001", a "course.bmp.Copy01") looks like one, and the sweep
// removes nothing else.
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

// The name a temporary copy of the file at path is made from by mkstemp(3): in
// the same folder, ".<name>.zorvak-XXXXXX".
QByteArray temporaryCopyTemplate(const QByteArray& nativePath);

// Removes the temporary copies of path left beside it by a writer that was
// killed, once they are older than olderThanSeconds (a copy another writer is
// filling now is younger than that). Returns how many were removed.
//
// A copy is removed only when it is a regular file of this user's (never a
// link, never another user's) and it is one of:
// - the programs' own, ".<name>.zorvak-XXXXXX";
// - a copy named as the programs' earlier versions named them, "<name>.XXXXXX"
//   with six random letters and digits (not a word, a number or a capitalised
//   word), and only when it holds nothing anybody could want: it is empty (a
//   write killed before its first byte, or cut by a power failure), or it is
//   another name of the file itself (the run log's creation, killed between
//   linking it into place and removing its first name).
//   A whole copy under such a name cannot be told from one a person made, and
//   is left alone.
int removeStrayCopies(const QString& path, int olderThanSeconds = 60);
// The same for every file of folder whose name matches namePattern (a wildcard
// such as "*.vxr", without regard to case): the temporary copies of any of
// them, older than olderThanSeconds.
int removeStrayCopiesIn(const QString& folder, const QString& namePattern, int olderThanSeconds = 60);

// A write beyond the process's file size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// whose default action ends the program on the spot. Ignored, the write fails
// with EFBIG instead and is reported like a full disk. Each program calls this
// first thing in main.
void ignoreFileSizeSignal();
