#include "font_warm_up.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <fontconfig/fontconfig.h>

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
    thread_.join();
}

void FontWarmUp::run()
{
    FcInit();
    {
        std::unique_lock lock(mutex_);
        asked_.wait(lock, [this] { return told_; });
        if (!warmed_ || !QCoreApplication::instance())
            return;
    }
    QFontDatabase::families();
}
