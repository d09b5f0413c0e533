// The Wasp and MS-20 models against plain copies of themselves as they were
// before their per-sample solves got an allowance of work and some of their
// arithmetic was rearranged for speed. On the signals the instrument plays, a
// model with its allowance must agree bit for bit with the same model with the
// allowance lifted (the allowance never runs out there), and both must stay
// within the last bits of the plain copy: node voltages within 1e-9 V, the
// output (as the float the vintage filter keeps) within one unit in its last
// place, and the same Newton iteration counts on average (an oscillating
// MS-20 driven by a signal is held to a looser bound, explained below). On a
// loud, bright input that keeps the solve at its limits, the allowance holds
// the work per block to its bound.

#include "CircuitModelHelpers.h"
#include "MS20Filter.h"
#include "ReferenceMS20Filter.h"
#include "ReferenceWaspFilter.h"
#include "ResonanceMap.h"
#include "WaspFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace circuit_test;

namespace
{
    struct Signal
    {
        std::string name;
        std::function<double (int)> input;
    };

    // Twelve sines a minor third apart from G2 up, about full scale together.
    double chord (int i)
    {
        double sum = 0.0;
        for (int k = 0; k < 12; ++k)
        {
            const double hz = 440.0 * std::exp2 ((43 + 3 * k - 69) / 12.0);
            sum += 0.09 * std::sin (2.0 * kPi * hz * i / kRate + k);
        }
        return sum;
    }

    std::vector<Signal> normalSignals()
    {
        return {
            { "a twelve-note chord", chord },
            { "a 110 Hz sawtooth at full scale", [] (int i) { return saw (i, 110.0, 1.0); } },
            { "a quiet 1 kHz sine", [] (int i) { return 1e-3 * std::sin (2.0 * kPi * 1000.0 * i / kRate); } },
            { "a half-scale sine at 2 kHz", [] (int i) { return 0.5 * std::sin (2.0 * kPi * 2000.0 * i / kRate); } },
            { "a burst, then silence", [] (int i) { return i < 4000 ? 3.0 * std::sin (0.01 * i) : 0.0; } },
        };
    }

    // How far the model may be from its plain copy.
    struct Tolerance
    {
        double volts;       // on every node voltage
        double outputFloor; // absolute, on the output, where it is more than one float ulp apart
    };

    // The last bits: 1e-9 V on the nodes; the output within one unit in the
    // last place of its float, or 1e-11 where it is tiny and formed by
    // cancellation (the high-pass and band-pass node differences).
    constexpr Tolerance kLastBits { 1e-9, 1e-11 };

    // Full resonance at the top of the range, where the MS-20 oscillates by
    // itself and an input drives the oscillation: its junction limiter and
    // step clamps switch on thresholds, so a difference in the last bits can
    // put one sample on the other side of a switch, and the loop carries what
    // that changed for a while before it dies away. Measured: up to 4e-7 V on
    // the nodes and 2e-6 on the output (about -115 dB of the oscillation)
    // from nothing but a reordered polynomial in the amplifier's tanh.
    constexpr Tolerance kDrivenOscillation { 1e-6, 1e-5 };

    struct Setting
    {
        double knob;     // resonance knob, through the model's resonance map
        double mode;     // 0 low-pass, 0.5 band-pass, 1 high-pass
        bool sweep;      // cutoff from 50 Hz to 12.8 kHz and back, an octave every 30 ms
        double cutoff;   // Hz, when not swept
        Tolerance tolerance;
    };

    std::vector<Setting> settings()
    {
        std::vector<Setting> out;
        for (double knob : { 0.0, 0.5, 1.0 })
            for (double mode : { 0.0, 0.5, 1.0 })
                for (bool sweep : { false, true })
                    out.push_back ({ knob, mode, sweep, 1000.0, kLastBits });
        // The busiest setting an ordinary signal meets: the MS-20 needs about
        // seven iterations a sample there.
        out.push_back ({ 1.0, 0.0, false, 20000.0, kDrivenOscillation });
        out.push_back ({ 1.0, 1.0, false, 20000.0, kDrivenOscillation });
        return out;
    }

    double cutoffAt (const Setting& s, int i)
    {
        if (! s.sweep)
            return s.cutoff;
        const double octave = std::fmod (i / (0.03 * kRate), 16.0);
        return 50.0 * std::exp2 (octave < 8.0 ? octave : 16.0 - octave);
    }

    std::uint64_t bits (double v) { return std::bit_cast<std::uint64_t> (v); }

