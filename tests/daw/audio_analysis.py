"""Measurements of rendered audio with the standard library alone: WAV reading,
RMS level, the frequency of a partial, the spectral centroid and how much of a
sound lies in its fundamental."""

import cmath
import math
import struct

_PCM = 1
_FLOAT = 3
_EXTENSIBLE = 0xFFFE


def read_wav(path):
    """Returns (sample rate, [channel samples]) of a PCM or 32/64-bit float WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    fmt = None
    body = None
    pos = 12
    while pos + 8 <= len(data):
        chunk = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        start = pos + 8
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack_from("<HHIIHH", data, start)
            if tag == _EXTENSIBLE:
                tag = struct.unpack_from("<H", data, start + 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            body = data[start:start + size]
        pos = start + size + (size & 1)
    if fmt is None or body is None:
        raise ValueError(f"{path}: no fmt or data chunk")

    tag, channels, rate, bits = fmt
    width = bits // 8
    frames = len(body) // (width * channels)
    count = frames * channels
    if tag == _FLOAT and bits == 32:
        flat = struct.unpack_from(f"<{count}f", body)
    elif tag == _FLOAT and bits == 64:
        flat = struct.unpack_from(f"<{count}d", body)
    elif tag == _PCM and bits == 16:
        flat = [v / 32768.0 for v in struct.unpack_from(f"<{count}h", body)]
    elif tag == _PCM and bits == 24:
        flat = []
        for i in range(count):
            b = body[3 * i:3 * i + 3]
            flat.append(int.from_bytes(b, "little", signed=True) / 8388608.0)
    elif tag == _PCM and bits == 32:
        flat = [v / 2147483648.0 for v in struct.unpack_from(f"<{count}i", body)]
    else:
        raise ValueError(f"{path}: unsupported sample format {tag}/{bits}")
    return rate, [list(flat[c::channels]) for c in range(channels)]


def rms_db(samples):
    if not samples:
        return -math.inf
    power = sum(x * x for x in samples) / len(samples)
    return 10.0 * math.log10(power) if power > 0.0 else -math.inf


def peak(samples):
    return max((abs(x) for x in samples), default=0.0)


def _fft(values):
    """In-place iterative radix-2 FFT of a list of complex numbers (length a power of two)."""
    n = len(values)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            values[i], values[j] = values[j], values[i]
    length = 2
    while length <= n:
        step = cmath.exp(-2j * math.pi / length)
        half = length // 2
        twiddles = [1.0 + 0j]
        for _ in range(half - 1):
            twiddles.append(twiddles[-1] * step)
        for start in range(0, n, length):
            for k in range(half):
                a = values[start + k]
                b = values[start + k + half] * twiddles[k]
                values[start + k] = a + b
                values[start + k + half] = a - b
        length *= 2
    return values


class Spectrum:
    """Magnitude spectrum of a Hann-windowed stretch of samples, zero-padded to a power of two."""

    def __init__(self, samples, rate, pad_to=None):
        n = len(samples)
        size = pad_to or 1 << max(1, (n - 1).bit_length())
        window = [0.5 - 0.5 * math.cos(2.0 * math.pi * i / n) for i in range(n)]
        values = [complex(samples[i] * window[i]) for i in range(n)] + [0j] * (size - n)
        bins = _fft(values)[: size // 2 + 1]
        self.rate = rate
        self.size = size
        self.magnitude = [abs(b) for b in bins]

    @property
    def bin_hz(self):
        return self.rate / self.size

    def peak_frequency(self, low_hz, high_hz):
        """Frequency of the strongest partial between low_hz and high_hz, refined between bins
        by a parabola through the log magnitudes of the peak and its neighbours."""
        lo = max(1, int(low_hz / self.bin_hz))
        hi = min(len(self.magnitude) - 2, int(high_hz / self.bin_hz) + 1)
        k = max(range(lo, hi + 1), key=lambda i: self.magnitude[i])
        a, b, c = (math.log(max(self.magnitude[i], 1e-30)) for i in (k - 1, k, k + 1))
        denominator = a - 2.0 * b + c
        offset = 0.5 * (a - c) / denominator if denominator != 0.0 else 0.0
        return (k + offset) * self.bin_hz

    def centroid(self, high_hz=20000.0):
        """Magnitude-weighted mean frequency up to high_hz."""
        top = min(len(self.magnitude), int(high_hz / self.bin_hz) + 1)
        total = sum(self.magnitude[1:top])
        if total == 0.0:
            return 0.0
        return sum(i * self.bin_hz * self.magnitude[i] for i in range(1, top)) / total

    def band_energy(self, centre_hz, half_width_hz):
        lo = max(0, int((centre_hz - half_width_hz) / self.bin_hz))
        hi = min(len(self.magnitude) - 1, int((centre_hz + half_width_hz) / self.bin_hz) + 1)
        return sum(m * m for m in self.magnitude[lo:hi + 1])

    def total_energy(self):
        return sum(m * m for m in self.magnitude[1:])


def cents(frequency, reference):
    return 1200.0 * math.log2(frequency / reference)


def note_hz(note, a4=440.0):
    return a4 * 2.0 ** ((note - 69) / 12.0)
