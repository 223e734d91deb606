#!/usr/bin/env python3
"""Writes the game's three sound effects as WAVE files.

    python3 tools/sounds/make_sounds.py [output folder]

The output folder defaults to assets/sounds beside this tools folder. Every file is
a complete RIFF/WAVE image with PCM samples, one channel, 8 bits per sample
(unsigned, silence is 128). The noise comes from a fixed seed, so running the
script again writes the same bytes.

lamp.wav   countdown lamp: a steady 1 kHz tone fading out evenly, 11025 Hz, 5100 samples
go.wav     start signal: a low rumbling blast, loud at once and fading slowly,
           22050 Hz, 27459 samples
burst.wav  failure: a short sharp crack that dies away at once, 22050 Hz, 3066 samples

Each file has a fixed total size, and the chunk layout is chosen to fill it exactly:

    file   header chunks                           data    pad  total
    lamp   fmt (20 bytes: PCM + cbSize 2 + 2 zero)  5100    -    5148
    go     fmt (16), fact (4)                       27459   1    27516
    burst  fmt (18: PCM + cbSize 0), fact (4)       3066    -    3124
"""
import math
import os
import random
import struct
import sys

SEED = 20240531


def chunk(tag, body):
    """One RIFF chunk, with the pad byte that an odd-sized body needs."""
    data = tag + struct.pack('<I', len(body)) + body
    if len(body) % 2:
        data += b'\0'
    return data


def fmt_body(rate, extra):
    """PCM format: 1 channel, 8 bits; extra is appended after the 16 basic bytes."""
    channels, bits = 1, 8
    block_align = channels * bits // 8
    return struct.pack('<HHIIHH', 1, channels, rate, rate * block_align, block_align, bits) + extra


def wave(rate, samples, fmt_extra, with_fact):
    pcm = bytes(samples)
    chunks = chunk(b'fmt ', fmt_body(rate, fmt_extra))
    if with_fact:
        chunks += chunk(b'fact', struct.pack('<I', len(pcm)))
    chunks += chunk(b'data', pcm)
    body = b'WAVE' + chunks
    return b'RIFF' + struct.pack('<I', len(body)) + body


def to_u8(values, peak):
    """Scales floats so that the loudest reaches `peak` (of 127) and makes unsigned bytes."""
    top = max(abs(v) for v in values) or 1.0
    out = []
    for v in values:
        s = int(round(128 + v / top * peak))
        out.append(min(255, max(0, s)))
    return out


def lowpass(values, cutoff, rate):
    """One-pole low-pass filter."""
    a = 1.0 - math.exp(-2.0 * math.pi * cutoff / rate)
    y = 0.0
    out = []
    for v in values:
        y += a * (v - y)
        out.append(y)
    return out


def lamp_tone():
    rate, count = 11025, 5100
    attack = 22  # 2 ms, so the tone starts without a click
    values = []
    for n in range(count):
        level = (count - 1 - n) / (count - 1)      # even fade from full to silence
        level *= min(1.0, n / attack)
        values.append(level * math.sin(2 * math.pi * 1000 * n / rate))
    return rate, to_u8(values, 118)


def start_blast(rng):
    rate, count = 22050, 27459
    noise = [rng.uniform(-1, 1) for _ in range(count)]
    # Two passes of a low-pass filter at 700 Hz keep the energy well below 2 kHz;
    # a slow wobble of a 55 Hz rumble under it gives body without a steady pitch.
    low = lowpass(lowpass(noise, 700, rate), 700, rate)
    crackle = lowpass(noise, 1800, rate)
    values = []
    for n in range(count):
        t = n / rate
        envelope = math.exp(-t / 0.5) * (1.0 - t / 1.25)    # loud at once, reaching silence at the end
        onset = min(1.0, n / 44)                              # 2 ms
        wobble = 55 * (1.0 + 0.35 * math.sin(2 * math.pi * 3.1 * t))
        rumble = 0.45 * math.sin(2 * math.pi * wobble * t)
        snap = crackle[n] * math.exp(-t / 0.06)              # the first bite of the blast
        values.append(onset * envelope * (low[n] * 3.0 + rumble + 0.5 * snap))
    return rate, to_u8(values, 124)


def fail_crack(rng):
    rate, count = 22050, 3066
    values = []
    for n in range(count):
        t = n / rate
        envelope = math.exp(-t / 0.018) * (1.0 - t / 0.14)
        buzz = 1.0 if (n // 9) % 2 else -1.0                 # a harsh ~1.2 kHz edge under the noise
        values.append(envelope * (rng.uniform(-1, 1) + 0.5 * buzz))
    return rate, to_u8(values, 124)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'assets', 'sounds')
    os.makedirs(out, exist_ok=True)
    rng = random.Random(SEED)

    rate, s = lamp_tone()
    files = {'lamp.wav': wave(rate, s, struct.pack('<HH', 2, 0), False)}
    rate, s = start_blast(rng)
    files['go.wav'] = wave(rate, s, b'', True)
    rate, s = fail_crack(rng)
    files['burst.wav'] = wave(rate, s, struct.pack('<H', 0), True)

    expected = {'lamp.wav': 5148, 'go.wav': 27516, 'burst.wav': 3124}
    for name, data in files.items():
        if len(data) != expected[name]:
            sys.exit(f'{name}: {len(data)} bytes, expected {expected[name]}')
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
        print(f'{name}: {len(data)} bytes')


if __name__ == '__main__':
    main()
