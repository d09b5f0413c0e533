// The chip-rate to host-rate chain that a render hears. Part of it with a
// synthetic chip-rate source through the analog stage and the resampler,
// driven the way the engine renders (before each host sample, exactly the chip
// samples the resampler asks for), where exact tones and steps are needed; the
// rest with the Engine itself playing notes.

#include "AnalogStage.h"
#include "Engine.h"
#include "Resampler.h"
#include "ScopedFlushToZero.h"
#include "SignalMeasure.h"
#include "VoiceRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
    constexpr double kChipRate = 171875.0 / 3.0;

    struct Chain
    {
        explicit Chain (double hostRate)
        {
            analog.prepare (kChipRate);
            resampler.setup (kChipRate, hostRate);
        }

        // source(n) is chip sample n, n counting from 0.
        void render (float* out, int n, const std::function<float (std::int64_t)>& source)
        {
            for (int i = 0; i < n; ++i)
            {
                for (long k = resampler.inputNeeded(); k > 0; --k)
                    resampler.push (analog.process (source (chipSamples++)));
                out[i] = resampler.pull();
            }
        }

        std::vector<float> render (int n, const std::function<float (std::int64_t)>& source)
        {
            std::vector<float> out ((std::size_t) n);
            render (out.data(), n, source);
            return out;
        }

        pss::AnalogStage analog;
        pss::Resampler resampler;
        std::int64_t chipSamples = 0;
    };

    std::function<float (std::int64_t)> tone (double freq, double amplitude)
    {
        return [=] (std::int64_t n) { return float (amplitude * std::sin (2.0 * std::numbers::pi * freq * double (n) / kChipRate)); };
    }

    // |H| of the four analog sections at a chip-rate frequency.
    double analogGain (const pss::AnalogStage& a, double freq)
    {
        const auto zInv = std::polar (1.0, -2.0 * std::numbers::pi * freq / kChipRate);
        double g = 1.0;
        for (const auto* s : { &a.lowPass1, &a.highPass1, &a.lowPass2, &a.highPass2 })
            g *= std::abs ((double (s->b0) + double (s->b1) * zInv) / (1.0 + double (s->a1) * zInv));
        return g;
    }

    const double kHostRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
} // namespace

TEST (RenderChain, anEventIsHeardAfterTheReportedLatency)
{
    for (double rate : kHostRates)
    {
        pss::Engine engine;
        engine.prepare (rate);
        const long latency = engine.latencySamples();
        for (int eventAt : { 1000, 1001, 1002, 1003, 1004 })
        {
            // An event between two render calls takes effect at the next chip
            // sample generated: here a step from 0 to 0.5.
            Chain chain (rate);
            chain.analog.enabled = false;
            std::vector<float> y ((std::size_t) eventAt + 400);
            chain.render (y.data(), eventAt, [] (std::int64_t) { return 0.0f; });
            const std::int64_t stepAt = chain.chipSamples;
            chain.render (y.data() + eventAt, 400, [=] (std::int64_t n) { return n >= stepAt ? 0.5f : 0.0f; });

            // Where the output crosses half the step, in host samples after the event.
            double crossing = -1.0;
            for (std::size_t n = (std::size_t) eventAt; n + 1 < y.size() && crossing < 0.0; ++n)
                if (y[n] < 0.25f && y[n + 1] >= 0.25f)
                    crossing = double (n) + (0.25 - y[n]) / (y[n + 1] - y[n]) - eventAt;
            // Within one host sample and one chip sample (the chip clock's grain).
            const double chipSampleInHostSamples = rate / kChipRate;
            EXPECT_NEAR (crossing, double (latency), 1.0 + chipSampleInHostSamples)
                << rate << " Hz, event at " << eventAt;
        }
    }
}

TEST (RenderChain, aNoteIsHeardAfterTheReportedLatency)
{
    const ScopedFlushToZero ftz;
    for (double rate : kHostRates)
    {
        for (int eventAt : { 1000, 1001, 1002, 1003, 1004 })
        {
            // The INIT voice's sine starts at phase 0 with an instant attack, so
            // the note's onset is sharp: it passes a tenth of its amplitude
            // within a chip sample or two.
            pss::Engine engine;
            engine.prepare (rate);
            engine.reset();
            engine.firmware.setVoice (pss::voice::initVoice());
            engine.analog.enabled = false;
            std::vector<float> y ((std::size_t) eventAt + 400);
            engine.render (y.data(), eventAt);
            engine.handleMidi (0x90, 81, 127);
            engine.render (y.data() + eventAt, 400);

            std::size_t onset = y.size();
            for (std::size_t n = 0; n < y.size() && onset == y.size(); ++n)
                if (std::abs (y[n]) > 0.02f)   // a tenth of the note's amplitude
                    onset = n;
            // The chip starts the attack on the sample after the key-on write
            // and its output lags the envelope by a sample: within two chip
            // samples and one host sample of the latency.
            const double chipSampleInHostSamples = rate / kChipRate;
            EXPECT_NEAR (double (onset) - eventAt, double (engine.latencySamples()), 1.0 + 2.0 * chipSampleInHostSamples)
                << rate << " Hz, event at " << eventAt;
        }
    }
}

