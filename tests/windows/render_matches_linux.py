#!/usr/bin/env python3
"""The renderer built for Windows, run under Wine, against the Linux build's, on the same
phrases and settings. With the filter off and the output below the soft clip they give the same
bytes: the chip and firmware are integer code, and the float arithmetic after them is the same
IEEE arithmetic on both. The soft clip (tanh) and the filter models (their circuits' exp, log, pow,
tan and tanh) call the C library, whose last bits differ between glibc and MinGW-w64's:
there the two stay within 1e-6 of full scale.

usage: render_matches_linux.py WINE_RUN PREFIX WINDOWS_RENDER LINUX_RENDER SCRATCH_FOLDER
"""
import os
import subprocess
import sys

from wav_compare import compare, samples

TOLERANCE = 1e-6

# name, renderer arguments, exact: the same bytes (else within the tolerance)
CASES = [
    ("Factory 00, the phrase", [], True),
    ("Techno 17 with its sub-octave, twelve notes at 44.1 kHz", ["-v", "117", "--demo", "twelve", "-r", "44100", "-t", "0.5", "-g", "-9"], True),
    ("Factory 42 retuned, no analog stage, the lower sub-octave", ["-v", "42", "-p", "tuning=7", "-p", "analog=Off", "-s", "2", "-g", "-9"], True),
    ("Factory 00 into the soft clip", ["-g", "12"], False),
] + [
    (f"{model} {mode}, resonant", ["-v", "117", "-p", f"filterType={model}", "-p", f"filterMode={mode}",
                                   "-p", "filterCutoff=900", "-p", "filterResonance=0.7"], False)
    for model in ["Moog", "TB-303", "SH-101", "Wasp", "MS-20"]
    for mode in ["LPF", "HPF"]
]


def render(command, output, arguments, output_name=None):
    """Renders to output, named to the program as output_name (by default, output itself)."""
    if os.path.exists(output):
        os.remove(output)
    result = subprocess.run(command + ["-f", "-o", output_name or output] + arguments,
                            capture_output=True, text=True, timeout=300)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}")


def main():
    wine_run, prefix, windows_render, linux_render, scratch = sys.argv[1:6]
    os.makedirs(scratch, exist_ok=True)
    failures = 0
    for number, (name, arguments, exact) in enumerate(CASES):
        linux_wav = os.path.join(scratch, f"linux-{number}.wav")
        windows_wav = os.path.join(scratch, f"windows-{number}.wav")
        render([linux_render], linux_wav, arguments)
        # The Windows program reaches the Unix file system through Wine's Z: drive.
        render([wine_run, prefix, windows_render], windows_wav, arguments, "Z:" + windows_wav)
        verdict, identical, largest = compare(linux_wav, windows_wav)
        peak = max(abs(v) for v in samples(linux_wav))
        ok = (identical if exact else largest <= TOLERANCE) and peak > 0.01
        failures += 0 if ok else 1
        print(f"{'ok  ' if ok else 'FAIL'} {name}: {verdict} (peak {peak:.3f}{', must be the same bytes' if exact else ''})")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
