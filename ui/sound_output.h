#pragma once
// What plays PCM samples from memory, on one channel: a new sound replaces one
// still playing; silent without a sound device, or for a format the device
// cannot play. Qt Multimedia's audio output is in the module libzorvak-sound.so
// (sound_output_qt.cpp), made by its entry function; the sound player
// (sound_player.h) loads it when it is first needed.
#include <QByteArray>

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void play(const QByteArray& pcm, int sampleRate, int channels, int bitsPerSample) = 0;
    virtual void stop() = 0;
};

// The module's entry: a new output, owned by the caller. On the main thread.
using MakeSoundOutput = SoundOutput*();
inline constexpr char MakeSoundOutputEntry[] = "zorvakMakeSoundOutput";
