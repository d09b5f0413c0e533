// The chip-rate to host-rate chain that a render hears, without the chip and
// without MIDI: a synthetic chip-rate source goes through the analog stage
// and the resampler, driven the way the engine renders (before each host
// sample, exactly the chip samples the resampler asks for).

#include "AnalogStage.h"
#include "Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <pmmintrin.h>
 #define CORVANE_TEST_HAS_FTZ 1
#else
 #define CORVANE_TEST_HAS_FTZ 0
#endif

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

    // The look-ahead of 48 chip samples in host samples, as the engine reports it.
    long latencySamples (double hostRate) { return std::lround (hostRate * 48.0 / kChipRate); }

    std::function<float (std::int64_t)> tone (double freq, double amplitude)
    {
        return [=] (std::int64_t n) { return float (amplitude * std::sin (2.0 * std::numbers::pi * freq * double (n) / kChipRate)); };
    }

    // Frequency from the rising zero crossings (linearly interpolated) after start.
    double measureFrequency (const std::vector<float>& y, std::size_t start, double rate)
    {
        double first = -1.0, last = -1.0;
        int cycles = -1;
        for (std::size_t n = start + 1; n < y.size(); ++n)
        {
            if (y[n - 1] < 0.0f && y[n] >= 0.0f)
            {
                last = double (n - 1) + y[n - 1] / (y[n - 1] - y[n]);
                if (first < 0.0)
                    first = last;
                ++cycles;
            }
        }
        return cycles > 0 ? cycles * rate / (last - first) : 0.0;
    }

    // Amplitude of a tone of known frequency (least-squares sine and cosine fit).
    double measureAmplitude (const std::vector<float>& y, std::size_t start, double freq, double rate)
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
        return std::hypot ((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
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

#if CORVANE_TEST_HAS_FTZ
    // Flush-to-zero and denormals-are-zero for the scope, as the processor runs its blocks.
    struct ScopedFlushToZero
    {
        ScopedFlushToZero() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
        ~ScopedFlushToZero() { _mm_setcsr (saved); }
        unsigned saved;
    };
#endif

    const double kHostRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
} // namespace

TEST (RenderChain, anEventIsHeardAfterTheReportedLatency)
{
    const long expected[] = { 37, 40, 80, 161 };
    for (int r = 0; r < 4; ++r)
    {
        const double rate = kHostRates[r];
        EXPECT_EQ (latencySamples (rate), expected[r]);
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
            EXPECT_NEAR (crossing, double (latencySamples (rate)), 1.0 + chipSampleInHostSamples)
                << rate << " Hz, event at " << eventAt;
        }
    }
}

TEST (RenderChain, blockSizeDoesNotChangeTheOutput)
{
    const auto source = tone (1234.5, 0.7);
    Chain whole (44100.0);
    const auto reference = whole.render (6000, source);
    for (int block : { 1, 37, 480, 4096 })
    {
        Chain chain (44100.0);
        std::vector<float> y (reference.size());
        for (int done = 0; done < (int) y.size(); done += block)
            chain.render (y.data() + done, std::min (block, (int) y.size() - done), source);
        EXPECT_EQ (y, reference) << "blocks of " << block;
        EXPECT_EQ (chain.chipSamples, whole.chipSamples) << "blocks of " << block;
    }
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
    Chain chain (48000.0);
    const auto y = chain.render (48000 * 6, [] (std::int64_t n) { return n < 20000 ? 0.5f * float (std::sin (0.05 * double (n))) : 0.0f; });
    for (std::size_t n = y.size() - 48000; n < y.size(); ++n)
        ASSERT_EQ (y[n], 0.0f) << n;
#else
    GTEST_SKIP() << "no flush-to-zero control on this target";
#endif
}
