// The module libzorvak-sound.so: sound output through Qt Multimedia.
#include "sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

namespace {

// Holds one QAudioSink at a time, reading from a QBuffer over its own copy of the samples.
class QtSoundOutput final : public SoundOutput {
public:
    ~QtSoundOutput() override { stop(); }

    void play(const QByteArray& samples, int sampleRate, int channels, int bitsPerSample) override
    {
        // One channel: whatever is still playing is cut off before anything else happens, even if
        // the new sound then cannot play.
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        // Any bitsPerSample other than 8 is played as signed 16-bit.
        format.setSampleFormat(bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        // The samples are kept in a member, so the bytes the buffer reads live as long as the sink
        // does.
        pcm_ = samples;
        buffer_ = new QBuffer(&pcm_);
        buffer_->open(QIODevice::ReadOnly);
        sink_ = new QAudioSink(device, format);
        sink_->start(buffer_);
    }

    void stop() override
    {
        // The sink is stopped and deleted before the buffer it reads from.
        if (sink_) {
            sink_->stop();
            delete sink_;
            sink_ = nullptr;
        }
        delete buffer_;
        buffer_ = nullptr;
    }

private:
    QAudioSink* sink_ = nullptr;
    QBuffer* buffer_ = nullptr;
    QByteArray pcm_;
};

} // namespace

// extern "C" keeps the name unmangled, so dlsym finds it under MakeSoundOutputEntry.
extern "C" Q_DECL_EXPORT SoundOutput* zorvakMakeSoundOutput()
{
    return new QtSoundOutput;
}
