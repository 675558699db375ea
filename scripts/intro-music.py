#!/usr/bin/python3
"""Composes the intro's music and renders it to KivoSettings/Resources/IntroMusic.m4a.

Everything is synthesised here from notes and envelopes: a build-up of pad chords, a
rising arpeggio and a noise swell over 6.08 s, a short breath of silence, then the drop
(kick, sub bass and a bright chord) at 6.08 s that rings out to 9.08 s, where the intro's
timeline has faded the music away.

    /usr/bin/python3 scripts/intro-music.py            # writes the WAV and encodes the .m4a
    /usr/bin/python3 scripts/intro-music.py --measure  # decodes the .m4a, prints length and drop

The synthesis uses the standard library only; encoding and measuring use GStreamer through
its Python binding (python3-gi, gir1.2-gstreamer-1.0) with avenc_aac (gstreamer1.0-libav).
"""

import math
import os
import random
import struct
import sys
import tempfile
import wave

RATE = 44100
LENGTH = 9.08
DROP = 6.08
HERE = os.path.dirname(os.path.abspath(__file__))
# The AAC encoder puts one frame of silence (1024 samples) before the sound, and players play
# it, so the rendering leaves out the composition's first 1024 samples: the file then lasts
# 9.08 s with the drop at 6.08 s as heard.
PRIMING = 1024
OUTPUT = os.path.join(HERE, "..", "KivoSettings", "Resources", "IntroMusic.m4a")


def freq(note):
    """MIDI note number to Hz."""
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def envelope(t, attack, decay, sustain, release, length):
    """ADSR level at t seconds into a note of the given length."""
    if t < 0:
        return 0.0
    if t < attack:
        level = t / attack
    elif t < attack + decay:
        level = 1.0 - (1.0 - sustain) * (t - attack) / decay
    else:
        level = sustain
    if t > length:
        level *= max(0.0, 1.0 - (t - length) / release)
    return level


def add_note(buf, start, length, note, volume, attack, decay, sustain, release, partials):
    """Adds one note made of sine partials (ratio, weight) to the buffer."""
    f = freq(note)
    first = int(start * RATE)
    count = int((length + release) * RATE)
    steps = [(2.0 * math.pi * f * ratio / RATE, weight) for ratio, weight in partials if f * ratio < RATE / 2.2]
    for i in range(count):
        j = first + i
        if j >= len(buf):
            break
        t = i / RATE
        level = envelope(t, attack, decay, sustain, release, length)
        if level <= 0.0:
            continue
        sample = 0.0
        for step, weight in steps:
            sample += weight * math.sin(step * i)
        buf[j] += volume * level * sample


def add_kick(buf, start, volume):
    first = int(start * RATE)
    phase = 0.0
    for i in range(int(0.45 * RATE)):
        t = i / RATE
        pitch = 45.0 + 110.0 * math.exp(-t * 28.0)
        phase += 2.0 * math.pi * pitch / RATE
        buf[first + i] += volume * math.exp(-t * 7.0) * math.sin(phase)


def add_swell(buf, start, end, volume, rng):
    """Filtered noise that grows towards the drop."""
    first, last = int(start * RATE), int(end * RATE)
    low = 0.0
    for j in range(first, last):
        x = (j - first) / (last - first)
        cutoff = 0.02 + 0.5 * x * x
        low += cutoff * (rng.uniform(-1.0, 1.0) - low)
        buf[j] += volume * x ** 2.5 * low


PAD = [(1, 1.0), (2, 0.35), (3, 0.15), (4, 0.08)]
BRIGHT = [(1, 1.0), (2, 0.5), (3, 0.33), (4, 0.25), (5, 0.2), (6, 0.16), (7, 0.12), (8, 0.1)]
PLUCK = [(1, 1.0), (2, 0.4), (3, 0.2)]
BASS = [(1, 1.0), (2, 0.25)]