TEST (RenderChain, blockSizeDoesNotChangeTheEngineOutput)
{
    const ScopedFlushToZero ftz;
    // Notes, a bend and a release at fixed host positions; each render call
    // stops at the next event or the end of the block, as the processor's does.
    struct Event { int at; std::uint8_t status, data1, data2; };
    const Event events[] = { { 0, 0x90, 60, 100 }, { 37, 0x90, 64, 90 }, { 500, 0x90, 67, 80 },
                             { 1500, 0xE0, 0x00, 0x50 }, { 2600, 0x80, 60, 0 }, { 2600, 0x90, 72, 127 },
                             { 4000, 0xB0, 123, 0 } };
    const int total = 6000;
    const auto run = [&] (int block) {
        pss::Engine engine;
        engine.prepare (44100.0);
        engine.reset();
        engine.subOctave = 1;
        std::vector<float> y ((std::size_t) total);
        std::size_t next = 0;
        for (int start = 0; start < total; start += block)
        {
            const int end = std::min (start + block, total);
            int rendered = start;
            for (; next < std::size(events) && events[next].at < end; ++next)
            {
                engine.render (y.data() + rendered, events[next].at - rendered);
                rendered = std::max (rendered, events[next].at);
                engine.handleMidi (events[next].status, events[next].data1, events[next].data2);
            }
            engine.render (y.data() + rendered, end - rendered);
        }
        return y;
    };
    const auto reference = run (total);
    EXPECT_GT (*std::max_element (reference.begin(), reference.end()), 0.05f);
    for (int block : { 1, 37, 480, 4096 })
        EXPECT_EQ (run (block), reference) << "blocks of " << block;
}

TEST (RenderChain, aChipToneKeepsItsPitchAndTheAnalogGain)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (double freq : { 440.05, 1000.0, 5000.0, 12000.0 })
        {
            Chain chain (rate);
            const auto y = chain.render ((int) rate, tone (freq, 0.5));   // one second
            const std::size_t settled = (std::size_t) rate / 10;           // after the high-passes settle
            EXPECT_NEAR (measureFrequency (y, settled, rate), freq, 1e-3 * freq / 440.0) << freq << " Hz at " << rate;
            const double gainDb = 20.0 * std::log10 (measureAmplitude (y, settled, freq, rate) / 0.5);
            EXPECT_NEAR (gainDb, 20.0 * std::log10 (analogGain (chain.analog, freq)), 0.05) << freq << " Hz at " << rate;
        }
    }
}

TEST (RenderChain, theAnalogStageInvertsTheChipOutput)
{
    Chain chain (48000.0);
    const auto y = chain.render (2000, [] (std::int64_t n) { return n >= 100 ? 0.5f : 0.0f; });
    EXPECT_LT (*std::min_element (y.begin(), y.end()), -0.45f);
    EXPECT_LT (*std::max_element (y.begin(), y.end()), 0.05f);   // only the resampler's small ripple
}

TEST (RenderChain, aReleasedTailReachesExactSilenceUnderFlushToZero)
{
#if CORVANE_TEST_HAS_FTZ
    // Without flush-to-zero the high-pass states settle on a denormal (about
    // 4e-43) and stay there, which also makes every later sample slow; the
    // processor runs its blocks with flush-to-zero, so a render must too.
    const ScopedFlushToZero ftz;
    pss::Engine engine;
    engine.subOctave = 1;
    engine.handleMidi (0x90, 48, 127);
    engine.handleMidi (0x90, 55, 127);
    std::vector<float> y (48000 * 8);
    engine.render (y.data(), 24000);
    engine.handleMidi (0xB0, 123, 0);
    engine.render (y.data() + 24000, (int) y.size() - 24000);
    EXPECT_GT (*std::max_element (y.begin(), y.begin() + 24000), 0.05f);
    for (std::size_t n = y.size() - 48000; n < y.size(); ++n)
        ASSERT_EQ (y[n], 0.0f) << n;
#else
    GTEST_SKIP() << "no flush-to-zero control on this target";
#endif
}
