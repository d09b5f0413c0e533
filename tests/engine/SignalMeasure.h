#pragma once

// Frequency and amplitude of a rendered tone, for the render tests.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

// Frequency from the rising zero crossings (linearly interpolated) in [start, end).
template <typename Sample>
double measureFrequency (const std::vector<Sample>& y, std::size_t start, double rate, std::size_t end = 0)
{
    if (end == 0 || end > y.size())
        end = y.size();
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (std::size_t n = start + 1; n < end; ++n)
    {
        const double a = double (y[n - 1]), b = double (y[n]);
        if (a < 0.0 && b >= 0.0)
        {
            last = double (n - 1) + a / (a - b);
            if (first < 0.0)
                first = last;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

// Amplitude and phase of a tone of known frequency from start on: the least-squares
// fit of y[n] = a sin(wn) + b cos(wn).
struct ToneFit
{
    double amplitude;
    double phase;
};

inline ToneFit fitTone (const std::vector<float>& y, std::size_t start, double freq, double rate)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t n = start; n < y.size(); ++n)
    {
        const double p = 2.0 * std::numbers::pi * freq * double (n) / rate;
        const double s = std::sin (p), c = std::cos (p);
        ss += s * s; sc += s * c; cc += c * c;
        ys += y[n] * s; yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return { std::hypot (a, b), std::atan2 (b, a) };
}

inline double measureAmplitude (const std::vector<float>& y, std::size_t start, double freq, double rate)
{
    return fitTone (y, start, freq, rate).amplitude;
}
