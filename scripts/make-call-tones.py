#!/usr/bin/env python3
"""Writes the call tones as 48-kHz mono 16-bit WAV files into the given folder.

CallRingback: 450 Hz, 1 s on, 4 s off (looped by the player).
CallBusy:     450 Hz, 0.35 s on, 0.35 s off, three times.
CallEnded:    two short falling beeps.
Submarine:    the incoming ring, a soft two-tone chime (played every 3 s).
"""
import math
import struct
import sys
import wave
from pathlib import Path

RATE = 48000


def tone(frequencies, seconds, volume=0.35):
    count = int(RATE * seconds)
    fade = int(RATE * 0.01)
    samples = []
    for i in range(count):
        value = sum(math.sin(2 * math.pi * f * i / RATE) for f in frequencies) / len(frequencies)
        envelope = min(1.0, i / fade, (count - i) / fade) if fade else 1.0
        samples.append(value * volume * envelope)
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "CallRingback.wav", tone([450], 1.0) + silence(4.0))
    write(folder / "CallBusy.wav", (tone([450], 0.35) + silence(0.35)) * 3)
    write(folder / "CallEnded.wav", tone([660], 0.15) + silence(0.05) + tone([440], 0.25))
    write(folder / "Submarine.wav", tone([587, 880], 0.4, 0.3) + tone([440, 660], 0.6, 0.3))


if __name__ == "__main__":
    main()
