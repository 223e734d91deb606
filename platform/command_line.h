#pragma once
// The command line the two windowed programs share: --help and --version print
// and end the program before any window system is asked for; anything else a
// player typed that Qt does not take for itself is a mistake, told with the
// usage.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

// The version the programs and the package report.
QString programVersion();

// arguments: the program's whole argument list, its name first. Qt's own
// options (-platform xcb, -style=Fusion, -reverse, ...) are left for Qt.
// Returns the exit status when the program must end now: 0 after the help or
// the version were printed on out, 2 after a mistake was told on err with the
// usage. Returns nothing when the program goes on.
std::optional<int> readCommandLine(const QStringList& arguments, const QString& programName,
                                   const QString& description, std::FILE* out = stdout, std::FILE* err = stderr);

// argv as a list, read in the locale's encoding as Qt does.
QStringList argumentList(int argc, char** argv);
