/*
 * Plays waves through a sound output made by the libzorvak-sound.so module, which is loaded once.
 * The load runs either on a thread started by loadInBackground(), whose future ready() collects,
 * or directly at the first play(). ready() sets looked whatever the outcome, so a failure is
 * printed once and every later sound stays silent.
 */
#include "sound_player.h"

#include "modules.h"
#include "sound_output.h"

#include <QApplication>
#include <cstdio>
#include <future>

struct QtSoundPlayer::Impl {
    QString folder;
    std::future<LoadedModule> loading;
    bool looked = false;
    std::unique_ptr<SoundOutput> output;
    QString error;

    SoundOutput* ready()
    {
        if (looked)
            return output.get();
        looked = true;
        // If a background load was started, get() waits for it and takes its result; otherwise the
        // module is loaded here, on the calling thread.
        LoadedModule module = loading.valid() ? loading.get() : loadModule(folder, QStringLiteral("zorvak-sound"));
        if (auto* make = reinterpret_cast<MakeSoundOutput*>(module.entry(MakeSoundOutputEntry)))
            output.reset(make());
        else {
            error = module.error;
            std::fprintf(stderr, "%s: no sound: %s\n", qPrintable(QCoreApplication::applicationName().toLower()),
                         qPrintable(error));
        }
        return output.get();
    }
};

QtSoundPlayer::QtSoundPlayer(QString modules) : d(std::make_unique<Impl>())
{
    d->folder = modules.isEmpty() ? moduleFolder() : modules;
}

QtSoundPlayer::~QtSoundPlayer()
{
    // A load still under way ends before the player goes.
    if (d->loading.valid())
        d->loading.wait();
}

void QtSoundPlayer::loadInBackground()
{
    // Nothing new starts once ready() has looked or while a load is under way.
    if (d->looked || d->loading.valid())
        return;
    // The folder is captured by value rather than the Impl, so the thread reads nothing the main
    // thread writes.
    d->loading = std::async(std::launch::async, [folder = d->folder] {
        return loadModule(folder, QStringLiteral("zorvak-sound"));
    });
}

void QtSoundPlayer::play(const QByteArray& wave)
{
    const WaveInfo info = parseWave(wave);
    SoundOutput* output = d->ready();
    if (!output)
        return;
    if (!info.valid)
        output->stop(); // nothing to play: what was playing ends all the same
    else
        output->play(wave.mid(info.dataOffset, info.dataSize), info.sampleRate, info.channels, info.bitsPerSample);
}

void QtSoundPlayer::beep()
{
    QApplication::beep();
}

bool QtSoundPlayer::loaded() const
{
    return d->looked && d->output;
}

QString QtSoundPlayer::unavailable() const
{
    return d->error;
}
