#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pss
{

namespace
{
    // sin(r) = r + r^3 (c1 + r^2 (c2 + ... + r^2 c9)), the Taylor series to
    // r^19: for |r| <= pi/2 the first omitted term is below 2^-51.
    constexpr int kSineTerms = 9;
    constexpr std::array<double, kSineTerms> kSineCoeff = [] {
        std::array<double, kSineTerms> c {};
        double factorial = 1.0;
        for (int k = 1; k <= kSineTerms; ++k)
        {
            factorial *= double (2 * k) * double (2 * k + 1);
            c[std::size_t (k - 1)] = (k % 2 != 0 ? -1.0 : 1.0) / factorial;
        }
        return c;
    }();

    // pi as the double nearest to it plus the double nearest to the rest.
    constexpr double kPiHi = std::numbers::pi;
    constexpr double kPiLo = 1.2246467991473532e-16;
    constexpr double kRoundToInteger = 0x1.8p52; // adding and subtracting it rounds to an integer

    // sin(2 pi phase) for phase in [0, 1), with the argument rounded to double
    // first as std::sin sees it, within 2^-50 of the library's result
    // (relative). No branches: T is double or a vector of doubles, lane by
    // lane the same operations and so the same result.
    template <typename T>
    inline T sinePolynomial (T phase)
    {
        // x = q pi + r with q = 0, 1 or 2. x - q kPiHi is exact (the two are
        // within a factor of two of each other, or q is 0), so r carries the
        // rounding of one subtraction and of kPiLo only, even next to a zero.
        const T x = 2.0 * std::numbers::pi * phase;
        const T q = (x * std::numbers::inv_pi + kRoundToInteger) - kRoundToInteger;
        const T r = (x - q * kPiHi) - q * kPiLo;
        const T r2 = r * r;
        T p = r2 * kSineCoeff[kSineTerms - 1] + kSineCoeff[kSineTerms - 2];
        for (int k = kSineTerms - 3; k >= 0; --k)
            p = p * r2 + kSineCoeff[std::size_t (k)];
        const T sign = 2.0 * (q - 1.0) * (q - 1.0) - 1.0; // +1, -1, +1 for q = 0, 1, 2
        return sign * (r + r * r2 * p);
    }

    // float (std::sin (2 pi phase)) given y = sinePolynomial (phase). When y
    // and everything within 2^-44 of it round to one float, so does the
    // library's result, which lies far closer; otherwise a rounding boundary
    // is too close to call and the library decides (about one phase in a
    // million).
    inline float roundedSine (double y, double phase)
    {
        const double margin = std::abs (y) * 0x1p-44;
        if (phase >= 0.0 && phase < 1.0 && float (y - margin) == float (y + margin))
            return float (y);
        return float (std::sin (2.0 * std::numbers::pi * phase));
    }
} // namespace

Engine::Engine()
{
    analog.enabled = true;
    analog.prepare (OpuChip::sampleRate());
    resampler.setup (OpuChip::sampleRate(), hostRate);
}

void Engine::prepare (double newHostRate)
{
    // The resampler treats a rate it cannot use as the chip rate; so does the
    // reported latency.
    const double ratio = OpuChip::sampleRate() / newHostRate;
    const bool usable = std::isfinite (newHostRate) && newHostRate > 0.0 && ratio >= 1.0 / 4096.0 && ratio <= 4096.0;
    hostRate = usable ? newHostRate : OpuChip::sampleRate();
    analog.prepare (OpuChip::sampleRate());
    resampler.setup (OpuChip::sampleRate(), hostRate);
}

void Engine::reset()
{
    firmware.allNotesOff();
    analog.reset();
    resampler.reset();
}

long Engine::latencySamples() const
{
    return std::lround (hostRate * double (kLookAhead) / OpuChip::sampleRate());
}

void Engine::handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    switch (status & 0xF0)
    {
        case 0x80:
            firmware.noteOff (data1);
            break;

        case 0x90:
            if (data2 != 0)
                firmware.noteOn (data1, data2);
            else
                firmware.noteOff (data1);
            break;

        case 0xB0:
            if (data1 == 1)
                firmware.setVibrato (data2 >= 64);
            else if (data1 == 64)
                firmware.setSustainController (data2 >= 64);
            else if (data1 == 120 || data1 == 123)
                firmware.allNotesOff();
            break;

        case 0xE0:
            firmware.setPitchBend (data2 * 128 + data1);
            break;

        default: // key pressure, program change, channel pressure, system, data bytes
            break;
    }
}

float Engine::sineOfPhase (double phase) noexcept
{
    return roundedSine (sinePolynomial (phase), phase);
}

