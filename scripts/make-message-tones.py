#!/usr/bin/env python3
"""Writes the four message tones as 48-kHz mono 16-bit WAV files into the given folder.

MessageTone1: a soft two-note chime, rising.
MessageTone2: a single bell-like note.
MessageTone3: three quick rising notes.
MessageTone4: a low two-note knock.
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 48000


def note(frequency, seconds, volume=0.3, decay=6.0):
    count = int(RATE * seconds)
    attack = int(RATE * 0.005)
    samples = []
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / attack) * math.exp(-decay * t)
        value = math.sin(2 * math.pi * frequency * t) + 0.3 * math.sin(4 * math.pi * frequency * t)
        samples.append(value / 1.3 * volume * envelope)
    return samples


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "MessageTone1.wav", note(784, 0.16) + note(1047, 0.4))
    write(folder / "MessageTone2.wav", note(880, 0.6, decay=4.0))
    write(folder / "MessageTone3.wav", note(659, 0.1) + note(784, 0.1) + note(988, 0.35))
    write(folder / "MessageTone4.wav", note(440, 0.14, decay=10.0) + note(330, 0.3, decay=8.0))


if __name__ == "__main__":
    main()
