#pragma once
// Readies the fonts on a thread of their own while the window is being made.
// Reading fontconfig's configuration, listing the fonts and finding the fonts
// that draw Japanese take longer than anything else a window with Japanese
// text does before its first frame; meanwhile the main thread connects to the
// display and makes the window, and its first use of a font (the menu bar's
// size) waits only for what is not ready yet. Fontconfig's set-up and Qt's
// font database are safe to use from any thread, and what the database finds
// (the fonts, the fallbacks for Japanese) is kept for every thread.
#include <condition_variable>
#include <mutex>
#include <thread>

class FontWarmUp {
public:
    // Starts fontconfig's set-up at once (no application object is needed for it).
    FontWarmUp();
    // Waits for the thread, as wait() does.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Once the application object exists: Qt's font database is filled and the
    // menus' font is found for Japanese text.
    void warm();
    // Waits until the thread has ended: before the application object goes.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable asked_;
    bool told_ = false;  // warm() or wait() has been called
    bool warmed_ = false; // ... and it was warm()
    std::thread thread_;
};
