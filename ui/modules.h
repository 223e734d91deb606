#pragma once
// Parts of the programs that bring large libraries with them are shared
// modules of their own, loaded when they are first needed instead of at every
// start: the sound output (Qt Multimedia and the sound server's libraries) and
// the game's way to the board (Qt Network and what it brings). A start that
// never plays a sound or talks to a board never loads them.
//
// They live in <program folder>/../lib/zorvak/ (build/lib/zorvak beside
// build/bin; /usr/lib/zorvak beside /usr/games when installed). Only that
// folder is looked in, never a path from the environment or the working
// folder. A module stays loaded until the program ends.
#include <QString>

// The folder of the modules. Asks the application object: main thread only.
QString moduleFolder();

struct LoadedModule {
    void* handle = nullptr;
    QString error; // why it could not be loaded, when it could not
    // The address of one of its entries, or null (error then says why).
    void* entry(const char* symbol);
};

// Loads lib<name>.so from the folder; safe on any thread.
LoadedModule loadModule(const QString& folder, const QString& name);
