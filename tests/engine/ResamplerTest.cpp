/*
 * Tests the Resampler's windowed-sinc kernel table, its push/pull protocol and its output against
 * a term-by-term reference sum. Each test calls setup, then asks inputNeeded how many input
 * samples to push before each pull, the protocol the resample helper wraps. After reset the state
 * must match a fresh setup. Signal tests feed chip-rate tones and measure amplitude and phase with
 * fitTone from SignalMeasure.h, or measure gain in dB from an RMS. The last test checks that
 * pullFour after inputNeededForFour gives bit-identical samples to four single pulls.
 */
#include "Resampler.h"

#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using pss::Resampler;

namespace
{
    // Input rate used throughout, about 57291.67 Hz; its Nyquist, about 28645.8 Hz, bounds the
    // tone sweep in the attenuation test.
    constexpr double kChipRate = 171875.0 / 3.0;

    // Drives the resampler the way the engine does: before each pull, push
    // exactly the input samples it asks for. input(n) gives input sample n.
    std::vector<float> resample (Resampler& r, const std::function<float (std::int64_t)>& input, int outputs,
                                 std::int64_t* pushed = nullptr)
    {
        std::vector<float> out ((std::size_t) outputs);
        std::int64_t n = 0;
        for (auto& y : out)
        {
            // inputNeeded can be zero when up-sampling, so several pulls may share one input; n
            // counts every push so callers can check the total.
            for (long k = r.inputNeeded(); k > 0; --k)
                r.push (input (n++));
            y = r.pull();
        }
        if (pushed != nullptr)
            *pushed = n;
        return out;
    }

    std::function<float (std::int64_t)> tone (double freq, double amplitude = 1.0)
    {
        // n is an absolute input index, so the sine has phase zero at input 0, which the phase
        // check in the pass-band test relies on.
        return [=] (std::int64_t n) { return float (amplitude * std::sin (2.0 * std::numbers::pi * freq * double (n) / kChipRate)); };
    }

    double rms (const std::vector<float>& y, std::size_t start)
    {
        double sum = 0;
        for (std::size_t n = start; n < y.size(); ++n)
            sum += double (y[n]) * y[n];
        // Divides by the count from start on, so start must be below y.size(); a unit-amplitude
        // sine gives about 0.7071.
        return std::sqrt (sum / double (y.size() - start));
    }

    // For example, a gain of 0.5 gives about -6.02 dB and 0.001 gives -60 dB.
    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    // Outputs before this index still see the silence before input 0.
    std::size_t settled (const Resampler& r) { return (std::size_t) std::ceil (Resampler::kHalfWidth / r.ratio) + 2; }

    // The output formula term by term: 96 taps, skipped before input 0, the
    // table read with linear interpolation, float accumulation in tap order.
    float referencePull (const Resampler& r)
    {
        // Accumulates in float and in the same tap order as pull, because the caller compares with
        // exact equality rather than a tolerance.
        float acc = 0.0f;
        for (int k = -47; k <= 48; ++k)
        {
            const std::int64_t idx = r.readPos + k;
            if (idx < 0)
                continue;
            // The table holds 256 entries per input sample: with frac 0.25 and k = 1, d = 192, j =
            // 192 and the interpolation weight is 0.
            const double d = std::abs (r.frac - k) * 256.0;
            const auto j = (unsigned) d;
            // Past the table's last pair the tap weight is zero; entries 12288 and 12289 are zero
            // too, so the response has no step at the edge.
            const float h = j + 1 < 12290 ? r.kernel[j] + (r.kernel[j + 1] - r.kernel[j]) * float (d - j) : 0.0f;
            // History is a 256-sample ring indexed by absolute input position modulo 256, which is
            // more than the 96 taps span.
            acc += h * r.history[(std::size_t) (idx % 256)];
        }
        return acc;
    }

    const double kOutputRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, kChipRate };
} // namespace

TEST (Resampler, kernelStartsAtTheCutoffAndEndsAtZero)
{
    for (double outRate : kOutputRates)
    {
        Resampler r;
        r.setup (kChipRate, outRate);
        // Cutoff as a fraction of the input rate, narrowed by the output rate when down-sampling:
        // at 48000 Hz it is 0.92 * 0.8378, about 0.771.
        const double fc = 0.92 * std::min (outRate / kChipRate, 1.0);
        ASSERT_EQ (r.kernel.size(), 12290u);
        EXPECT_EQ (r.kernel[0], float (fc)) << outRate;
        // Entry 12288 is 48 input samples out (12288 / 256), where the window ends.
        EXPECT_EQ (r.kernel[12288], 0.0f);
        EXPECT_EQ (r.kernel[12289], 0.0f);
        EXPECT_LT (std::abs (r.kernel[12287]), 1e-5f);
        EXPECT_DOUBLE_EQ (r.ratio, kChipRate / outRate);
    }
}

