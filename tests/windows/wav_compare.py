#!/usr/bin/env python3
"""Compares two renders (32-bit float WAV files) sample by sample.

usage: wav_compare.py A B TOLERANCE   exits 0 when no sample differs by more than TOLERANCE
"""
import array
import struct
import sys


def samples(path):
    """The float samples of a 32-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk == b"data":
            if fmt is None or fmt[5] != 32:
                raise ValueError(f"{path}: not 32-bit float samples")
            values = array.array("f")
            values.frombytes(body[:len(body) // 4 * 4])
            if sys.byteorder != "little":
                values.byteswap()
            return values
        pos += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data chunk")


def compare(a, b):
    """(verdict, the same bytes, the largest difference of a sample) of two renders."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        identical = fa.read() == fb.read()
    x, y = samples(a), samples(b)
    if len(x) != len(y):
        return f"{len(y)} samples against {len(x)}", False, float("inf")
    largest = max((abs(p - q) for p, q in zip(x, y)), default=0.0)
    differing = sum(1 for p, q in zip(x, y) if p != q)
    verdict = "the same bytes" if identical else f"{differing} of {len(x)} samples differ, by {largest:.3g} at most"
    return verdict, identical, largest


if __name__ == "__main__":
    verdict, _, largest = compare(sys.argv[1], sys.argv[2])
    print(verdict)
    sys.exit(0 if largest <= float(sys.argv[3]) else 1)
