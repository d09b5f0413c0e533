#include "OscillationJudge.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>

namespace
{
    constexpr double kPi = 3.141592653589793;

    // The 7-term Blackman-Harris window: sidelobes below -180 dB, so that
    // the floor between harmonics is the signal's and not the window's; its
    // main lobe spans 7 bins either side.
    constexpr double kLobeBins = 8.0;
    std::vector<double> window (size_t n)
    {
        static constexpr double a[7] = { 0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                         0.01081174209837, 0.00077658482522, 0.00001388721735 };
        std::vector<double> w (n);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = 2.0 * kPi * (double) i / (double) (n - 1);
            double s = 0.0;
            for (int k = 0; k < 7; ++k)
                s += (k % 2 == 0 ? 1.0 : -1.0) * a[k] * std::cos (k * t);
            w[i] = s;
        }
        return w;
    }

    std::vector<double> windowed (const std::vector<double>& x)
    {
        const std::vector<double> w = window (x.size());
        double mean = 0.0;
        for (double v : x)
            mean += v;
        mean /= (double) x.size();
        std::vector<double> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = (x[i] - mean) * w[i];
        return y;
    }

    // Power spectrum of a windowed recording, zero-padded to a power of two.
    std::vector<double> powerSpectrum (const std::vector<double>& y, size_t& fftSize)
    {
        fftSize = 1;
        while (fftSize < 2 * y.size())
            fftSize *= 2;
        std::vector<std::complex<double>> a (fftSize);
        for (size_t i = 0; i < y.size(); ++i)
            a[i] = y[i];

        for (size_t i = 1, j = 0; i < fftSize; ++i)
        {
            size_t bit = fftSize >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= fftSize; len *= 2)
        {
            const std::complex<double> step = std::polar (1.0, -2.0 * kPi / (double) len);
            for (size_t i = 0; i < fftSize; i += len)
            {
                std::complex<double> w = 1.0;
                for (size_t k = 0; k < len / 2; ++k, w *= step)
                {
                    const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                }
            }
        }
        std::vector<double> p (fftSize / 2 + 1);
        for (size_t k = 0; k < p.size(); ++k)
            p[k] = std::norm (a[k]);
        return p;
    }

    // Magnitude of the windowed recording's transform at a frequency (cycles per sample).
    double magnitudeAt (const std::vector<double>& y, double f)
    {
        // A rotating phasor renormalised now and then keeps the sum exact to the last bits.
        const std::complex<double> step = std::polar (1.0, -2.0 * kPi * f);
        std::complex<double> w = 1.0, sum = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
        {
            sum += y[i] * w;
            w *= step;
            if ((i & 1023) == 1023)
                w = std::polar (1.0, -2.0 * kPi * f * (double) (i + 1));
        }
        return std::abs (sum);
    }

    // The strongest partial in cycles per sample: the spectrum's largest bin,
    // then the transform's maximum near it by golden-section search.
    double strongestPartial (const std::vector<double>& y)
    {
        size_t fftSize = 0;
        const std::vector<double> p = powerSpectrum (y, fftSize);
        size_t peak = 1;
        for (size_t k = 2; k + 1 < p.size(); ++k)
            if (p[k] > p[peak])
                peak = k;

        double lo = ((double) peak - 1.0) / (double) fftSize, hi = ((double) peak + 1.0) / (double) fftSize;
        const double g = 0.5 * (std::sqrt (5.0) - 1.0);
        double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
        double ma = magnitudeAt (y, a), mb = magnitudeAt (y, b);
        for (int i = 0; i < 40; ++i)
        {
            if (ma > mb)
            {
                hi = b;
                b = a;
                mb = ma;
                a = hi - g * (hi - lo);
                ma = magnitudeAt (y, a);
            }
            else
            {
                lo = a;
                a = b;
                ma = mb;
                b = lo + g * (hi - lo);
                mb = magnitudeAt (y, b);
            }
        }
        return 0.5 * (lo + hi);
    }

    double rms (const std::vector<double>& x)
    {
        double s = 0.0;
        for (double v : x)
            s += v * v;
        return std::sqrt (s / (double) x.size());
    }

    double db (double ratio) { return 20.0 * std::log10 (ratio); }

    // Mean power of the bins farther than the window's main lobe from every
    // harmonic of f (and from DC), in dB.
    double floorDb (const std::vector<double>& y, double f)
    {
        size_t fftSize = 0;
        const std::vector<double> p = powerSpectrum (y, fftSize);
        const double lobe = kLobeBins * (double) fftSize / (double) y.size();
        double sum = 0.0;
        size_t count = 0;
        for (size_t k = 0; k < p.size(); ++k)
        {
            const double bin = (double) k;
            const double harmonic = std::round (bin / ((double) fftSize * f));
            const double distance = std::abs (bin - harmonic * (double) fftSize * f);
            if (distance > lobe && bin > lobe)
            {
                sum += p[k];
                ++count;
            }
        }
        return 10.0 * std::log10 (std::max (1e-300, sum / (double) std::max<size_t> (1, count)));
    }
} // namespace

double OscillationJudge::strongestPartialHz (const std::vector<double>& x, double rate)
{
    return strongestPartial (windowed (x)) * rate;
}

OscillationJudge::Verdict OscillationJudge::compare (const std::vector<double>& model, const std::vector<double>& reference, double rate)
{
    Verdict v;
    const std::vector<double> ym = windowed (model), yr = windowed (reference);
    const double fr = strongestPartial (yr), fm = strongestPartial (ym);
    v.frequencyHz = fr * rate;
    v.cents = 1200.0 * std::log2 (fm / fr);
    v.rmsDb = db (rms (model) / rms (reference));

    std::ostringstream why;
    bool same = std::abs (v.cents) <= kCents && std::abs (v.rmsDb) <= kRmsDb;
    if (std::abs (v.cents) > kCents)
        why << "frequency " << v.cents << " cent apart; ";
    if (std::abs (v.rmsDb) > kRmsDb)
        why << "RMS " << v.rmsDb << " dB apart; ";

    // Harmonics of the reference's strongest partial, each at its own peak
    // in either recording; one that both put 100 dB or more below the
    // strongest partial is below anything heard and not compared.
    const double top = magnitudeAt (yr, fr);
    for (int k = 1; k <= kHarmonics && k * fr < 0.5; ++k)
    {
        const double mr = magnitudeAt (yr, k * fr), mm = magnitudeAt (ym, k * fm);
        if (mr < 1e-5 * top && mm < 1e-5 * top)
            continue;
        const double d = db (mm / mr);
        if (std::abs (d) > std::abs (v.worstHarmonicDb))
            v.worstHarmonicDb = d;
        if (std::abs (d) > kHarmonicDb)
        {
            same = false;
            why << "harmonic " << k << " " << d << " dB apart; ";
        }
    }

    v.floorDb = floorDb (ym, fm) - floorDb (yr, fr);
    if (v.floorDb > kFloorDb)
    {
        same = false;
        why << "floor " << v.floorDb << " dB higher; ";
    }

    v.same = same;
    if (same)
        why << "oscillation at " << v.frequencyHz << " Hz: " << v.cents << " cent, RMS " << v.rmsDb << " dB, harmonics within "
            << std::abs (v.worstHarmonicDb) << " dB, floor " << v.floorDb << " dB";
    v.why = why.str();
    return v;
}
