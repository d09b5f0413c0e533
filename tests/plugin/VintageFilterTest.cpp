#include "ProcessorHarness.h"
#include "VintageFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <type_traits>
#include <vector>

// Read access to the filter's models and block state.
struct VintageFilterProbe
{
    static const auto& moog (const VintageFilter& f) { return f.models.moog(); }
    static const auto& diode (const VintageFilter& f) { return f.models.diode(); }
    static const auto& sh101 (const VintageFilter& f) { return f.models.sh101(); }
    static const auto& wasp (const VintageFilter& f) { return f.models.wasp(); }
    static const auto& ms20 (const VintageFilter& f) { return f.models.ms20(); }
    static float gain (const VintageFilter& f) { return f.gain; }
    static bool highPass (const VintageFilter& f) { return f.activeHighPass; }
    static float cutoff (const VintageFilter& f) { return std::exp (f.logCutoff); }
    static bool resting (const VintageFilter& f) { return f.resting; }
    static void allowRest (VintageFilter& f, bool allowed) { f.restAllowed = allowed; }
};

namespace
{
    using Probe = VintageFilterProbe;

    std::vector<float> noise (int n, float amplitude, unsigned seed = 1)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> d (-amplitude, amplitude);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = d (rng);
        return x;
    }

    // Runs the whole signal through the filter in blocks of the given size.
    std::vector<float> run (VintageFilter& f, std::vector<float> x, const VintageFilter::Settings& s, int block)
    {
        for (int start = 0; start < (int) x.size(); start += block)
            f.process (x.data() + start, std::min (block, (int) x.size() - start), s);
        return x;
    }

    // Seeds the smoothed cutoff and resonance with the settings' values: a block
    // of no samples stores the targets and a prepare takes them over.
    void prepareSettled (VintageFilter& f, double rate, int block, const VintageFilter::Settings& s)
    {
        f.process (nullptr, 0, s);
        f.prepare (rate, block);
    }

    // One sample through a model copy; the SH-101 record runs with fixed settings.
    double stepModel (TessalyMoog& m, double x) { float v = (float) x; m.Process (&v, 1); return (double) v; }
    double stepModel (dfl::DiodeLadderFilter& m, double x) { return m.getSample (x); }
    double stepModel (Sh101State& s, double x) { return (double) sh101Step (s, (float) x, 1000.0f, 0.5f, 176400.0f, false); }
    double stepModel (dfl::WaspFilter& m, double x) { return m.process (x); }
    double stepModel (dfl::MS20Filter& m, double x) { return m.process (x); }

    void clearModel (TessalyMoog& m) { m.reset(); }
    void clearModel (dfl::DiodeLadderFilter& m) { m.reset(); }
    void clearModel (Sh101State& s) { s.clear(); }
    void clearModel (dfl::WaspFilter& m) { m.reset(); }
    void clearModel (dfl::MS20Filter& m) { m.reset(); }

    // Two models (copies, so the originals stay as they are) with the same
    // settings are in the same state when they answer a probe signal alike.
    template <typename Model>
    bool sameState (Model p, Model q)
    {
        for (float v : noise (64, 0.5f, 7))
            if (stepModel (p, (double) v) != stepModel (q, (double) v))
                return false;
        return true;
    }

    // The cutoff a model holds (Hz); the SH-101 takes its cutoff per sample and holds none.
    double cutoffOf (const TessalyMoog& m) { return (double) m.cutoff; }
    double cutoffOf (const dfl::DiodeLadderFilter& m) { return m.cutoff; }
    double cutoffOf (const Sh101State&) { return std::nan (""); }
    double cutoffOf (const dfl::WaspFilter& m) { return m.cutoff; }
    double cutoffOf (const dfl::MS20Filter& m) { return m.cutoff; }

    template <typename Model>
    bool isCleared (const Model& m)
    {
        Model cleared = m;
        clearModel (cleared);
        return sameState (m, cleared);
    }

    // Whether a model is where a cleared one is after that many samples of silence.
    template <typename Model>
    bool isClearedAndSilentFor (const Model& m, int samples)
    {
        Model cleared = m;
        clearModel (cleared);
        for (int i = 0; i < samples; ++i)
            stepModel (cleared, 0.0);
        return sameState (m, cleared);
    }

    // Calls fn with the filter's model of a type (1 to 5).
    template <typename Fn>
    auto withModel (VintageFilter& f, int type, Fn&& fn)
    {
        switch (type)
        {
            case FilterModelBank::moogLadder: return fn (Probe::moog (f));
            case FilterModelBank::tb303: return fn (Probe::diode (f));
            case FilterModelBank::sh101Filter: return fn (Probe::sh101 (f));
            case FilterModelBank::waspFilter: return fn (Probe::wasp (f));
            default: return fn (Probe::ms20 (f));
        }
    }

    bool allFinite (const std::vector<float>& x)
    {
        for (float v : x)
            if (! std::isfinite (v))
                return false;
        return true;
    }

    float peak (const std::vector<float>& x, size_t from = 0)
    {
        float m = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            m = std::max (m, std::abs (x[i]));
        return m;
    }
} // namespace

