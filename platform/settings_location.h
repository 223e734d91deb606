#pragma once
// Where the settings file lives.
#include <QString>

// The folder that holds the settings file: the program's folder when a file can
// be created there (the program and its settings travel together), otherwise
// the per-user configuration folder, created when needed.
QString settingsFolder(const QString& programFolder);
