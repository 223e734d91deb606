#pragma once
// The game's three sounds, by what they mark. The numbers are the sounds'
// resource names (":/sounds/31.wav" ...).
enum class Sound : int {
    Lamp = 31,  // a countdown lamp lights; the final stage's cannon fires
    Go = 32,    // "Go!"
    Burst = 33, // a failure, the end of the title burst, a shell bursting
};

#include <QString>

// The sound's WAVE resource.
inline QString soundResource(Sound sound)
{
    return QStringLiteral(":/sounds/%1.wav").arg(int(sound));
}