TEST (VintageFilter, offDelaysByExactlyTheOversamplerLatencyWithoutDcBlocking)
{
    struct Case { double rate; int factor; };
    for (const Case c : { Case { 44100.0, 4 }, Case { 96000.0, 2 }, Case { 192000.0, 1 } })
    {
        VintageFilter f;
        f.prepare (c.rate, 128);
        const int L = f.latencySamples();
        if (c.factor > 1)
            EXPECT_GT (L, 0) << c.rate;
        else
            EXPECT_EQ (L, 0) << c.rate;

        // A DC offset that a DC blocker would take away.
        auto in = noise (3000, 0.5f);
        for (auto& v : in)
            v += 0.4f;
        const auto out = run (f, in, { FilterModelBank::off, false, 2000.0f, 0.0f }, 100);
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ (out[i], i < (size_t) L ? 0.0f : in[i - (size_t) L]) << c.rate << " at " << i;
    }
}

TEST (VintageFilter, hostRatesRunTheModelsAtTheOversampledRate)
{
    struct Case { double host, model; };
    for (const Case c : { Case { 44100.0, 176400.0 }, Case { 96000.0, 192000.0 }, Case { 192000.0, 192000.0 } })
    {
        VintageFilter f;
        f.prepare (c.host, 64);
        EXPECT_EQ (f.modelRate(), c.model) << c.host;
        EXPECT_EQ (Probe::moog (f).sampleRate, (float) c.model) << c.host;
        EXPECT_EQ (Probe::diode (f).sampleRate, c.model) << c.host;
        EXPECT_EQ (Probe::wasp (f).getSampleRate(), c.model) << c.host;
        EXPECT_EQ (Probe::ms20 (f).getSampleRate(), c.model) << c.host;

        // A 1 kHz sine through the Moog low-pass far above its cutoff comes out
        // at the host rate, not the model rate: it keeps its frequency.
        auto x = std::vector<float> ((size_t) c.host / 5);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = 0.1f * (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / c.host);
        const auto y = run (f, x, { FilterModelBank::moogLadder, false, 10000.0f, 0.0f }, 64);
        EXPECT_NEAR (measureFrequency (y, y.size() / 4, c.host), 1000.0, 1.0) << c.host;
    }
}

TEST (VintageFilter, cutoffOutsideTheRangeIsHeldTo20HzTo20kHzAndTheTb303To200HzAndUp)
{
    // The model of the active type takes the held cutoff: the smoothed one, or the TB-303's floor.
    struct Case { int type; double below, above; };
    const Case cases[] = {
        { FilterModelBank::moogLadder, 20.0, 20000.0 },
        { FilterModelBank::tb303, 200.0, 20000.0 },
        { FilterModelBank::waspFilter, 20.0, 20000.0 },
        { FilterModelBank::ms20Filter, 20.0, 20000.0 },
    };
    const auto modelCutoff = [] (VintageFilter& f, int type) {
        return withModel (f, type, [] (const auto& m) { return cutoffOf (m); });
    };
    for (const Case& c : cases)
    {
        VintageFilter f;
        const VintageFilter::Settings low { c.type, false, 5.0f, 0.3f };
        prepareSettled (f, 44100.0, 64, low);
        auto x = noise (64, 0.1f);
        f.process (x.data(), 64, low);
        EXPECT_NEAR (Probe::cutoff (f), 20.0f, 1e-4f) << c.type;
        EXPECT_NEAR (modelCutoff (f, c.type), c.below, 1e-4) << c.type;

        const VintageFilter::Settings high { c.type, false, 90000.0f, 0.3f };
        prepareSettled (f, 44100.0, 64, high);
        f.process (x.data(), 64, high);
        EXPECT_NEAR (Probe::cutoff (f), 20000.0f, 0.01f) << c.type;
        EXPECT_NEAR (modelCutoff (f, c.type), c.above, 0.01) << c.type;
    }
}

