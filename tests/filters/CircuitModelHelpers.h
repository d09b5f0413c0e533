#pragma once

// Shared drivers for the circuit filter tests: run a model the way the vintage
// filter does (settings and updatePot() on every ninth sample) and measure it.

#include <algorithm>
#include <cmath>
#include <functional>

namespace circuit_test
{
    constexpr double kRate = 176400.0;
    constexpr double kPi = 3.141592653589793;

    template <typename Model>
    void prepare (Model& m, double rate, double cutoff, double pot, double mode)
    {
        m.setSampleRate (rate);
        m.cutoff = cutoff;
        m.resonancePot = pot;
        m.mode = mode;
        m.updatePot();
        m.reset();
    }

    // Steady-state gain in dB for a sine of the given frequency and amplitude:
    // the peak output over the last half of `seconds`, relative to the amplitude.
    template <typename Model>
    double sineGainDb (Model& m, double rate, double hz, double amplitude, double seconds = 0.25)
    {
        const int n = (int) (seconds * rate);
        double peak = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double y = m.process (amplitude * std::sin (2.0 * kPi * hz * i / rate));
            if (i >= n / 2)
                peak = std::max (peak, std::abs (y));
        }
        return 20.0 * std::log10 (peak / amplitude);
    }

    struct RunStats
    {
        bool finite = true;
        double peak = 0.0;
        double meanIterations = 0.0;
        int maxIterations = 0;
    };

    // Runs n samples of input(i); before each sample, control(i) may change the
    // model's settings. Collects the output peak and the Newton iteration counts.
    template <typename Model>
    RunStats run (Model& m, int n, const std::function<double (int)>& input,
                  const std::function<void (Model&, int)>& control = {})
    {
        RunStats s;
        long long total = 0;
        for (int i = 0; i < n; ++i)
        {
            if (control)
                control (m, i);
            const double y = m.process (input (i));
            if (! std::isfinite (y))
                s.finite = false;
            s.peak = std::max (s.peak, std::abs (y));
            total += m.lastIterations();
            s.maxIterations = std::max (s.maxIterations, m.lastIterations());
        }
        s.meanIterations = (double) total / std::max (1, n);
        return s;
    }

    // A naive sawtooth, -amplitude to +amplitude.
    inline double saw (int i, double hz, double amplitude, double rate = kRate)
    {
        const double phase = std::fmod (i * hz / rate, 1.0);
        return amplitude * (2.0 * phase - 1.0);
    }

    // A ±10 saw in bursts with a quieter inverted part: loud enough to drive every limiter.
    inline double loudBursts (int i) { return saw (i, 55.0, 10.0) * (i % 3000 < 1500 ? 1.0 : -0.3); }

    // Moves the cutoff every sample between 20 Hz and 20 kHz, the pot at control rate.
    template <typename Model>
    void sweepCutoff (Model& m, int i)
    {
        m.cutoff = 20.0 * std::pow (1000.0, 0.5 + 0.5 * std::sin (i * 0.013) * std::cos (i * 0.0007));
        if (i % 9 == 0)
            m.updatePot();
    }
} // namespace circuit_test
