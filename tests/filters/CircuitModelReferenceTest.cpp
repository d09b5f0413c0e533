// The Wasp and MS-20 models against plain copies of themselves as they were
// first written (before their solves got an allowance of work, a predicted
// starting point and arithmetic of their own), with each build of the
// per-sample code. Where the model settles, every sample of the output is
// within 1e-6 of full scale of the copy's, every node voltage within 1e-6 V,
// and the model needs no more Newton iterations on average. Where the copy
// oscillates by itself, a change in the last bits moves the oscillation's
// phase, and what is heard is compared instead (OscillationJudge); where even
// the copy's own sound depends on its last bits, the model may be as far from
// it as the copy nudged by 1e-12 is, and no further. On the
// signals the instrument plays the allowance never runs out: the model
// agrees bit for bit with itself with the allowance lifted. On a loud,
// bright input that keeps the solve busy, a tight allowance holds the work
// per block to its bound and the output to the level of the copy's.

#include "CircuitModelHelpers.h"
#include "KernelPaths.h"
#include "MS20Filter.h"
#include "OscillationJudge.h"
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

    struct Setting
    {
        double knob;     // resonance knob, through the model's resonance map
        double mode;     // 0 low-pass, 0.5 band-pass, 1 high-pass
        bool sweep;      // cutoff from 50 Hz to 12.8 kHz and back, an octave every 30 ms
        double cutoff;   // Hz, when not swept
    };

    std::vector<Setting> settings()
    {
        std::vector<Setting> out;
        for (double knob : { 0.0, 0.5, 1.0 })
            for (double mode : { 0.0, 0.5, 1.0 })
                for (bool sweep : { false, true })
                    out.push_back ({ knob, mode, sweep, 1000.0 });
        // The busiest setting an ordinary signal meets.
        out.push_back ({ 1.0, 0.0, false, 20000.0 });
        out.push_back ({ 1.0, 1.0, false, 20000.0 });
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

    template <typename Model>
    void lift (Model& m);
    template <>
    void lift (dfl::WaspFilter& m) { m.evaluationsPerSample = m.evaluationReserve = HUGE_VAL; }
    template <>
    void lift (dfl::MS20Filter& m) { m.iterationsPerSample = m.iterationReserve = HUGE_VAL; }

    // A model as the vintage filter drives it: settings and updatePot() on
    // every ninth sample.
    template <typename Model>
    struct Driven
    {
        Model model;
        Driven (const Setting& s, const dfl::ResonanceMap& map)
        {
            prepare (model, kRate, cutoffAt (s, 0), dfl::evalResonanceMap (map, s.knob), s.mode);
        }
        double step (const Setting& s, int i, double x)
        {
            if (i % 9 == 0)
            {
                model.cutoff = cutoffAt (s, i);
                model.updatePot();
            }
            return model.process (x);
        }
    };

    // Whether the plain copy oscillates by itself at a setting: after a kick,
    // half a second of silence leaves it ringing above -60 dB.
    template <typename Reference>
    bool selfOscillates (const Setting& s, const dfl::ResonanceMap& map)
    {
        Driven<Reference> ref (s, map);
        double sum = 0.0;
        const int n = (int) (0.5 * kRate), tail = (int) (0.1 * kRate);
        for (int i = 0; i < n; ++i)
        {
            const double y = ref.step (s, i, i < 100 ? 0.5 : 0.0);
            if (i >= n - tail)
                sum += y * y;
        }
        return std::sqrt (sum / tail) > 1e-3;
    }

    struct Record
    {
        std::vector<double> output;
        long iterations = 0;
    };

    template <typename Model>
    Record record (const Signal& signal, const Setting& s, const dfl::ResonanceMap& map, int samples, int from)
    {
        Driven<Model> m (s, map);
        Record r;
        for (int i = 0; i < samples; ++i)
        {
            const double y = m.step (s, i, signal.input (i));
            r.iterations += m.model.lastIterations();
            if (i >= from)
                r.output.push_back (y);
        }
        return r;
    }

    // The frame-by-frame level of a recording, 5 ms frames, in dB.
    std::vector<double> frameLevels (const std::vector<double>& x)
    {
        const size_t frame = (size_t) (0.005 * kRate);
        std::vector<double> out;
        for (size_t start = 0; start + frame <= x.size(); start += frame)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + frame; ++i)
                sum += x[i] * x[i];
            out.push_back (10.0 * std::log10 (sum / (double) frame + 1e-30));
        }
        return out;
    }

    // Where the copy's own sound depends on its last bits, a last-bit change in
    // the model may lead it elsewhere too. A copy nudged by 1e-12 at one sample
    // shows where such a change can lead: while the oscillation is still
    // starting, a nudge can even settle it on another of its orbits (at 20 kHz
    // with a 2 kHz sine, a nudge at sample 50 moves it by 168 cents). So the
    // model must sound as one of the nudged copies sounds; failing that, it
    // must be no further from the copy than the nudged copies are, figure by
    // figure (a chaotic case, where no two copies sound alike).
    template <typename Reference>
    void expectAmongTheNudgedCopies (const OscillationJudge::Verdict& v, const Signal& signal, const Setting& s,
                                     const dfl::ResonanceMap& map, int samples, int settle, const Record& ref,
                                     const Record& model)
    {
        std::vector<int> nudges { 5000, 10000, 20000, 40000 };
        for (int at = 10; at <= 1000; at += 10)
            nudges.push_back (at);

        double cents = OscillationJudge::kCents, rmsDb = OscillationJudge::kRmsDb;
        double harmonicDb = OscillationJudge::kHarmonicDb, floorDb = OscillationJudge::kFloorDb;
        bool chaotic = false;
        for (int nudgeAt : nudges)
        {
            const Signal nudged { signal.name, [&signal, nudgeAt] (int i) { return signal.input (i) + (i == nudgeAt ? 1e-12 : 0.0); } };
            const Record twin = record<Reference> (nudged, s, map, samples, settle);
            const OscillationJudge::Verdict apart = OscillationJudge::compare (twin.output, ref.output, kRate);
            if (! apart.same && OscillationJudge::compare (model.output, twin.output, kRate).same)
                return;
            chaotic = chaotic || ! apart.same;
            cents = std::max (cents, std::abs (apart.cents));
            rmsDb = std::max (rmsDb, std::abs (apart.rmsDb));
            harmonicDb = std::max (harmonicDb, std::abs (apart.worstHarmonicDb));
            floorDb = std::max (floorDb, apart.floorDb);
        }
        ASSERT_TRUE (chaotic) << v.why;
        EXPECT_LE (std::abs (v.cents), cents) << v.why;
        EXPECT_LE (std::abs (v.rmsDb), rmsDb) << v.why;
        EXPECT_LE (std::abs (v.worstHarmonicDb), harmonicDb) << v.why;
        EXPECT_LE (v.floorDb, floorDb) << v.why;
    }

    template <typename Model, typename Reference>
    void expectOrdinarySignalsToMatch (const dfl::ResonanceMap& map, int nodes)
    {
        for (const Setting& s : settings())
        {
            const bool oscillates = selfOscillates<Reference> (s, map);
            for (const Signal& signal : normalSignals())
            {
                SCOPED_TRACE (testing::Message() << signal.name << ", knob " << s.knob << ", mode " << s.mode
                                                 << (s.sweep ? ", swept" : ", at ") << (s.sweep ? 0.0 : s.cutoff)
                                                 << (oscillates ? ", oscillating" : ""));
                if (oscillates)
                {
                    // Half a second to settle, then one second heard.
                    const int settle = (int) (0.5 * kRate), samples = (int) (1.5 * kRate);
                    const Record ref = record<Reference> (signal, s, map, samples, settle);
                    forEachKernelPath ([&] (const std::string& path) {
                        SCOPED_TRACE (path);
                        const Record model = record<Model> (signal, s, map, samples, settle);
                        if (! s.sweep)
                        {
                            const OscillationJudge::Verdict v = OscillationJudge::compare (model.output, ref.output, kRate);
                            if (! v.same)
                                expectAmongTheNudgedCopies<Reference> (v, signal, s, map, samples, settle, ref, model);
                        }
                        else
                        {
                            // A swept oscillation has no one frequency: its level is
                            // compared, over the second and frame by frame.
                            double sum = 0.0, refSum = 0.0;
                            for (size_t i = 0; i < ref.output.size(); ++i)
                            {
                                sum += model.output[i] * model.output[i];
                                refSum += ref.output[i] * ref.output[i];
                            }
                            EXPECT_NEAR (10.0 * std::log10 (sum / refSum), 0.0, OscillationJudge::kRmsDb);
                            const std::vector<double> a = frameLevels (model.output), b = frameLevels (ref.output);
                            for (size_t f = 0; f < a.size(); ++f)
                                ASSERT_NEAR (a[f], b[f], OscillationJudge::kHarmonicDb) << "frame " << f;
                        }
                        EXPECT_LE (model.iterations, ref.iterations);
                    });
                    continue;
                }

                forEachKernelPath ([&] (const std::string& path) {
                    SCOPED_TRACE (path);
                    Driven<Model> model (s, map), lifted (s, map);
                    lift (lifted.model);
                    Driven<Reference> ref (s, map);
                    long iterations = 0, refIterations = 0;
                    int firstAllowanceDifference = -1, firstDeparture = -1;
                    double worstOutput = 0.0, worstNode = 0.0;
                    bool cutShort = false;
                    for (int i = 0; i < 12000; ++i)
                    {
                        const double x = signal.input (i);
                        const double y = model.step (s, i, x), yLifted = lifted.step (s, i, x), yRef = ref.step (s, i, x);
                        iterations += model.model.lastIterations();
                        refIterations += ref.model.lastIterations();
                        cutShort = cutShort || model.model.lastSolveCutShort();

                        bool same = bits (y) == bits (yLifted) && model.model.lastIterations() == lifted.model.lastIterations();
                        double node = 0.0;
                        for (int n = 0; n < nodes; ++n)
                        {
                            same = same && bits (model.model.nodeVoltage (n)) == bits (lifted.model.nodeVoltage (n));
                            node = std::max (node, std::abs (model.model.nodeVoltage (n) - ref.model.nodeVoltage (n)));
                        }
                        worstOutput = std::max (worstOutput, std::abs (y - yRef));
                        worstNode = std::max (worstNode, node);
                        if (! same && firstAllowanceDifference < 0)
                            firstAllowanceDifference = i;
                        if (! (std::abs (y - yRef) <= 1e-6 && node <= 1e-6) && firstDeparture < 0)
                            firstDeparture = i;
                    }
                    EXPECT_FALSE (cutShort);
                    EXPECT_EQ (firstAllowanceDifference, -1);
                    EXPECT_EQ (firstDeparture, -1) << "output within " << worstOutput << ", nodes within " << worstNode << " V";
                    EXPECT_LE (iterations, refIterations);
                });
            }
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

TEST (CircuitModelReference, theWaspOnOrdinarySignalsSoundsAsItsPlainCopyWithEitherBuild)
{
    expectOrdinarySignalsToMatch<dfl::WaspFilter, reference::wasp::WaspFilter> (dfl::RESONANCE_MAP_WASP, dfl::WaspFilter::kNodes);
}

TEST (CircuitModelReference, theMs20OnOrdinarySignalsSoundsAsItsPlainCopyWithEitherBuild)
{
    expectOrdinarySignalsToMatch<dfl::MS20Filter, reference::ms20::MS20Filter> (dfl::RESONANCE_MAP_MS20, 6);
}

TEST (CircuitModelReference, aLoudBrightInputIsHeldToTheWaspsEvaluationAllowance)
{
    // This input needs about five evaluations a sample (the copy eight
    // iterations), below the model's default allowance of eight: a tighter
    // one shows what running it down does.
    forEachKernelPath ([] (const std::string& path) {
        SCOPED_TRACE (path);
        dfl::WaspFilter model;
        reference::wasp::WaspFilter ref;
        model.evaluationsPerSample = 4.5;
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
    });
}

TEST (CircuitModelReference, aTighterAllowanceBoundsTheMs20sIterationsAndKeepsItsLoopInBounds)
{
    // No ordinary input runs the MS-20's allowance down (the 20 kHz
    // oscillation driven by noise needs about five and a half iterations a
    // sample); a tighter one shows what running it down does: the work per
    // block stays under its bound, and the oscillating loop keeps to the
    // level of the unrationed copy. (Much tighter still, three a sample, the
    // unconverged solves do throw the loop out of its orbit: that is why the
    // allowance sits well above what converged solves need.)
    struct Case { double perSample, reserve, mode; };
    for (const Case c : { Case { 5.0, 256.0, 0.0 }, Case { 5.0, 1024.0, 1.0 }, Case { 4.0, 256.0, 1.0 } })
    {
        forEachKernelPath ([c] (const std::string& path) {
            SCOPED_TRACE (testing::Message() << path << ", " << c.perSample << " a sample, mode " << c.mode);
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
        });
    }
}