TEST (VintageFilter, makeupGainCancelsTheTabulatedLoss)
{
    struct Case { int type; bool highPass; float resonance; float gain; };
    const Case cases[] = {
        { FilterModelBank::tb303, false, 1.0f, 17.179f },      // 24.7 dB
        { FilterModelBank::moogLadder, true, 1.0f, 0.2138f },  // -13.4 dB
        { FilterModelBank::sh101Filter, false, 0.25f, 1.3335f }, // 2.5 dB, between two steps
        { FilterModelBank::waspFilter, false, 0.7f, 1.0f },
    };
    for (const auto& c : cases)
    {
        VintageFilter f;
        const VintageFilter::Settings s { c.type, c.highPass, 1000.0f, c.resonance };
        prepareSettled (f, 44100.0, 32, s);
        auto x = noise (32, 0.1f);
        f.process (x.data(), 32, s);
        EXPECT_NEAR (Probe::gain (f), c.gain, c.gain * 2e-4f) << c.type << " " << c.highPass;
    }
}

TEST (VintageFilter, emptyBlocksAndBlocksBeforePrepareAreUntouched)
{
    const auto in = noise (256, 1.0f);
    const VintageFilter::Settings s { FilterModelBank::ms20Filter, true, 500.0f, 1.0f };

    VintageFilter unprepared;
    auto x = in;
    unprepared.process (x.data(), 256, s);
    EXPECT_EQ (x, in);
    EXPECT_EQ (unprepared.latencySamples(), 0);

    VintageFilter f;
    f.prepare (44100.0, 256);
    x = in;
    f.process (x.data(), 0, s);
    f.process (x.data(), -5, s);
    EXPECT_EQ (x, in);
    // Nothing ran: the type is still Off.
    EXPECT_EQ (f.activeFilterType(), FilterModelBank::off);
}

TEST (VintageFilter, blocksLongerThanThePreparedMaximumAreFilteredWhole)
{
    const auto in = noise (2000, 0.5f);
    for (int type : { FilterModelBank::off, FilterModelBank::moogLadder, FilterModelBank::waspFilter })
    {
        const VintageFilter::Settings s { type, false, 800.0f, 0.6f };
        VintageFilter small, large;
        prepareSettled (small, 44100.0, 64, s);
        prepareSettled (large, 44100.0, 2000, s);
        const auto a = run (small, in, s, 2000);
        const auto b = run (large, in, s, 2000);
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1e-6f) << type << " at " << i;
        EXPECT_GT (peak (a, 200), 0.01f) << type;
    }
}

TEST (VintageFilter, modeChangeKeepsTheModelStateAndSwitchesTheOutputAtOnce)
{
    // At 192 kHz the models run at the host rate, so one host sample is one model step.
    const auto drive = noise (4000, 0.8f, 3);
    for (int type = FilterModelBank::moogLadder; type < FilterModelBank::typeCount; ++type)
    {
        const VintageFilter::Settings lp { type, false, 1200.0f, 0.7f };
        auto hp = lp;
        hp.highPass = true;

        VintageFilter f;
        prepareSettled (f, 192000.0, 256, lp);
        run (f, drive, lp, 256);
        withModel (f, type, [] (auto& m) { EXPECT_FALSE (isCleared (m)); });

        // The model as it was, stepped once by hand in high-pass with the same input.
        float x = 0.3f;
        const float cutoff = Probe::cutoff (f);
        bool same = withModel (f, type, [&] (auto& model) {
            auto before = model;
            f.process (&x, 1, hp);
            using M = std::decay_t<decltype (model)>;
            if constexpr (std::is_same_v<M, TessalyMoog>)
            {
                const double mix[5] = { 1, -4, 6, -4, 1 };
                std::copy_n (mix, 5, before.outputMix);
                stepModel (before, (double) (0.3f * Probe::gain (f)));
            }
            else if constexpr (std::is_same_v<M, Sh101State>)
                sh101Step (before, 0.3f, cutoff, 0.7f, 192000.0f, true);
            else
            {
                before.mode = 1.0;
                stepModel (before, (double) 0.3f);
            }
            return sameState (before, model);
        });
        EXPECT_TRUE (same) << "type " << type;
        EXPECT_TRUE (Probe::highPass (f));
    }
}

