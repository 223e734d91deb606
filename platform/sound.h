#pragma once
// Sound output as the game sees it: a WAVE image played from memory,
// asynchronously, on one channel (a new sound replaces one still playing),
// silent when there is no sound device or the data cannot be played; and the
// system beep. The player of the real programs is QtSoundPlayer (ui/).
#include <QByteArray>

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QByteArray& wave) = 0;
    virtual void beep() = 0;
};

// PCM format of a WAVE image; valid is false when the image is not a PCM WAVE
// this player understands (RIFF/WAVE, fmt with format 1, 8 or 16 bits, a data chunk).
struct WaveInfo {
    bool valid = false;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;
};
WaveInfo parseWave(const QByteArray& wave);
