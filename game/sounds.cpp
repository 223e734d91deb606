#include "form1.h"

#include <QFile>

void Form1::PlayResSound(std::int16_t index)
{
    if (mnuSound[0].checked) {
        sound_.beep();
        return;
    }
    // Loaded anew on every call and handed over from memory.
    QFile resource(QStringLiteral(":/sounds/%1.wav").arg(index));
    if (!resource.open(QIODevice::ReadOnly))
        return;
    sound_.play(resource.readAll());
}

void Form1::soundOrBeep(std::int16_t index)
{
    if (useWavSound)
        PlayResSound(index);
    else
        sound_.beep();
}