// A type change fades the old model out over a few milliseconds while the new one, cleared at
// the switch, fades in; once the fade is over the old model is not ticked any more.
TEST (VintageFilter, aTypeChangeStartsTheNewModelClearedAndStopsTheOldAfterTheFade)
{
    const auto drive = noise (3000, 1.0f, 5);
    const std::vector<float> silence (2000, 0.0f);
    for (int from = FilterModelBank::moogLadder; from < FilterModelBank::typeCount; ++from)
    {
        const int to = from % 5 + 1;
        const VintageFilter::Settings s { from, from == FilterModelBank::tb303, 900.0f, 0.8f };
        auto t = s;
        t.type = to;
        VintageFilter f;
        prepareSettled (f, 44100.0, 256, t);
        run (f, drive, t, 256); // the model switched to later holds a state of its own
        run (f, drive, s, 256);
        withModel (f, from, [&] (auto& m) { ASSERT_FALSE (isCleared (m)) << from << ": driving left no state"; });

        // Silence long enough for the oversampler to forget the noise, then the switch: the
        // new model starts cleared and has seen nothing but the silence of one host sample since.
        run (f, silence, s, 256);
        float x = 0.0f;
        f.process (&x, 1, t);
        EXPECT_EQ (f.activeFilterType(), to);
        const int ticks = (int) std::lround (f.modelRate() / 44100.0);
        withModel (f, to, [&] (auto& m) { EXPECT_TRUE (isClearedAndSilentFor (m, ticks)) << from << " -> " << to; });

        // The fade is over well within 20 ms: from then on the old model stands still.
        run (f, drive, t, 256);
        withModel (f, from, [&] (auto& old)
        {
            const auto atEndOfFade = old;
            run (f, drive, t, 256);
            EXPECT_TRUE (sameState (old, atEndOfFade)) << from << " -> " << to << ": the old model still runs";
        });
    }
}

TEST (VintageFilter, stressedModelsStayFiniteAndBounded)
{
    // Loud input (+-10 noise and a square), full resonance, the cutoff jumping
    // between the ends of its range every block, the mode flipping now and then.
    auto loud = noise (44100, 10.0f, 9);
    for (size_t i = 0; i < loud.size(); i += 2)
        loud[i] = ((i / 150) % 2) ? 10.0f : -10.0f;

    for (int type = FilterModelBank::moogLadder; type < FilterModelBank::typeCount; ++type)
    {
        for (float resonance : { 1.0f, 0.5f })
        {
            VintageFilter f;
            f.prepare (44100.0, 64);
            std::vector<float> y = loud;
            for (int start = 0, blockIndex = 0; start < (int) y.size(); start += 64, ++blockIndex)
            {
                const VintageFilter::Settings s { type, (blockIndex / 37) % 2 == 1,
                                                  blockIndex % 2 ? 20000.0f : 20.0f, resonance };
                f.process (y.data() + start, std::min (64, (int) y.size() - start), s);
            }
            EXPECT_TRUE (allFinite (y)) << type;
            EXPECT_LT (peak (y), 200.0f) << type << " res " << resonance;

            // After the storm, silence dies away or at most keeps a bounded ringing.
            std::vector<float> quiet (44100, 0.0f);
            quiet = run (f, quiet, { type, false, 20000.0f, resonance }, 64);
            EXPECT_TRUE (allFinite (quiet)) << type;
            EXPECT_LT (peak (quiet, 22050), 50.0f) << type << " res " << resonance;
        }
    }
}

TEST (VintageFilter, everyTypeSwitchedMidNoteThroughTheProcessor)
{
    ProcessorHarness h (44100.0, 256);
    h.set ("sub", 2);
    h.set ("filterResonance", 1.0f);
    std::vector<std::pair<int, juce::MidiMessage>> notes;
    for (int k = 0; k < 12; ++k)
        notes.push_back ({ 0, juce::MidiMessage::noteOn (1, 36 + 5 * k, (juce::uint8) 127) });
    h.render (256, notes);

    for (int round = 0; round < 3; ++round)
    {
        for (int type = 0; type < FilterModelBank::typeCount; ++type)
        {
            h.set ("filterType", (float) type);
            h.set ("filterMode", (float) ((type + round) % 2));
            for (int b = 0; b < 8; ++b)
            {
                h.set ("filterCutoff", b % 2 ? 20000.0f : 20.0f + 400.0f * (float) round);
                const auto y = h.block();
                ASSERT_TRUE (allFinite (y)) << "type " << type << " round " << round;
                ASSERT_LE (peak (y), 1.0f);
            }
        }
    }
}

