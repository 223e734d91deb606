#pragma once
// Readies, on threads of their own while the window is being made, two things
// Qt would otherwise do on the main thread before the first frame:
// - connecting to the desktop's session bus, which Qt's accessibility bridge
//   does the first time a widget asks whether assistive tools are listening;
// - loading Qt's image-format plug-ins, which the first picture read by file
//   name (the menu bar's own icons) asks one by one what the file is.
// Both are kept for every thread once made, and both are safe to make from
// any thread: the main thread finds them ready, or waits only for the rest.
#include <thread>

class QtWarmUp {
public:
    // The application object must exist. The session bus is connected only on
    // the platforms whose windows talk to assistive tools over it (X11, Wayland).
    QtWarmUp();
    // Waits for the threads: before the application object goes.
    ~QtWarmUp();
    QtWarmUp(const QtWarmUp&) = delete;
    QtWarmUp& operator=(const QtWarmUp&) = delete;

private:
    std::thread bus_;
    std::thread pictures_;
};
