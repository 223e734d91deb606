#include "sound_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

struct QtSoundPlayer::Impl {
    QAudioSink* sink = nullptr;
    QBuffer* buffer = nullptr;
    QByteArray pcm;

    void stop()
    {
        if (sink) {
            sink->stop();
            delete sink;
            sink = nullptr;
        }
        delete buffer;
        buffer = nullptr;
    }
};

QtSoundPlayer::QtSoundPlayer() : d(std::make_unique<Impl>()) {}

QtSoundPlayer::~QtSoundPlayer()
{
    d->stop();
}

void QtSoundPlayer::play(const QByteArray& wave)
{
    d->stop();
    const WaveInfo info = parseWave(wave);
    if (!info.valid)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    QAudioFormat format;
    format.setSampleRate(info.sampleRate);
    format.setChannelCount(info.channels);
    format.setSampleFormat(info.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    d->pcm = wave.mid(info.dataOffset, info.dataSize);
    d->buffer = new QBuffer(&d->pcm);
    d->buffer->open(QIODevice::ReadOnly);
    d->sink = new QAudioSink(device, format);
    d->sink->start(d->buffer);
}

void QtSoundPlayer::beep()
{
    QApplication::beep();
}