// A held sine (FACTORY 99, note 57) with the cutoff fully open and no resonance, switched from
// each type to each other, Off included, and back: at no switch does the output step between
// two samples by more than twice the tone's own largest step.
TEST (VintageFilter, switchingBetweenAnyTwoTypesEitherWayNeverClicks)
{
    constexpr double rate = 44100.0;
    constexpr int block = 128;
    auto largestStep = [] (const std::vector<float>& y, size_t from, size_t to)
    {
        float step = 0.0f;
        for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            step = std::max (step, std::abs (y[i] - y[i - 1]));
        return step;
    };

    for (int from = 0; from < FilterModelBank::typeCount; ++from)
    {
        for (int to = 0; to < FilterModelBank::typeCount; ++to)
        {
            if (to == from)
                continue;
            ProcessorHarness h (rate, block);
            h.set ("voice", 99);
            h.block();
            h.echo();
            h.set ("filterCutoff", 20000.0f);
            h.set ("filterResonance", 0.0f);
            h.set ("filterType", (float) from);

            // 0.3 s of the tone, 0.2 s after switching to the other type, 0.2 s after switching back.
            auto y = h.render (13230, { { 0, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100) } });
            const size_t there = y.size();
            h.set ("filterType", (float) to);
            const auto second = h.render (8820);
            y.insert (y.end(), second.begin(), second.end());
            const size_t back = y.size();
            h.set ("filterType", (float) from);
            const auto third = h.render (8820);
            y.insert (y.end(), third.begin(), third.end());

            // The tone's own largest step, on each type once it has settled.
            const float tone = std::max (largestStep (y, there - 4410, there), largestStep (y, back - 4410, back));
            ASSERT_GT (tone, 0.001f);
            EXPECT_LE (largestStep (y, there - 1, there + 2205), 2.0f * tone) << from << " -> " << to;
            EXPECT_LE (largestStep (y, back - 1, back + 2205), 2.0f * tone) << to << " -> " << from;
        }
    }
}

// A held tone whose pitch changes at every switch of the filter, Off included, every 50 ms.
// After a switch the output carries the tone of the moment and the one just before it (the
// latency's worth of audio still in flight); audio from before the previous switch, which a
// path that was not kept current would replay, never comes back.
TEST (VintageFilter, switchingNeverReplaysAudioFromBeforeThePreviousSwitch)
{
    constexpr double rate = 44100.0;
    constexpr int segment = 2205;
    constexpr int block = 256;
    const std::vector<double> pitches { 440.0, 1230.0, 2050.0, 2870.0, 3690.0 };
    enum { off = FilterModelBank::off, moog = FilterModelBank::moogLadder, tb303 = FilterModelBank::tb303,
           sh101 = FilterModelBank::sh101Filter, wasp = FilterModelBank::waspFilter, ms20 = FilterModelBank::ms20Filter };
    const int types[] = { off, moog, off, tb303, moog, off, sh101, wasp, off, ms20, tb303, off,
                          wasp, ms20, off, sh101, off, moog, sh101, off, wasp, off, ms20, off };
    constexpr int segments = (int) std::size (types);

    std::vector<float> x ((size_t) (segments * segment));
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.5f * (float) std::sin (2.0 * std::numbers::pi * pitches[(n / segment) % pitches.size()] * (double) n / rate);

    VintageFilter f;
    f.prepare (rate, block);
    auto y = x;
    for (int k = 0; k < segments; ++k)
    {
        const VintageFilter::Settings s { types[k], false, 20000.0f, 0.0f };
        for (int start = k * segment; start < (k + 1) * segment; start += block)
            f.process (y.data() + start, std::min (block, (k + 1) * segment - start), s);
    }

    // Switched Off, once the crossfade is over, the output is exactly the input a latency late.
    // Any switch: fitted over four latencies after it, a tone from before the previous switch
    // stays far below the 0.5 of the tones (a replayed latency's worth of one would fit at
    // about 0.1; the seam between the two paths' outputs fits at about 0.02).
    const int latency = f.latencySamples();
    const int fade = (int) std::lround (VintageFilter::kFadeSeconds * rate);
    const auto window = (size_t) std::max (64, 4 * latency);
    for (int k = 2; k < segments; ++k)
    {
        const int from = k * segment;
        if (types[k] == off)
        {
            for (int n = from + fade; n < (k + 1) * segment; ++n)
                ASSERT_EQ (y[(size_t) n], x[(size_t) (n - latency)]) << "switch " << k << " (" << types[k - 1] << " to Off), sample " << n - from;
        }

        const auto amplitudes = fitTones (y, (size_t) from, (size_t) from + window, pitches, rate);
        for (size_t p = 0; p < pitches.size(); ++p)
        {
            const bool current = p == (size_t) k % pitches.size() || p == (size_t) (k - 1) % pitches.size();
            if (! current)
            {
                EXPECT_LT (amplitudes[p], 0.05) << "switch " << k << " (" << types[k - 1] << " to " << types[k]
                                                << "): the tone of " << pitches[p] << " Hz from before the previous switch";
            }
        }
    }
}

