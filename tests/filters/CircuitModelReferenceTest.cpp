// The Wasp and MS-20 models against plain copies of themselves as they were
// before their per-sample solves got an allowance of work: on the signals the
// instrument plays they must agree bit for bit, sample by sample, with the
// same Newton iteration counts; on a loud, bright input that keeps the solve at
// its limits, the allowance holds the work per block to its bound.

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

    struct Setting
    {
        double knob;     // resonance knob, through the model's resonance map
        double mode;     // 0 low-pass, 0.5 band-pass, 1 high-pass
        bool sweep;      // cutoff from 50 Hz to 12.8 kHz and back, an octave every 30 ms
    };

    std::vector<Setting> settings()
    {
        std::vector<Setting> out;
        for (double knob : { 0.0, 0.5, 1.0 })
            for (double mode : { 0.0, 0.5, 1.0 })
                for (bool sweep : { false, true })
                    out.push_back ({ knob, mode, sweep });
        return out;
    }

    double cutoffAt (const Setting& s, int i)
    {
        if (! s.sweep)
            return 1000.0;
        const double octave = std::fmod (i / (0.03 * kRate), 16.0);
        return 50.0 * std::exp2 (octave < 8.0 ? octave : 16.0 - octave);
    }

    std::uint64_t bits (double v) { return std::bit_cast<std::uint64_t> (v); }

    // Runs a model and its reference copy side by side as the vintage filter
    // drives them (settings and updatePot() on every ninth sample) and returns
    // the first sample where their output, a node voltage or the iteration
    // count differ, or where the allowance cut a solve short; -1 if none.
    template <typename Model, typename Reference>
    int firstDifference (const Signal& signal, const Setting& s, const dfl::ResonanceMap& map, int nodes, int samples)
    {
        Model model;
        Reference ref;
        const double pot = dfl::evalResonanceMap (map, s.knob);
        prepare (model, kRate, cutoffAt (s, 0), pot, s.mode);
        prepare (ref, kRate, cutoffAt (s, 0), pot, s.mode);
        for (int i = 0; i < samples; ++i)
        {
            if (i % 9 == 0)
            {
                model.cutoff = ref.cutoff = cutoffAt (s, i);
                model.updatePot();
                ref.updatePot();
            }
            const double x = signal.input (i);
            if (bits (model.process (x)) != bits (ref.process (x)))
                return i;
            if (model.lastIterations() != ref.lastIterations() || model.lastSolveCutShort())
                return i;
            for (int n = 0; n < nodes; ++n)
                if (bits (model.nodeVoltage (n)) != bits (ref.nodeVoltage (n)))
                    return i;
        }
        return -1;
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

TEST (CircuitModelReference, the_wasp_is_bit_identical_to_its_plain_copy_on_ordinary_signals)
{
    for (const Signal& signal : normalSignals())
        for (const Setting& s : settings())
            EXPECT_EQ ((firstDifference<dfl::WaspFilter, reference::wasp::WaspFilter> (
                           signal, s, dfl::RESONANCE_MAP_WASP, dfl::WaspFilter::kNodes, 12000)),
                       -1)
                << signal.name << ", knob " << s.knob << ", mode " << s.mode << (s.sweep ? ", swept" : "");
}

TEST (CircuitModelReference, the_ms20_is_bit_identical_to_its_plain_copy_on_ordinary_signals)
{
    for (const Signal& signal : normalSignals())
        for (const Setting& s : settings())
            EXPECT_EQ ((firstDifference<dfl::MS20Filter, reference::ms20::MS20Filter> (
                           signal, s, dfl::RESONANCE_MAP_MS20, 6, 12000)),
                       -1)
                << signal.name << ", knob " << s.knob << ", mode " << s.mode << (s.sweep ? ", swept" : "");
}

TEST (CircuitModelReference, the_ms20_oscillating_at_20_khz_is_bit_identical_to_its_plain_copy)
{
    // Full resonance at the top of the range: the busiest setting an ordinary
    // signal meets, about seven iterations a sample.
    const Setting top { 1.0, 0.0, false };
    for (const Signal& signal : normalSignals())
    {
        dfl::MS20Filter model;
        reference::ms20::MS20Filter ref;
        const double pot = dfl::evalResonanceMap (dfl::RESONANCE_MAP_MS20, top.knob);
        prepare (model, kRate, 20000.0, pot, top.mode);
        prepare (ref, kRate, 20000.0, pot, top.mode);
        long iterations = 0;
        bool same = true;
        for (int i = 0; i < 20000 && same; ++i)
        {
            const double x = signal.input (i);
            same = bits (model.process (x)) == bits (ref.process (x)) && ! model.lastSolveCutShort();
            iterations += ref.lastIterations();
        }
        EXPECT_TRUE (same) << signal.name;
        EXPECT_GT (iterations, 4 * 20000) << signal.name;
    }
}

TEST (CircuitModelReference, a_loud_bright_input_is_held_to_the_wasps_evaluation_allowance)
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

TEST (CircuitModelReference, a_tighter_allowance_bounds_the_ms20s_iterations_and_keeps_its_loop_in_bounds)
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
