#pragma once
// Loads Qt's image-format plug-ins on a thread of its own while the window is
// being made: the first picture Qt reads by file name (the menu bar's own
// icons, before the first frame) asks every plug-in what the file is, loading
// each (GIF, ICO, JPEG with libjpeg). Plug-ins are kept for every thread once
// loaded, and loading them is safe from any thread: the main thread finds
// them ready, or waits only for the rest.
//
// (The session bus is not connected ahead the same way: where none runs,
// libdbus starts its launcher by forking, and a fork while other threads
// hold the allocator's locks can leave the child stuck before it runs the
// launcher, and the program waiting for it for ever.)
#include <thread>

class QtWarmUp {
public:
    // The application object must exist.
    QtWarmUp();
    // Waits for the thread: before the application object goes.
    ~QtWarmUp();
    QtWarmUp(const QtWarmUp&) = delete;
    QtWarmUp& operator=(const QtWarmUp&) = delete;

private:
    std::thread pictures_;
};
