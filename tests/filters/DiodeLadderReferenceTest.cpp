// The TB-303 diode ladder against a plain copy of itself as it was before its
// per-sample step was rearranged (the ladder's two Newton steps solved from
// both ends of the tridiagonal part, the input current folded into one
// division) and built for two instruction sets: with either build every
// sample within 1e-6 of full scale of the copy's, as the vintage filter
// drives it. The ladder's feedback stays below self-oscillation by design;
// the test checks that the copy settles at every setting it uses.

#include "DiodeLadderFilter.h"
#include "KernelPaths.h"
#include "ReferenceDiodeLadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double kRate = 176400.0;
    constexpr double kPi = 3.141592653589793;

    struct Setting
    {
        double cutoff;   // Hz; 0: swept from 200 Hz to 12.8 kHz and back, an octave every 30 ms
        double resonance;
        double mode;
    };

    double cutoffAt (const Setting& s, int i)
    {
        if (s.cutoff > 0.0)
            return s.cutoff;
        const double octave = std::fmod (i / (0.03 * kRate), 12.0);
        return 200.0 * std::exp2 (octave < 6.0 ? octave : 12.0 - octave);
    }

    // A model as the vintage filter drives it: settings on every ninth sample.
    template <typename Model>
    struct Driven
    {
        Model model;
        explicit Driven (const Setting& s)
        {
            model.setSampleRate (kRate);
            model.mode = s.mode;
            model.resonance = s.resonance;
            model.cutoff = cutoffAt (s, 0);
            model.calculateCoefficients();
            model.reset();
        }
        double step (const Setting& s, int i, double x)
        {
            if (i % 9 == 0)
            {
                model.cutoff = cutoffAt (s, i);
                model.calculateCoefficients();
            }
            return model.getSample (x);
        }
    };

    struct Signal
    {
        std::string name;
        std::function<double (int)> input;
    };

    std::vector<Signal> signals()
    {
        auto noise = std::make_shared<std::vector<double>> (65536);
        std::mt19937 rng (5);
        std::uniform_real_distribution<double> u (-1.0, 1.0);
        for (double& v : *noise)
            v = u (rng);
        return {
            { "a 110 Hz sawtooth at full scale", [] (int i) { return 2.0 * std::fmod (i * 110.0 / kRate, 1.0) - 1.0; } },
            { "a quiet 1 kHz sine", [] (int i) { return 1e-3 * std::sin (2.0 * kPi * 1000.0 * i / kRate); } },
            { "loud noise", [noise] (int i) { return 5.0 * (*noise)[(size_t) i % noise->size()]; } },
            { "a burst, then silence", [] (int i) { return i < 4000 ? 3.0 * std::sin (0.01 * i) : 0.0; } },
        };
    }
} // namespace

TEST (DiodeLadderReference, theLadderStaysWithinAMillionthOfItsPlainCopyWithEitherBuild)
{
    for (double cutoff : { 300.0, 2000.0, 0.0 })
        for (double resonance : { 0.0, 0.5, 1.0 })
            for (double mode : { 0.0, 1.0 })
            {
                const Setting s { cutoff, resonance, mode };
                // The copy's ringing after a kick dies away at this setting (it
                // falls by 20 dB or more over half a second, or below 1e-6): no
                // self-oscillation to judge by ear.
                {
                    Driven<reference::diode::DiodeLadderFilter> ref (s);
                    double early = 0.0, late = 0.0;
                    for (int i = 0; i < (int) kRate; ++i)
                    {
                        const double y = std::abs (ref.step (s, i, i < 100 ? 0.5 : 0.0));
                        if (i >= (int) (0.3 * kRate) && i < (int) (0.5 * kRate))
                            early = std::max (early, y);
                        if (i >= (int) (0.8 * kRate))
                            late = std::max (late, y);
                    }
                    ASSERT_TRUE (late < 0.1 * early || late < 1e-6) << "cutoff " << cutoff << ", resonance " << resonance << ": " << early
                                                                   << " then " << late;
                }
                for (const Signal& signal : signals())
                    forEachKernelPath ([&] (const std::string& path) {
                        Driven<dfl::DiodeLadderFilter> model (s);
                        Driven<reference::diode::DiodeLadderFilter> ref (s);
                        double worst = 0.0;
                        int first = -1;
                        for (int i = 0; i < 20000; ++i)
                        {
                            const double x = signal.input (i);
                            const double d = std::abs (model.step (s, i, x) - ref.step (s, i, x));
                            worst = std::max (worst, d);
                            if (! (d <= 1e-6) && first < 0)
                                first = i;
                        }
                        EXPECT_EQ (first, -1) << path << ", " << signal.name << ", cutoff " << cutoff << ", resonance " << resonance
                                              << ", mode " << mode << ": largest difference " << worst;
                    });
            }
}
