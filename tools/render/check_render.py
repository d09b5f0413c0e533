#!/usr/bin/env python3
"""Judges a render by what it should sound like: its level, and the pitch of notes whose time
and key are known. Exits 1 with a message on the first thing that is wrong.

    check_render.py WAV [--level LOW HIGH] [--note START END KEY]...

--level   the RMS level of the whole render, in dBFS, must lie between LOW and HIGH
--note    between START and END seconds the note KEY (a MIDI key) sounds: the strongest partial
          within a semitone of its frequency is its fundamental to within 15 cents, and that
          partial is no quieter than 26 dB under the strongest partial of the stretch (a note an
          octave off, or a silent stretch, has next to nothing there)
The peak must stay within full scale.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "daw"))
import audio_analysis as aa  # noqa: E402

CENTS_TOLERANCE = 15.0
FUNDAMENTAL_FLOOR_DB = -26.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("wav")
    parser.add_argument("--level", nargs=2, type=float, metavar=("LOW", "HIGH"))
    parser.add_argument("--note", nargs=3, type=float, action="append", default=[], metavar=("START", "END", "KEY"))
    args = parser.parse_args()

    rate, channels = aa.read_wav(args.wav)
    samples = channels[0]
    problems = []

    peak = aa.peak(samples)
    level = aa.rms_db(samples)
    print(f"{args.wav}: {len(samples) / rate:.2f} s, peak {peak:.3f}, RMS {level:.1f} dBFS")
    if peak > 1.0:
        problems.append(f"the peak {peak:.3f} is beyond full scale")
    if args.level and not args.level[0] <= level <= args.level[1]:
        problems.append(f"the level {level:.1f} dBFS lies outside {args.level[0]} to {args.level[1]}")

    for start, end, key in args.note:
        stretch = samples[int(start * rate):int(end * rate)]
        spectrum = aa.Spectrum(stretch, rate, pad_to=1 << max(16, (len(stretch) - 1).bit_length()))
        expected = aa.note_hz(key)
        semitone = 2.0 ** (1.0 / 12.0)
        found = spectrum.peak_frequency(expected / semitone, expected * semitone)
        strongest = max(spectrum.magnitude[1:])
        at_found = spectrum.magnitude[int(round(found / spectrum.bin_hz))]
        relative = 20.0 * math.log10(max(at_found, 1e-30) / strongest) if strongest > 0.0 else -math.inf
        off = aa.cents(found, expected)
        print(f"  {start:.2f}-{end:.2f} s, key {key:.0f}: {found:.2f} Hz ({off:+.1f} cents), {relative:.1f} dB under the strongest partial")
        if abs(off) > CENTS_TOLERANCE:
            problems.append(f"key {key:.0f} at {start:.2f} s sounds {off:+.1f} cents off")
        if relative < FUNDAMENTAL_FLOOR_DB:
            problems.append(f"key {key:.0f} at {start:.2f} s has next to nothing at its fundamental ({relative:.1f} dB)")

    for problem in problems:
        print(f"check_render: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