namespace
{
    // Notes of a sawtooth chord, each followed by a silence of exact zeros, rendered in blocks
    // of 256 at 44.1 kHz by a filter that may rest and by one that never does. Returns both
    // outputs and, per silence, whether the resting filter had skipped its last block.
    struct RestRenders
    {
        std::vector<float> resting, running;
        std::vector<bool> restedBySilenceEnd;
    };

    RestRenders renderNotesAndSilences (const VintageFilter::Settings& s, int notes, double noteSeconds, double silenceSeconds)
    {
        constexpr double rate = 44100.0;
        constexpr int block = 256;
        const int noteLength = (int) (noteSeconds * rate) / block * block;
        const int silenceLength = (int) (silenceSeconds * rate) / block * block;

        std::vector<float> x;
        for (int k = 0; k < notes; ++k)
        {
            for (int n = 0; n < noteLength; ++n)
            {
                float v = 0.0f;
                for (double hz : { 110.0, 164.8, 220.0 })
                {
                    const double phase = hz * (1.0 + 0.06 * k) * (double) n / rate;
                    v += 0.3f * (float) (2.0 * (phase - std::floor (phase)) - 1.0);
                }
                x.push_back (v * (float) std::exp (-3.0 * (double) n / noteLength));
            }
            x.insert (x.end(), (size_t) silenceLength, 0.0f);
        }

        RestRenders r { x, x, {} };
        VintageFilter a, b;
        prepareSettled (a, rate, block, s);
        prepareSettled (b, rate, block, s);
        Probe::allowRest (b, false);
        const int period = noteLength + silenceLength;
        for (int start = 0; start < (int) x.size(); start += block)
        {
            a.process (r.resting.data() + start, block, s);
            b.process (r.running.data() + start, block, s);
            if ((start + block) % period == 0)
                r.restedBySilenceEnd.push_back (Probe::resting (a));
        }
        return r;
    }
} // namespace