TEST (Resampler, kernelIsTheKaiserWindowedSinc)
{
    // Checked against I0 from the standard library rather than the power
    // series the table is built with.
    Resampler r;
    r.setup (kChipRate, 48000.0);
    const double fc = 0.92 * 48000.0 / kChipRate;
    // I0(9) normalises the Kaiser window to 1 at its centre; the expected value guards against a
    // wrong library result.
    const double i0Beta = std::cyl_bessel_i (0.0, 9.0);
    EXPECT_NEAR (i0Beta, 1093.588, 1e-3);
    for (int i : { 1, 100, 256, 1000, 4096, 8000, 12000, 12287 })
    {
        const double x = i / 256.0;
        const double s = std::sin (std::numbers::pi * fc * x) / (std::numbers::pi * fc * x);
        // The window spans x from 0 to 48 input samples; at x = 48 the square root is 0, so the
        // window's edge value is 1 / I0(9).
        const double w = std::cyl_bessel_i (0.0, 9.0 * std::sqrt (1.0 - (x / 48) * (x / 48))) / i0Beta;
        EXPECT_NEAR (r.kernel[(std::size_t) i], s * fc * w, 1e-7) << i;
    }
}

TEST (Resampler, firstOutputNeedsFortyNinePushesAfterSetupAndReset)
{
    Resampler r;
    r.setup (kChipRate, 44100.0);
    // 49 is the input at time 0 plus 48 inputs of look-ahead.
    EXPECT_EQ (r.inputNeeded(), 49);
    resample (r, tone (1000.0), 300);
    EXPECT_GT (r.written, 300);
    r.reset();
    EXPECT_EQ (r.inputNeeded(), 49);
    for (int i = 0; i < 49; ++i)
        r.push (0.5f);
    EXPECT_EQ (r.inputNeeded(), 0);
}

TEST (Resampler, pushesPerPullFollowTheRateRatio)
{
    struct Row { double outRate; std::set<long> counts; };
    // At 44100 Hz the ratio is about 1.299, so one or two pushes per pull; at 96000 Hz it is about
    // 0.597, so zero or one; at the chip rate it is exactly one.
    const Row rows[] = { { 44100.0, { 1, 2 } }, { 48000.0, { 1, 2 } }, { 96000.0, { 0, 1 } }, { kChipRate, { 1 } } };
    for (const auto& row : rows)
    {
        Resampler r;
        r.setup (kChipRate, row.outRate);
        std::set<long> seen;
        std::int64_t total = 0;
        const int pulls = 10000;
        for (int i = 0; i < pulls; ++i)
        {
            const long k = r.inputNeeded();
            // The first pull is left out of the set because it alone needs 49.
            if (i == 0)
                EXPECT_EQ (k, 49);
            else
                seen.insert (k);
            for (long j = 0; j < k; ++j)
                r.push (0.0f);
            total += k;
            r.pull();
        }
        EXPECT_EQ (seen, row.counts) << row.outRate;
        // Output i sits at input time i * ratio and needs 48 inputs beyond it.
        EXPECT_NEAR (double (total), 49.0 + std::floor ((pulls - 1) * kChipRate / row.outRate), 1.0) << row.outRate;
    }
}

TEST (Resampler, pullComputesTheWindowedSumInTapOrder)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    for (double outRate : kOutputRates)
    {
        Resampler r;
        r.setup (kChipRate, outRate);
        for (int i = 0; i < 3000; ++i)
        {
            for (long k = r.inputNeeded(); k > 0; --k)
                r.push (dist (rng));
            // Taken before pull, because pull advances readPos and frac.
            const float expected = referencePull (r);
            const float actual = r.pull();
            // Exact equality, so any reordering of the sum or change to the interpolation shows up
            // here.
            ASSERT_EQ (actual, expected) << "output " << i << " at " << outRate;
        }
    }
}

