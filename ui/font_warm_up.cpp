/*
 * Runs fontconfig's set-up on a thread the constructor starts, then makes that thread wait until
 * warm() or wait() says whether it should also fill Qt's font database. Three flags under one
 * mutex carry the hand-offs: configured_ releases waitForConfiguration, told_ releases the
 * thread's second stage, and warmed_ chooses what that stage does.
 */
#include "font_warm_up.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

FcConfig* readFontConfiguration()
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return nullptr;
    // A null file name loads the default configuration file; FcTrue makes a missing file count as
    // a failure.
    bool read = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (read) {
        FcStrList* cacheFolders = FcConfigGetCacheDirs(config);
        // A configuration naming no cache folder is treated as unreadable, leaving FcInit to
        // supply its defaults.
        read = cacheFolders && FcStrListNext(cacheFolders);
        if (cacheFolders)
            FcStrListDone(cacheFolders);
    }
    if (read && FcConfigBuildFonts(config))
        return config;
    FcConfigDestroy(config);
    return nullptr;
}

namespace {

void loadFontConfiguration()
{
    if (FcConfig* config = readFontConfiguration()) {
        // (The configuration in use holds a reference of its own.)
        const bool inUse = FcConfigSetCurrent(config);
        FcConfigDestroy(config);
        if (inUse)
            return;
    }
    // Reached when the quick read failed or could not be made current: FcInit then does the whole
    // default set-up.
    FcInit();
}

} // namespace

FontWarmUp::FontWarmUp() : thread_([this] { run(); }) {}

FontWarmUp::~FontWarmUp()
{
    wait();
}

void FontWarmUp::warm()
{
    {
        std::lock_guard lock(mutex_);
        told_ = warmed_ = true;
    }
    asked_.notify_one();
}

void FontWarmUp::wait()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        told_ = true; // never asked to warm: the thread only ends
    }
    asked_.notify_one();
    // After join the thread is no longer joinable, so a later wait(), such as the destructor's,
    // returns at once.
    thread_.join();
}

void FontWarmUp::waitForConfiguration()
{
    if (!thread_.joinable())
        return;
    std::unique_lock lock(mutex_);
    // Returns at once when configured_ is already set; the predicate also guards against spurious
    // wake-ups.
    configuredSignal_.wait(lock, [this] { return configured_; });
}

void FontWarmUp::run()
{
    loadFontConfiguration();
    {
        std::lock_guard lock(mutex_);
        configured_ = true;
    }
    configuredSignal_.notify_all();
    {
        std::unique_lock lock(mutex_);
        asked_.wait(lock, [this] { return told_; });
        // Told by wait() alone, or with no application object, the thread ends without touching
        // Qt's font database.
        if (!warmed_ || !QCoreApplication::instance())
            return;
    }
    QFontDatabase::families();
}
