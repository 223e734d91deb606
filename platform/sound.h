#pragma once
// Sound output: a WAVE image played from memory, asynchronously, on one channel
// (a new sound replaces one still playing), silent when there is no sound device
// or the data cannot be played; and the system beep.
#include <QByteArray>
#include <memory>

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

class QtSoundPlayer final : public SoundPlayer {
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QByteArray& wave) override;
    void beep() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