    // Units in the last place between two floats of the same sign (0 for equal values).
    std::uint32_t ulpsApart (float a, float b)
    {
        if (a == b)
            return 0;
        if (! std::isfinite (a) || ! std::isfinite (b) || std::signbit (a) != std::signbit (b))
            return std::numeric_limits<std::uint32_t>::max();
        const std::uint32_t x = std::bit_cast<std::uint32_t> (std::abs (a)), y = std::bit_cast<std::uint32_t> (std::abs (b));
        return x > y ? x - y : y - x;
    }

    bool closeOutputs (double a, double b, double floor)
    {
        return ulpsApart ((float) a, (float) b) <= 1 || std::abs ((double) (float) a - (double) (float) b) <= floor;
    }

    struct Comparison
    {
        int firstAllowanceDifference = -1; // allowance on against lifted: first sample whose bits differ
        int firstDeparture = -1;           // against the plain copy: first sample beyond the last bits
        bool cutShort = false;             // the allowance ended a solve
        double meanIterations = 0.0, referenceMeanIterations = 0.0;
    };

    template <typename Model>
    void lift (Model& m);
    template <>
    void lift (dfl::WaspFilter& m) { m.evaluationsPerSample = m.evaluationReserve = HUGE_VAL; }
    template <>
    void lift (dfl::MS20Filter& m) { m.iterationsPerSample = m.iterationReserve = HUGE_VAL; }

    // Runs the model with its allowance, the model with the allowance lifted
    // and the plain copy side by side, as the vintage filter drives them
    // (settings and updatePot() on every ninth sample).
    template <typename Model, typename Reference>
    Comparison compare (const Signal& signal, const Setting& s, const dfl::ResonanceMap& map, int nodes, int samples)
    {
        Model model, lifted;
        lift (lifted);
        Reference ref;
        const double pot = dfl::evalResonanceMap (map, s.knob);
        prepare (model, kRate, cutoffAt (s, 0), pot, s.mode);
        prepare (lifted, kRate, cutoffAt (s, 0), pot, s.mode);
        prepare (ref, kRate, cutoffAt (s, 0), pot, s.mode);

        Comparison c;
        long iterations = 0, refIterations = 0;
        for (int i = 0; i < samples; ++i)
        {
            if (i % 9 == 0)
            {
                model.cutoff = lifted.cutoff = ref.cutoff = cutoffAt (s, i);
                model.updatePot();
                lifted.updatePot();
                ref.updatePot();
            }
            const double x = signal.input (i);
            const double y = model.process (x), yLifted = lifted.process (x), yRef = ref.process (x);
            iterations += model.lastIterations();
            refIterations += ref.lastIterations();
            c.cutShort = c.cutShort || model.lastSolveCutShort();

            bool same = bits (y) == bits (yLifted) && model.lastIterations() == lifted.lastIterations();
            bool close = closeOutputs (y, yRef, s.tolerance.outputFloor);
            for (int n = 0; n < nodes; ++n)
            {
                same = same && bits (model.nodeVoltage (n)) == bits (lifted.nodeVoltage (n));
                close = close && std::abs (model.nodeVoltage (n) - ref.nodeVoltage (n)) <= s.tolerance.volts;
            }
            if (! same && c.firstAllowanceDifference < 0)
                c.firstAllowanceDifference = i;
            if (! close && c.firstDeparture < 0)
                c.firstDeparture = i;
        }
        c.meanIterations = (double) iterations / samples;
        c.referenceMeanIterations = (double) refIterations / samples;
        return c;
    }

    template <typename Model, typename Reference>
    void expectOrdinarySignalsUnchanged (const dfl::ResonanceMap& map, int nodes)
    {
        for (const Signal& signal : normalSignals())
            for (const Setting& s : settings())
            {
                SCOPED_TRACE (testing::Message() << signal.name << ", knob " << s.knob << ", mode " << s.mode
                                                 << (s.sweep ? ", swept" : ", at ") << (s.sweep ? 0.0 : s.cutoff));
                const Comparison c = compare<Model, Reference> (signal, s, map, nodes, 12000);
                EXPECT_FALSE (c.cutShort);
                EXPECT_EQ (c.firstAllowanceDifference, -1);
                EXPECT_EQ (c.firstDeparture, -1);
                EXPECT_NEAR (c.meanIterations, c.referenceMeanIterations, 0.01);
            }
    }

    // White noise of +-10 at the model's rate, the cutoff jumping between 20 Hz
    // and 20 kHz every 1024 samples and smoothed as the vintage filter smooths
    // it, full resonance: the input that keeps the solves busiest.
    struct LoudNoise
    {
        std::mt19937 rng { 3 };
        std::uniform_real_distribution<double> noise { -10.0, 10.0 };
        float logCutoff = std::log (1000.0f);
        const float coeff = 1.0f - std::exp (-1.0f / ((float) kRate * 0.02f));