// Between notes a filter at rest skips its work; what it gives instead stays within -120 dB
// of running everything, for every type, mode and a range of settings, and it does come to
// rest in each silence. After a note the Wasp's output average holds an offset of several
// percent that decays with a time constant of a second: it rests while that decays, and
// the skipped blocks carry the decay on.
TEST (VintageFilter, restingInSilenceChangesTheOutputByLessThan120dB)
{
    struct Case { int type; bool highPass; float cutoff; float resonance; double silenceSeconds; };
    const Case cases[] = {
        { FilterModelBank::moogLadder, false, 1500.0f, 0.5f, 2.0 },  { FilterModelBank::moogLadder, true, 300.0f, 0.8f, 2.0 },
        { FilterModelBank::tb303, false, 800.0f, 0.7f, 2.0 },        { FilterModelBank::tb303, true, 2000.0f, 0.3f, 2.0 },
        { FilterModelBank::sh101Filter, false, 1500.0f, 0.5f, 2.0 }, { FilterModelBank::sh101Filter, true, 5000.0f, 0.7f, 2.0 },
        { FilterModelBank::waspFilter, false, 1500.0f, 0.5f, 2.0 },  { FilterModelBank::waspFilter, true, 400.0f, 0.3f, 2.0 },
        { FilterModelBank::ms20Filter, false, 1500.0f, 0.5f, 4.0 },  { FilterModelBank::ms20Filter, true, 3000.0f, 0.3f, 4.0 },
        { FilterModelBank::moogLadder, false, 20.0f, 0.9f, 8.0 },    { FilterModelBank::ms20Filter, false, 20.0f, 0.0f, 4.0 },
    };
    for (const auto& c : cases)
    {
        const auto r = renderNotesAndSilences ({ c.type, c.highPass, c.cutoff, c.resonance }, 3, 0.4, c.silenceSeconds);
        const auto label = ::testing::Message() << FilterModelBank::name (c.type) << (c.highPass ? " hp " : " lp ")
                                                << c.cutoff << " Hz res " << c.resonance;
        ASSERT_TRUE (allFinite (r.resting)) << label;
        EXPECT_GT (peak (r.running), 0.01f) << label;

        float worst = 0.0f;
        for (size_t n = 0; n < r.running.size(); ++n)
            worst = std::max (worst, std::abs (r.resting[n] - r.running[n]));
        EXPECT_LT (worst, 1e-6f) << label;

        for (size_t k = 0; k < r.restedBySilenceEnd.size(); ++k)
            EXPECT_TRUE (r.restedBySilenceEnd[k]) << label << ": never at rest in silence " << k;
    }
}

// A resonance that sustains itself keeps sounding through a silent input: the model never
// counts as at rest, and the output is exactly that of the filter that never rests.
TEST (VintageFilter, selfOscillationKeepsSoundingThroughSilence)
{
    for (int type : { (int) FilterModelBank::moogLadder, (int) FilterModelBank::sh101Filter, (int) FilterModelBank::ms20Filter })
    {
        const auto r = renderNotesAndSilences ({ type, false, 800.0f, 1.0f }, 1, 0.3, 3.0);
        const auto tail = r.running.size() - 44100;
        EXPECT_GT (peak (r.running, tail), 0.01f) << FilterModelBank::name (type) << " does not self-oscillate";
        EXPECT_FALSE (r.restedBySilenceEnd.front()) << FilterModelBank::name (type);
        for (size_t n = 0; n < r.running.size(); ++n)
            ASSERT_EQ (r.resting[n], r.running[n]) << FilterModelBank::name (type) << " sample " << n;
    }
}

// A filter that came to rest, was switched Off while a tone began and then on again primes
// its oversampler from the recent input as one that never rested does: the two agree.
TEST (VintageFilter, switchingOnAfterARestPrimesFromTheRecentInput)
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    for (int type : { (int) FilterModelBank::moogLadder, (int) FilterModelBank::sh101Filter })
    {
        VintageFilter a, b;
        const VintageFilter::Settings on { type, false, 3000.0f, 0.3f }, off { FilterModelBank::off, false, 3000.0f, 0.3f };
        prepareSettled (a, rate, block, on);
        prepareSettled (b, rate, block, on);
        Probe::allowRest (b, false);

        std::vector<float> ya, yb;
        const auto play = [&] (const VintageFilter::Settings& s, int blocks, float amplitude) {
            for (int k = 0; k < blocks; ++k)
            {
                std::vector<float> x (block);
                for (int n = 0; n < block; ++n)
                    x[(size_t) n] = amplitude * (float) std::sin (2.0 * std::numbers::pi * 440.0 * (double) (ya.size() + (size_t) n) / rate);
                auto xb = x;
                a.process (x.data(), block, s);
                b.process (xb.data(), block, s);
                ya.insert (ya.end(), x.begin(), x.end());
                yb.insert (yb.end(), xb.begin(), xb.end());
            }
        };
        play (on, 40, 0.5f);
        play (on, 400, 0.0f);
        EXPECT_TRUE (Probe::resting (a)) << FilterModelBank::name (type);
        play (off, 1, 0.5f);
        play (on, 20, 0.5f);

        float worst = 0.0f;
        for (size_t n = 0; n < ya.size(); ++n)
            worst = std::max (worst, std::abs (ya[n] - yb[n]));
        EXPECT_LT (worst, 1e-6f) << FilterModelBank::name (type);
    }
}