#if defined(__GNUC__)
void Engine::sinesOfPhases (const double* phase, float* sine, int n) noexcept
{
    // The polynomial two phases at a time in a vector of two doubles (lane by
    // lane the same operations as the scalar one), a chunk at a time; then
    // the rounding checks.
    using DoublePair = double __attribute__ ((vector_size (16)));
    constexpr int kChunk = 16;
    std::array<double, kChunk> y;
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min (kChunk, n - start);
        int i = 0;
        for (; i + 2 <= m; i += 2)
        {
            DoublePair p;
            std::memcpy (&p, phase + start + i, sizeof (p));
            const DoublePair v = sinePolynomial (p);
            std::memcpy (y.data() + i, &v, sizeof (v));
        }
        for (; i < m; ++i)
            y[std::size_t (i)] = sinePolynomial (phase[start + i]);
        for (i = 0; i < m; ++i)
            sine[start + i] = roundedSine (y[std::size_t (i)], phase[start + i]);
    }
}
#else
void Engine::sinesOfPhases (const double* phase, float* sine, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        sine[i] = sineOfPhase (phase[i]);
}
#endif

float Engine::nextChipSample()
{
    int s = 0;
    chip.generate (&s, 1);
    firmware.clockSample();
    silentChipRun = s == 0 ? std::min (silentChipRun + 1, kRestCheckInterval) : 0;
    const float x = analog.process (float (s) * 0x1p-15f);

    if (subOctave <= 0)
        return x;

    std::array<double, kChannels> frequency;
    std::array<float, kChannels> level;
    chip.voiceStates (frequency.data(), level.data());

    // A channel below the threshold is silent for the layer: its phase stays.
    // A channel's frequency is below an eighth of the chip rate and the
    // divisor at least twice the chip rate, so a phase step is below 1/16 and
    // one subtraction of 1 is the fractional part. The sines are computed for
    // every channel, which keeps the loops free of branches.
    const double divisor = double (std::int64_t (1) << std::min (subOctave, 62)) * OpuChip::sampleRate();
    for (std::size_t c = 0; c < std::size_t (kChannels); ++c)
    {
        double phase = subPhase[c] + frequency[c] / divisor;
        phase = phase >= 1.0 ? phase - 1.0 : phase;
        subPhase[c] = level[c] < 1e-4 ? subPhase[c] : phase;
    }
    std::array<float, kChannels> sine;
    sinesOfPhases (subPhase.data(), sine.data(), kChannels);

    float a = 0.0f;
    for (std::size_t c = 0; c < std::size_t (kChannels); ++c)
        if (! (level[c] < 1e-4))
            a += level[c] * sine[c];
    return mixSubLayer (a, x);
}

float Engine::restChipSample()
{
    // Every carrier is below the layer's threshold: no phase moves, nothing is added.
    const float x = analog.process (0.0f);
    return subOctave <= 0 ? x : mixSubLayer (0.0f, x);
}

int Engine::renderAtRest (float* out, int n)
{
    if (! chip.isAtRest())
    {
        silentChipRun = 0;
        return 0;
    }

    // The chip sample on which a firmware clock writes is left to the full
    // path, with the rest of its host sample. Once the analog stage is at
    // rest, a zero in gives the same sample out and changes nothing, so that
    // sample is computed once and repeated.
    const std::uint64_t quiet = firmware.quietClocks();
    std::uint64_t skipped = 0;
    bool repeating = false;
    float repeated = 0.0f;
    int i = 0;
    for (; i < n; ++i)
    {
        const long k = resampler.inputNeeded();
        if (std::uint64_t (k) > quiet - skipped)
            break;
        for (long j = 0; j < k; ++j)
        {
            if (! repeating && analog.isAtRest())
            {
                repeated = restChipSample();
                repeating = true;
            }
            resampler.push (repeating ? repeated : restChipSample());
        }
        skipped += std::uint64_t (k);
        out[i] = resampler.windowSilent() ? resampler.pullSilent() : resampler.pull();
    }
    chip.skipAtRest (skipped);
    firmware.skipQuietClocks (skipped);
    skippedChipSamples += skipped;
    return i;
}

void Engine::render (float* out, int n)
{
    for (int i = 0; i < n;)
    {
        if (skipSilence && silentChipRun >= kRestCheckInterval)
        {
            const int done = renderAtRest (out + i, n - i);
            i += done;
            if (done > 0)
                continue;
        }
        if (n - i >= 4 && resampler.fourFit())
        {
            // The inputs of four outputs, then the four side by side: the chip runs in the
            // same order and no further than this call's outputs need.
            for (long k = resampler.inputNeededForFour(); k > 0; --k)
                resampler.push (nextChipSample());
            resampler.pullFour (out + i);
            i += 4;
            continue;
        }
        for (long k = resampler.inputNeeded(); k > 0; --k)
            resampler.push (nextChipSample());
        out[i++] = resampler.pull();
    }
}

bool Engine::isSilent() const
{
    return chip.isAtRest() && firmware.quietClocks() == Firmware::kForever && analog.isAtRest()
        && (subOctave <= 0 || mixSubLayer (0.0f, 0.0f) == 0.0f) && resampler.windowSilent();
}

} // namespace pss
