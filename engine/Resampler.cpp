#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pss
{

namespace
{
    constexpr double kBeta = 9.0;       // Kaiser window shape
    constexpr double kBand = 0.92;      // pass band as a fraction of the lower Nyquist frequency
    constexpr double kMaxRatio = 4096.0;

    // Modified Bessel function of the first kind, order 0, by its power series.
    double besselI0 (double x)
    {
        double sum = 1.0;
        double term = 1.0;
        for (int j = 2; j <= 98; j += 2)
        {
            const double q = x / j;
            term *= q * q;
            sum += term;
            if (term < 1e-12 * sum)
                break;
        }
        return sum;
    }

    bool usableRates (double inRate, double outRate)
    {
        if (! std::isfinite (inRate) || ! std::isfinite (outRate) || inRate <= 0.0 || outRate <= 0.0)
            return false;
        const double r = inRate / outRate;
        return r >= 1.0 / kMaxRatio && r <= kMaxRatio;
    }
} // namespace

void Resampler::setup (double inRate, double outRate)
{
    if (! usableRates (inRate, outRate))
        inRate = outRate = 1.0;

    ratio = inRate / outRate;
    const double fc = kBand * std::min (outRate / inRate, 1.0);  // in units of the input Nyquist band

    const double i0Beta = besselI0 (kBeta);
    kernel.assign (kKernelSize, 0.0f);
    for (int i = 0; i < kKernelSize; ++i)
    {
        const double x = i / double (kTableSteps);
        if (x >= kHalfWidth)
            continue;
        const double a = fc * x;
        const double s = a == 0.0 ? 1.0 : std::sin (std::numbers::pi * a) / (std::numbers::pi * a);
        const double r = x / kHalfWidth;
        const double w = besselI0 (kBeta * std::sqrt (1.0 - r * r)) / i0Beta;
        kernel[(std::size_t) i] = float (s * fc * w);
    }

    reset();
}

void Resampler::reset()
{
    history.fill (0.0f);
    written = 0;
    readPos = 0;
    frac = 0.0;
}

long Resampler::inputNeeded() const
{
    return (long) std::max<std::int64_t> (0, readPos - written + kHalfWidth + 1);
}

void Resampler::push (float x)
{
    history[(std::size_t) (written & (kHistorySize - 1))] = x;
    ++written;
}

float Resampler::pull()
{
    float acc = 0.0f;

    // Without a kernel (setup never ran) every tap weighs nothing.
    if (kernel.size() == (std::size_t) kKernelSize)
    {
        const float* h = kernel.data();
        const float* in = history.data();
        const double f = frac;

        // Taps before input 0 are silence. Distances stay below 48 input
        // samples (j + 1 <= 12289), so every table read is in range.
        const int first = (int) std::max<std::int64_t> (1 - kHalfWidth, -readPos);
        for (int k = first; k <= kHalfWidth; ++k)
        {
            const double d = std::abs (f - k) * kTableSteps;
            const auto j = (std::uint32_t) d;
            const float t = float (d - j);
            const float w = h[j] + (h[j + 1] - h[j]) * t;
            acc += w * in[(readPos + k) & (kHistorySize - 1)];
        }
    }

    const double t = ratio + frac;
    const double whole = std::floor (t);
    readPos += (std::int64_t) whole;
    frac = t - whole;
    return acc;
}

} // namespace pss
