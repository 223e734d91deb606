#pragma once
// The sound player of the real programs: Qt Multimedia's audio output.
#include "sound.h"

#include <memory>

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
