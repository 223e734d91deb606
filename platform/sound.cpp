#include "sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

namespace {
quint32 le32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
}

WaveInfo parseWave(const QByteArray& wave)
{
    WaveInfo info;
    if (wave.size() < 12 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE")
        return info;
    bool haveFmt = false;
    qsizetype at = 12;
    while (at + 8 <= wave.size()) {
        const QByteArray id = wave.mid(at, 4);
        const quint32 size = le32(wave, at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(wave.size() - body))
            return WaveInfo{};
        if (id == "fmt " && size >= 16) {
            if (le16(wave, body) != 1)
                return WaveInfo{};
            info.channels = le16(wave, body + 2);
            info.sampleRate = int(le32(wave, body + 4));
            info.bitsPerSample = le16(wave, body + 14);
            haveFmt = true;
        } else if (id == "data") {
            info.dataOffset = body;
            info.dataSize = size;
            info.valid = haveFmt && info.channels >= 1 && info.channels <= 2 && info.sampleRate > 0
                && (info.bitsPerSample == 8 || info.bitsPerSample == 16);
            return info;
        }
        at = body + size + (size & 1);
    }
    return WaveInfo{};
}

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
