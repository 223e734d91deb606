#pragma once
// Where the settings file lives.
#include <QString>

// The folder that holds the settings file (and the best runs, in Replays/
// beside it).
//
// An installed copy (see isInstalledCopy) never writes beside its program: it
// uses the per-user configuration folder. Any other copy (a build folder, an
// unpacked folder carried around) keeps its settings in the program's folder
// when a file can be created there, so the program and its settings travel
// together; otherwise it too uses the per-user folder.
//
// Whenever the per-user folder is used, a settings file found in the program's
// folder is copied there when it has none yet, and a Replays/ folder likewise,
// so the player keeps the progress and best runs a copy left beside it.
QString settingsFolder(const QString& programFolder);

// True when the program in programFolder was installed (by `cmake --install`
// or the package): the install step puts a marker file at
// <prefix>/share/zorvak/installed, and programs are installed in
// <prefix>/games or <prefix>/bin, one level below the prefix.
bool isInstalledCopy(const QString& programFolder);

// The settings file's name, in whichever folder it lives.
inline const QString SettingsFileName = QStringLiteral("Vexil.ini");

// The marker of an installed copy, relative to the program's folder.
inline const QString InstalledMarker = QStringLiteral("../share/zorvak/installed");