TEST (Resampler, constantInputSettlesToOne)
{
    for (double outRate : kOutputRates)
    {
        Resampler r;
        r.setup (kChipRate, outRate);
        const auto y = resample (r, [] (std::int64_t) { return 1.0f; }, 5000);
        double worst = 0.0;
        // Skips outputs whose window still reaches before input 0, where the skipped taps leave
        // the sum short of 1.
        for (std::size_t n = settled (r); n < y.size(); ++n)
            worst = std::max (worst, std::abs (y[n] - 1.0));
        EXPECT_LT (worst, 1e-3) << outRate;
    }
}

TEST (Resampler, passBandIsFlatToTwentyKilohertzAt48k)
{
    Resampler r;
    r.setup (kChipRate, 48000.0);
    for (double f : { 50.0, 440.0, 1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 19000.0, 19500.0, 20000.0 })
    {
        r.reset();
        const auto y = resample (r, tone (f), 8000);
        const auto fit = fitTone (y, settled (r), f, 48000.0);
        // Within 0.1 dB up to 20 kHz, below the cutoff at 0.92 * 24000 = 22080 Hz.
        EXPECT_NEAR (toDb (fit.amplitude), 0.0, 0.1) << f << " Hz";
        // Output n sits at input time n * ratio: no delay, no phase shift.
        EXPECT_NEAR (fit.phase, 0.0, 1e-3) << f << " Hz";
    }
}

TEST (Resampler, tonesAboveTheOutputNyquistAreAttenuatedBy60dB)
{
    struct Row { double outRate; double from; };
    const Row rows[] = { { 48000.0, 24000.0 }, { 44100.0, 22050.0 } };
    for (const auto& row : rows)
    {
        Resampler r;
        r.setup (kChipRate, row.outRate);
        double worstDb = -1000.0, worstF = 0.0;
        // Sweeps in 50 Hz steps from the output Nyquist to just below the chip rate's Nyquist; the
        // reset keeps each tone's measurement separate.
        for (double f = row.from; f <= 28600.0; f += 50.0)
        {
            r.reset();
            const auto y = resample (r, tone (f), 6000);
            // Dividing by sqrt(0.5), the RMS of a unit sine, puts a fully passed tone at 0 dB.
            const double db = toDb (rms (y, settled (r)) / std::sqrt (0.5));
            if (db > worstDb)
                worstDb = db, worstF = f;
        }
        std::printf ("[ figure   ] %.0f Hz output: worst chip-rate tone %.0f Hz at %.1f dB\n", row.outRate, worstF, worstDb);
        EXPECT_LE (worstDb, -60.0) << row.outRate << " Hz output, tone " << worstF << " Hz";
    }
}

TEST (Resampler, sameRateIsALowPassWith48SamplesOfLookAhead)
{
    Resampler r;
    r.setup (kChipRate, kChipRate);
    EXPECT_EQ (r.ratio, 1.0);
    // With equal rates the cutoff is 0.92 of Nyquist, so kernel[0] is 0.92.
    EXPECT_EQ (r.kernel[0], 0.92f);

    // An impulse at input 200 reaches outputs 153 ... 247 with the kernel's
    // values at whole-sample distances (output n reads inputs n - 47 ... n + 48).
    constexpr std::int64_t at = 200;
    std::int64_t pushed = 0;
    const auto y = resample (r, [] (std::int64_t n) { return n == at ? 1.0f : 0.0f; }, 400, &pushed);
    // The last output, 399, reads inputs up to 447, so 448 pushes.
    EXPECT_EQ (pushed, 400 + 48);
    for (std::int64_t n = 0; n < 400; ++n)
    {
        const auto distance = std::abs (n - at);
        // At ratio 1, frac stays 0, so each tap reads the whole-sample entry distance * 256;
        // distance 48 lands on the zero entry 12288, which leaves output 152 at zero.
        const float expected = distance < 48 ? r.kernel[(std::size_t) distance * 256] : 0.0f;
        ASSERT_EQ (y[(std::size_t) n], expected) << n;
    }
    // Output 153 reads the impulse at distance 47 through its look-ahead, 47 samples before the
    // impulse's own time.
    EXPECT_NE (y[at - 47], 0.0f);

    // Its frequency response, from the symmetric impulse response: flat in the
    // pass band, half amplitude at 92 % of Nyquist, nothing at Nyquist.
    auto gain = [&] (double fractionOfNyquist) {
        double sum = 0;
        for (std::int64_t n = 0; n < 400; ++n)
            sum += y[(std::size_t) n] * std::cos (std::numbers::pi * fractionOfNyquist * double (n - at));
        return std::abs (sum);
    };
    EXPECT_NEAR (toDb (gain (0.0)), 0.0, 0.01);
    EXPECT_NEAR (toDb (gain (0.8)), 0.0, 0.1);
    // Half amplitude at the cutoff, as for a windowed-sinc low-pass.
    EXPECT_NEAR (gain (0.92), 0.5, 0.01);
    EXPECT_LT (toDb (gain (1.0)), -60.0);
}

