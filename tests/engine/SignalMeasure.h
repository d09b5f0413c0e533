#pragma once

// Frequency and amplitude of a rendered tone, for the render tests.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>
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

// Amplitudes of several tones of known frequency in y[start, end), fitted together by
// least squares with a constant and a straight line (so a slow drift does not leak into
// them): y[n] = c0 + c1 n + sum_k (a_k sin(w_k n) + b_k cos(w_k n)).
inline std::vector<double> fitTones (const std::vector<float>& y, std::size_t start, std::size_t end,
                                     const std::vector<double>& freqs, double rate)
{
    const std::size_t k = freqs.size(), m = 2 * k + 2;
    std::vector<double> a (m * m, 0.0), rhs (m, 0.0), basis (m);
    for (std::size_t n = start; n < end && n < y.size(); ++n)
    {
        basis[0] = 1.0;
        basis[1] = double (n - start) / double (end - start);
        for (std::size_t j = 0; j < k; ++j)
        {
            const double p = 2.0 * std::numbers::pi * freqs[j] * double (n) / rate;
            basis[2 + 2 * j] = std::sin (p);
            basis[3 + 2 * j] = std::cos (p);
        }
        for (std::size_t r = 0; r < m; ++r)
        {
            rhs[r] += basis[r] * y[n];
            for (std::size_t c = 0; c < m; ++c)
                a[r * m + c] += basis[r] * basis[c];
        }
    }

    // Gaussian elimination with partial pivoting on the normal equations.
    for (std::size_t col = 0; col < m; ++col)
    {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < m; ++r)
            if (std::abs (a[r * m + col]) > std::abs (a[pivot * m + col]))
                pivot = r;
        for (std::size_t c = 0; c < m; ++c)
            std::swap (a[col * m + c], a[pivot * m + c]);
        std::swap (rhs[col], rhs[pivot]);
        for (std::size_t r = col + 1; r < m; ++r)
        {
            const double f = a[r * m + col] / a[col * m + col];
            for (std::size_t c = col; c < m; ++c)
                a[r * m + c] -= f * a[col * m + c];
            rhs[r] -= f * rhs[col];
        }
    }
    std::vector<double> x (m);
    for (std::size_t r = m; r-- > 0;)
    {
        double sum = rhs[r];
        for (std::size_t c = r + 1; c < m; ++c)
            sum -= a[r * m + c] * x[c];
        x[r] = sum / a[r * m + r];
    }

    std::vector<double> amplitudes (k);
    for (std::size_t j = 0; j < k; ++j)
        amplitudes[j] = std::hypot (x[2 + 2 * j], x[3 + 2 * j]);
    return amplitudes;
}
