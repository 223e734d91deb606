#pragma once
// The game's three sounds, by what they mark.
enum class Sound {
    Lamp,  // a countdown lamp lights; the final stage's cannon fires
    Go,    // "Go!"
    Burst, // a failure, the end of the title burst, a shell bursting
};

#include <QString>

// The sound's WAVE resource: ":/sounds/lamp.wav", "go.wav", "burst.wav".
inline QString soundResource(Sound sound)
{
    switch (sound) {
    case Sound::Lamp:
        return QStringLiteral(":/sounds/lamp.wav");
    case Sound::Go:
        return QStringLiteral(":/sounds/go.wav");
    case Sound::Burst:
        break;
    }
    return QStringLiteral(":/sounds/burst.wav");
}
