#pragma once
// Readies the fonts on a thread of their own while the window is being made.
// Reading fontconfig's configuration and listing the fonts take longer than
// anything else a window with text does before its first frame; meanwhile the
// main thread connects to the display and makes the window, and its first use
// of a font (the menu bar's size) waits only for what is not ready yet.
// Fontconfig's set-up and Qt's font database are safe to use from any thread
// and kept for every thread. (What Qt makes of a font to measure and draw with
// is each thread's own: measuring the menus here too made nothing sooner.)
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _FcConfig FcConfig;

// Fontconfig's configuration read as FcInit reads it, less one pass: FcInit
// also reads every configuration file fontconfig ships, applied or not, for
// their descriptions alone (what fc-conflist lists), about a third of its time.
// The rules and fonts come out the same. Null where it cannot be read this way
// (no fonts.conf, or one that names no cache folder, for which FcInit supplies
// defaults): FcInit then does the whole set-up. The caller owns the result.
FcConfig* readFontConfiguration();

class FontWarmUp {
public:
    // Starts fontconfig's set-up at once (no application object is needed for it).
    FontWarmUp();
    // Waits for the thread, as wait() does.
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Waits until the thread has put fontconfig's configuration in use: before
    // anything else asks fontconfig (which would otherwise set up a
    // configuration of its own meanwhile, to be replaced by the thread's).
    void waitForConfiguration();
    // Once the application object exists: Qt's font database is filled.
    void warm();
    // Waits until the thread has ended: before the application object goes.
    void wait();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable asked_;
    std::condition_variable configuredSignal_;
    bool configured_ = false; // fontconfig's configuration is in use
    bool told_ = false;  // warm() or wait() has been called
    bool warmed_ = false; // ... and it was warm()
    std::thread thread_;
};