TEST (Resampler, resetForgetsThePast)
{
    Resampler used, fresh;
    used.setup (kChipRate, 44100.0);
    fresh.setup (kChipRate, 44100.0);
    resample (used, tone (3000.0), 777);
    used.reset();
    // Whole vectors are compared exactly, so anything left from the 3000 Hz run in history,
    // readPos or frac fails the test.
    EXPECT_EQ (resample (used, tone (440.0), 500), resample (fresh, tone (440.0), 500));
}

TEST (Resampler, unusableRatesFallBackToEqualRates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero, negative, NaN and infinite rates, and ratios of 1e9 either way.
    const double pairs[][2] = { { 0.0, 48000.0 }, { kChipRate, 0.0 }, { -44100.0, 48000.0 }, { nan, 48000.0 },
                                { kChipRate, inf }, { 1e9, 1.0 }, { 1.0, 1e9 } };
    for (const auto& p : pairs)
    {
        Resampler r;
        r.setup (p[0], p[1]);
        EXPECT_EQ (r.ratio, 1.0) << p[0] << " -> " << p[1];
        EXPECT_EQ (r.kernel[0], 0.92f);
        const auto y = resample (r, [] (std::int64_t) { return 1.0f; }, 200);
        // The fallback is still the equal-rate low-pass, so a constant passes once settled.
        EXPECT_NEAR (y.back(), 1.0f, 1e-3);
    }
}

TEST (Resampler, pullBeforeSetupGivesSilence)
{
    Resampler r;
    EXPECT_EQ (r.ratio, 1.0);
    // Every pull must give exactly zero even though ones are pushed.
    const auto y = resample (r, [] (std::int64_t) { return 1.0f; }, 100);
    for (float v : y)
        EXPECT_EQ (v, 0.0f);
}

// Four outputs side by side give the same floats as four pulls in a row, from
// the very first output (whose window reaches before input 0) on, at ratios
// from up-sampling to the largest the side-by-side sums take.
TEST (Resampler, fourPullsAtOnceGiveTheSameSamplesAsFourInARow)
{
    // 57291 Hz is just under the chip rate, so its ratio is slightly above 1; 8000 Hz gives about
    // 7.16.
    const double hostRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 57291.0 };
    const double chipRate = 171875.0 / 3.0;
    for (double hostRate : hostRates)
    {
        pss::Resampler one, four;
        one.setup (chipRate, hostRate);
        four.setup (chipRate, hostRate);
        // fourFit must hold at every listed rate before the side-by-side path is compared.
        ASSERT_TRUE (four.fourFit()) << hostRate;

        std::mt19937 rng (3);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::vector<float> inputs;
        // Generates noise on demand and keeps it by index, so both resamplers see the same input
        // sequence although they push at different times.
        auto input = [&] (std::size_t i) {
            while (inputs.size() <= i)
                inputs.push_back (noise (rng));
            return inputs[i];
        };

        std::size_t pushedOne = 0, pushedFour = 0;
        for (int block = 0; block < 300; ++block)
        {
            float expected[4], actual[4];
            for (float& y : expected)
            {
                for (long k = one.inputNeeded(); k > 0; --k)
                    one.push (input (pushedOne++));
                y = one.pull();
            }
            for (long k = four.inputNeededForFour(); k > 0; --k)
                four.push (input (pushedFour++));
            four.pullFour (actual);

            // inputNeededForFour must ask for exactly what the four single pulls consumed.
            ASSERT_EQ (pushedFour, pushedOne) << hostRate << " Hz, block " << block;
            // Bit patterns are compared, so even a zero of the other sign counts as a mismatch.
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[i]), std::bit_cast<std::uint32_t> (expected[i]))
                    << hostRate << " Hz, block " << block << ", output " << i;
        }
    }
}