def compose():
    buf = [0.0] * int(LENGTH * RATE)
    rng = random.Random(16)
    # Build-up: four chords (A minor, F, C, G), 1.5 s each, ending on the breath before the drop.
    chords = [[57, 60, 64], [53, 57, 60], [55, 60, 64], [55, 59, 62]]
    bar = 1.5
    for n, chord in enumerate(chords):
        for note in chord:
            add_note(buf, n * bar, bar - 0.05 if n < 3 else DROP - 0.18 - n * bar, note,
                     0.05 + 0.012 * n, 0.35, 0.3, 0.8, 0.25 if n < 3 else 0.06, PAD)
    # The arpeggio: eighth notes at first, then sixteenths, rising and growing.
    t, k = 0.0, 0
    while t < DROP - 0.2:
        chord = chords[min(3, int(t / bar))]
        note = chord[k % 3] + 12 * (1 + (k // 3) % 2)
        step = 0.1875 if t < 3.0 else 0.09375
        add_note(buf, t, step * 0.6, note, 0.04 + 0.06 * t / DROP, 0.004, 0.08, 0.3, 0.06, PLUCK)
        t += step
        k += 1
    add_swell(buf, 2.0, DROP - 0.12, 0.22, rng)
    # The drop: kick, sub bass and a bright A minor chord over two octaves, ringing out.
    add_kick(buf, DROP, 0.9)
    add_kick(buf, DROP + 1.5, 0.45)
    add_note(buf, DROP, 2.6, 33, 0.35, 0.005, 0.4, 0.6, 0.4, BASS)
    for note in [57, 64, 69, 72, 76, 81]:
        add_note(buf, DROP, 2.4, note, 0.07, 0.003, 0.5, 0.45, 0.5, BRIGHT)
    for n, note in enumerate([81, 76, 72, 69, 76, 84]):
        add_note(buf, DROP + 0.375 * (n + 1), 0.15, note, 0.06, 0.003, 0.12, 0.3, 0.2, PLUCK)
    # The end: a short fade to silence so the last sample is quiet.
    tail = int(0.3 * RATE)
    for i in range(tail):
        buf[-tail + i] *= 1.0 - i / tail
    peak = max(abs(s) for s in buf)
    return [s * 0.89 / peak for s in buf]


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


def run(description):
    import gi
    gi.require_version("Gst", "1.0")
    from gi.repository import Gst
    Gst.init(None)
    pipeline = Gst.parse_launch(description)
    pipeline.set_state(Gst.State.PLAYING)
    message = pipeline.get_bus().timed_pop_filtered(60 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if message is None or message.type != Gst.MessageType.EOS:
        sys.exit("GStreamer failed: " + (str(message.parse_error()) if message else "timed out"))


def measure(path):
    """Decodes the file and reports its length and the drop: the first 10 ms window whose
    loudness is more than four times that of the 100 ms before it."""
    with tempfile.TemporaryDirectory() as folder:
        decoded = os.path.join(folder, "decoded.wav")
        run(f'filesrc location="{path}" ! decodebin ! audioconvert ! audioresample ! '
            f'audio/x-raw,format=S16LE,channels=1,rate={RATE} ! wavenc ! filesink location="{decoded}"')
        with wave.open(decoded) as w:
            frames = w.readframes(w.getnframes())
        samples = struct.unpack(f"<{len(frames) // 2}h", frames)
    window = RATE // 100
    rms = []
    for i in range(0, len(samples) - window, window):
        chunk = samples[i:i + window]
        rms.append(math.sqrt(sum(s * s for s in chunk) / window))
    drop = None
    for i in range(10, len(rms)):
        before = sum(rms[i - 10:i]) / 10
        if rms[i] > 4 * before + 50 and rms[i] > 0.2 * max(rms):
            drop = i * window / RATE
            break
    print(f"length {len(samples) / RATE:.3f} s, drop at {drop:.2f} s, {os.path.getsize(path)} bytes")


def main():
    if "--measure" in sys.argv:
        measure(os.path.abspath(OUTPUT))
        return
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "IntroMusic.wav")
        write_wav(source, compose()[PRIMING:])
        run(f'filesrc location="{source}" ! wavparse ! audioconvert ! avenc_aac bitrate=128000 ! '
            f'mp4mux ! filesink location="{os.path.abspath(OUTPUT)}"')
    measure(os.path.abspath(OUTPUT))


if __name__ == "__main__":
    main()
