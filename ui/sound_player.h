#pragma once
// The sound player of the real programs: each wave is read here and its
// samples played by the sound output module (sound_output.h), loaded on a
// thread of its own once loadInBackground() is asked, or at the first sound.
// Without the module the game is silent and says why once, on standard error.
#include "sound.h"

#include <QString>
#include <memory>

class QtSoundPlayer final : public SoundPlayer {
public:
    // modules: the folder of the modules (moduleFolder() when empty).
    explicit QtSoundPlayer(QString modules = {});
    ~QtSoundPlayer() override;
    // Starts loading the sound output, so that the first sound finds it ready.
    void loadInBackground();
    void play(const QByteArray& wave) override;
    void beep() override;
    // Whether the output has been loaded, and why not when it could not be.
    bool loaded() const;
    QString unavailable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
