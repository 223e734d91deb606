/*
 * Reads the format of a RIFF/WAVE image by walking its chunks. The fmt chunk supplies channels,
 * rate and sample size, and the first data chunk ends the walk with its offset and size filled in.
 */
#include "sound.h"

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
        // A chunk claiming more bytes than remain makes the whole image invalid, so nothing is
        // read past the end.
        if (size > quint32(wave.size() - body))
            return WaveInfo{};
        // Only format tag 1 (PCM) is accepted; a fmt chunk shorter than 16 bytes is skipped.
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
            // A data chunk seen before any fmt chunk returns with valid false.
            info.valid = haveFmt && info.channels >= 1 && info.channels <= 2 && info.sampleRate > 0
                && (info.bitsPerSample == 8 || info.bitsPerSample == 16);
            return info;
        }
        // Chunks are padded to an even length, so an odd size skips one extra byte.
        at = body + size + (size & 1);
    }
    return WaveInfo{};
}