        double next() { return noise (rng); }
        double cutoff (int i)
        {
            logCutoff += coeff * (std::log ((i / 1024) % 2 == 0 ? 20000.0f : 20.0f) - logCutoff);
            return std::min (20000.0, (double) std::exp (logCutoff));
        }
    };
} // namespace

TEST (CircuitModelReference, theWaspOnOrdinarySignalsIsUntouchedByItsAllowanceAndCloseToItsPlainCopy)
{
    expectOrdinarySignalsUnchanged<dfl::WaspFilter, reference::wasp::WaspFilter> (dfl::RESONANCE_MAP_WASP, dfl::WaspFilter::kNodes);
}

TEST (CircuitModelReference, theMs20OnOrdinarySignalsIsUntouchedByItsAllowanceAndCloseToItsPlainCopy)
{
    expectOrdinarySignalsUnchanged<dfl::MS20Filter, reference::ms20::MS20Filter> (dfl::RESONANCE_MAP_MS20, 6);
}

TEST (CircuitModelReference, aLoudBrightInputIsHeldToTheWaspsEvaluationAllowance)
{
    dfl::WaspFilter model;
    reference::wasp::WaspFilter ref;
    const double pot = dfl::evalResonanceMap (dfl::RESONANCE_MAP_WASP, 1.0);
    prepare (model, kRate, 1000.0, pot, 0.0);
    prepare (ref, kRate, 1000.0, pot, 0.0);
    LoudNoise source;

    constexpr int kBlock = 1024;
    const double bound = model.evaluationReserve + kBlock * model.evaluationsPerSample;
    long refIterations = 0, iterations = 0, largestBlock = 0, cut = 0;
    double peak = 0.0, refPeak = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        long evaluations = 0;
        for (int i = 0; i < kBlock; ++i)
        {
            const int n = block * kBlock + i;
            if (n % 9 == 0)
            {
                model.cutoff = ref.cutoff = source.cutoff (n);
                model.updatePot();
                ref.updatePot();
            }
            const double x = source.next();
            peak = std::max (peak, std::abs (model.process (x)));
            refPeak = std::max (refPeak, std::abs (ref.process (x)));
            evaluations += model.lastEvaluations();
            iterations += model.lastIterations();
            refIterations += ref.lastIterations();
            cut += model.lastSolveCutShort() ? 1 : 0;
        }
        largestBlock = std::max (largestBlock, evaluations);
    }
    EXPECT_LE ((double) largestBlock, bound);
    EXPECT_GT (cut, 0);                         // the allowance did run out
    EXPECT_LT (iterations, refIterations);      // and saved work
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_LT (peak, 1.25 * refPeak);           // the rationed solve keeps the level of the full one
}

TEST (CircuitModelReference, aTighterAllowanceBoundsTheMs20sIterationsAndKeepsItsLoopInBounds)
{
    // No ordinary input runs the MS-20's allowance down (the 20 kHz
    // oscillation needs about seven iterations a sample); a tighter one shows
    // what running it down does: the work per block stays under its bound,
    // and the oscillating loop keeps to the level of the unrationed copy.
    // (Much tighter still, three a sample, the unconverged solves do throw
    // the loop out of its orbit: that is why the allowance sits well above
    // what converged solves need.)
    struct Case { double perSample, reserve, mode; };
    for (const Case c : { Case { 5.0, 256.0, 0.0 }, Case { 5.0, 1024.0, 1.0 }, Case { 6.0, 256.0, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.perSample << " a sample, mode " << c.mode);
        dfl::MS20Filter model;
        reference::ms20::MS20Filter ref;
        model.iterationsPerSample = c.perSample;
        model.iterationReserve = c.reserve;
        prepare (model, kRate, 20000.0, 1.0, c.mode);
        prepare (ref, kRate, 20000.0, 1.0, c.mode);
        LoudNoise source;
        constexpr int kBlock = 1024;
        long largestBlock = 0, cut = 0;
        double peak = 0.0, refPeak = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            long iterations = 0;
            for (int i = 0; i < kBlock; ++i)
            {
                const double x = i % 2 == 0 ? 0.0 : 0.1 * source.next();
                peak = std::max (peak, std::abs (model.process (x)));
                refPeak = std::max (refPeak, std::abs (ref.process (x)));
                iterations += model.lastIterations();
                cut += model.lastSolveCutShort() ? 1 : 0;
            }
            largestBlock = std::max (largestBlock, iterations);
        }
        EXPECT_LE ((double) largestBlock, c.reserve + kBlock * c.perSample);
        EXPECT_GT (cut, 0);
        EXPECT_TRUE (std::isfinite (peak));
        EXPECT_LT (peak, 1.25 * refPeak);
    }
}
