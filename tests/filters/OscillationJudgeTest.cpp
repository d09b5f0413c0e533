#include "OscillationJudge.h"
#include "ReferenceMS20Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr double kRate = 176400.0;
    constexpr double kPi = 3.141592653589793;

    // One second of a periodic tone (seven harmonics falling off, each with
    // its own phase) over a faint noise floor.
    struct Tone
    {
        double hz = 1234.5;
        double gain = 1.0;                 // of the whole tone
        double thirdHarmonicDb = 0.0;      // extra level of the third harmonic
        double noise = 1e-6;               // RMS of the floor
        unsigned seed = 1;                 // phases and noise

        std::vector<double> render() const
        {
            std::mt19937 rng (seed);
            std::uniform_real_distribution<double> phase (0.0, 2.0 * kPi);
            std::normal_distribution<double> floor (0.0, noise);
            double phases[7];
            for (double& p : phases)
                p = phase (rng);
            std::vector<double> x ((size_t) kRate);
            for (size_t i = 0; i < x.size(); ++i)
            {
                double s = 0.0;
                for (int k = 1; k <= 7; ++k)
                {
                    const double level = std::pow (0.4, k - 1) * (k == 3 ? std::pow (10.0, thirdHarmonicDb / 20.0) : 1.0);
                    s += level * std::sin (2.0 * kPi * hz * k * (double) i / kRate + phases[k - 1]);
                }
                x[i] = gain * 0.3 * s + floor (rng);
            }
            return x;
        }
    };

    // The MS-20 at full resonance, oscillating by itself at its 2 kHz cutoff:
    // half a second to settle after a kick, then one second. A click at a
    // given sample moves the oscillation's phase for good.
    std::vector<double> ms20Oscillation (double cutoff, int clickAt)
    {
        reference::ms20::MS20Filter m;
        m.setSampleRate (kRate);
        m.cutoff = cutoff;
        m.resonancePot = 1.0;
        m.updatePot();
        m.reset();
        std::vector<double> out;
        for (int i = 0; i < (int) (1.5 * kRate); ++i)
        {
            double x = i < 100 ? 0.1 : 0.0;
            if (i == clickAt)
                x = 0.05;
            const double y = m.process (x);
            if (i >= (int) (0.5 * kRate))
                out.push_back (y);
        }
        return out;
    }
} // namespace

TEST (OscillationJudge, acceptsAnotherPhaseAndRejectsEachKindOfFault)
{
    const std::vector<double> reference = Tone {}.render();

    struct Case
    {
        std::string name;
        Tone tone;
        bool same;
    };
    const std::vector<Case> cases = {
        { "the same tone with other phases and another floor", Tone { .seed = 2 }, true },
        { "a tone 0.3 cent higher", Tone { .hz = 1234.5 * std::exp2 (0.3 / 1200.0), .seed = 2 }, true },
        { "a tone 1 cent higher", Tone { .hz = 1234.5 * std::exp2 (1.0 / 1200.0), .seed = 2 }, false },
        { "a tone 0.1 dB quieter", Tone { .gain = std::pow (10.0, -0.1 / 20.0), .seed = 2 }, false },
        { "a third harmonic 1 dB louder", Tone { .thirdHarmonicDb = 1.0, .seed = 2 }, false },
        { "a floor 10 dB higher", Tone { .noise = std::sqrt (10.0) * 1e-6, .seed = 2 }, false },
    };
    for (const Case& c : cases)
    {
        const OscillationJudge::Verdict v = OscillationJudge::compare (c.tone.render(), reference, kRate);
        EXPECT_EQ (v.same, c.same) << c.name << ": " << v.why;
    }
}

TEST (OscillationJudge, aRealOscillationInAnotherPhasePassesAndOneDetunedByACentFails)
{
    const std::vector<double> reference = ms20Oscillation (2000.0, -1);
    EXPECT_NEAR (OscillationJudge::strongestPartialHz (reference, kRate), 2000.0, 200.0);

    // Another phase: far apart sample by sample, the same to the ear.
    const std::vector<double> nudged = ms20Oscillation (2000.0, 20000);
    double apart = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
        apart = std::max (apart, std::abs (nudged[i] - reference[i]));
    EXPECT_GT (apart, 1e-3);
    const OscillationJudge::Verdict same = OscillationJudge::compare (nudged, reference, kRate);
    EXPECT_TRUE (same.same) << same.why;

    const OscillationJudge::Verdict detuned = OscillationJudge::compare (ms20Oscillation (2000.0 * std::exp2 (1.0 / 1200.0), -1), reference, kRate);
    EXPECT_FALSE (detuned.same) << detuned.why;
}
