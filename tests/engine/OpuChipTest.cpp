/*
 * Checks the FM engine's lookup tables against the formulas they follow, then runs OpuChip and
 * opu_reference::Model on the same random register writes and requires equal output for every
 * sample. The remaining tests each build a fresh OpuChip, so no state passes between them. They
 * usually write a carrier setup through the chipsetup helpers, key it, render, and then measure
 * pitch, peaks and levels with the SignalMeasure helpers or read voiceState directly. Register
 * writes take effect only in samples generated after them, which is why each test writes its
 * registers before it renders.
 */
#include "ChipSetup.h"
#include "OpuChip.h"
#include "OpuReferenceModel.h"
#include "ymfm/fm_tables.h"
#include "ymfm/opu_registers.h"

#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{

using pss::OpuChip;
using namespace chipsetup;

// --- tables -----------------------------------------------------------------

TEST (OpuTables, SinAndPowEqualTheirRules)
{
    // Each sin_table entry is a quarter-wave log-sine attenuation in 1/256 steps of log2, sampled
    // at the midpoint of each of 1024 phase steps. Each pow_table entry turns a fractional
    // attenuation back into a linear value, times 4. For example, at k = 0, sin(π/1024) ≈
    // 0.003068, and -log2 of that is about 8.349, which times 256 rounds to 2137.
    for (int k = 0; k < 256; ++k)
    {
        EXPECT_EQ (ymfm::sin_table[std::size_t (k)], std::lround (-std::log2 (std::sin ((2 * k + 1) * M_PI / 1024)) * 256)) << k;
        EXPECT_EQ (ymfm::pow_table[std::size_t (k)], 4 * std::lround (1024 * std::exp2 ((255 - k) / 256.0))) << k;
    }
    // The endpoints are also pinned as literals, so the test fails if the table and the formula
    // above drift together. For pow_table[0], 2^(255/256) ≈ 1.99459, times 1024 rounds to 2042,
    // and times 4 gives 8168.
    EXPECT_EQ (ymfm::sin_table[0], 2137);
    EXPECT_EQ (ymfm::sin_table[1], 1731);
    EXPECT_EQ (ymfm::pow_table[0], 8168);
    EXPECT_EQ (ymfm::pow_table[255], 4096);
}

// Each inc_table row packs eight 4-bit increments, one per step of an eight-step cycle. The
// reference model selects one nibble per envelope tick. The expected row is chosen by rate band;
// for example, r = 13 gives 13 % 4 = 1, so the row is 0x10111010.
TEST (OpuTables, IncrementsFollowTheRatePattern)
{
    // Rates 8-47 repeat a four-step pattern; below and above, the listed rows.
    const std::uint32_t pattern[4] = { 0x10101010, 0x10111010, 0x11101110, 0x11111110 };
    const std::uint32_t high[12] = { 0x11111111, 0x21112111, 0x21212121, 0x22212221, 0x22222222, 0x42224222,
                                     0x42424242, 0x44424442, 0x44444444, 0x84448444, 0x84848484, 0x88848884 };
    for (int r = 0; r < 64; ++r)
    {
        std::uint32_t expected;
        if (r < 2) expected = 0;
        else if (r < 6) expected = 0x10101010;
        else if (r < 8) expected = 0x11101110;
        else if (r < 48) expected = pattern[r % 4];
        else if (r < 60) expected = high[r - 48];
        else expected = 0x88888888;
        EXPECT_EQ (ymfm::inc_table[std::size_t (r)], expected) << r;
    }
    // From rate 44 on, each further four rates double the total increment.
    for (int r = 12; r < 60; r += 4)
    {
        // Sums the eight nibbles of rate r and of rate r + 4, but compares only pairs whose upper
        // rate is 48 or more. For example, r = 44 sums to 4 (0x10101010) and r = 48 sums to 8
        // (0x11111111).
        int sumLow = 0, sumHigh = 0;
        for (int s = 0; s < 8; ++s)
        {
            sumLow += int ((ymfm::inc_table[std::size_t (r)] >> (4 * s)) & 0xF);
            sumHigh += int ((ymfm::inc_table[std::size_t (r + 4)] >> (4 * s)) & 0xF);
        }
        if (r + 4 >= 48)
        {
            EXPECT_EQ (sumHigh, 2 * sumLow) << r;
        }
    }
}

TEST (OpuTables, PmDepthRowsAreTheListedShifts)
{
    // Each row holds eight two-digit hex bytes, and step s starts at character 3 × s. The
    // reference model uses a byte's low and high nibbles as the two right shifts applied to fnum
    // >> 6.
    const char* rows[8] = { "77 77 77 77 77 77 77 77", "77 77 77 77 72 72 72 72", "77 77 77 72 72 72 17 17",
                            "77 77 72 72 17 17 12 12", "77 77 72 17 17 17 12 07", "77 77 17 12 07 07 02 01",
                            "77 77 17 12 07 07 02 01", "77 77 17 12 07 07 02 01" };
    for (int s = 0; s < 8; ++s)
        for (int step = 0; step < 8; ++step)
            EXPECT_EQ (ymfm::pms_table[s][step], std::stoi (std::string (rows[s] + 3 * step, 2), nullptr, 16)) << s << "," << step;
}

TEST (OpuTables, PmAdjustmentReachesTheListedFnums)
{
    // fnum 4027 at block 0 with multiple 1 (doubled 2): the step is fnum >> 3.
    const std::uint32_t bf = 4027;
    const auto stepFor = [&] (int pm) { return ymfm::opu_registers::compute_phase_step (bf, 0, false, 2, 7, pm); };
    // A worked example through the reference rule: 4027 >> 6 = 62, pms_table[7][7] is 0x01, so the
    // adjustment is 31 + 62 = 93. That is shifted left 2 for pms 7, then right 2, and added four
    // times: 4027 + 372 = 4399.
    EXPECT_EQ (stepFor (7), 4399u >> 3);
    EXPECT_EQ (stepFor (-7), 3655u >> 3);
    // Block 4 in bits 13 and up doubles the block-0 step: (4399 << 4) >> 3 = 8798.
    EXPECT_EQ (ymfm::opu_registers::compute_phase_step (4u << 13 | 4399, 0, false, 2, 0, 0), 8798u);
    // With 0 where stepFor passes 7, a pm of 7 leaves fnum 4027 unadjusted, so the step is 4027 ×
    // 2.
    EXPECT_EQ (ymfm::opu_registers::compute_phase_step (4u << 13 | 4027, 0, false, 2, 0, 7), 8054u);
}

TEST (OpuTables, WaveformsEqualTheirRules)
{
    const ymfm::opu_registers regs;
    for (int i = 0; i < 1024; ++i)
    {
        // Bit 8 reads the quarter wave backwards and bit 9 is the sign, kept in bit 15. For
        // example, i = 300 (0x12C) has bit 8 set and low byte 44, so quarter = 211. Waveforms 1
        // and 3 double the attenuation, capped at 2137 (sin_table[0]). Waveforms 2 and 3 give the
        // maximum attenuation, with no sign, over the second half.
        const int quarter = (i & 0x100) ? 255 - (i & 0xFF) : (i & 0xFF);
        const int s = ymfm::sin_table[std::size_t (quarter)];
        const int sign = (i >> 9) & 1;
        const int sq = std::min (2 * s, 2137);
        EXPECT_EQ (regs.waveform (0)[i], s | (sign << 15)) << i;
        EXPECT_EQ (regs.waveform (1)[i], sq | (sign << 15)) << i;
        EXPECT_EQ (regs.waveform (2)[i], i < 512 ? s : 2137) << i;
        EXPECT_EQ (regs.waveform (3)[i], i < 512 ? sq : 2137) << i;
    }
}

// --- the engine against a plain reference ------------------------------------

TEST (OpuChip, MatchesThePlainReferenceSampleForSample)
{
    // A long run of random register traffic, weighted towards sounding notes,
    // PM and feedback, with quiet stretches long enough for the periodic
    // re-derivation and the reverb tails to matter.
    OpuChip chip;
    // Both models start from their default state and get identical writes, so any output
    // difference comes from the engine's derivation.
    opu_reference::Model ref;
    std::mt19937 rng (1234);
    // The fixed seed makes every run replay the same traffic. A new distribution is built on each
    // call, which costs nothing because it holds no state.
    const auto uni = [&] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    // Every write goes to both models in the same order, so their register images stay equal.
    const auto both = [&] (int a, int d) {
        chip.write (std::uint8_t (a), std::uint8_t (d));
        ref.write (std::uint8_t (a), std::uint8_t (d));
    };

    long compared = 0;
    int firstMismatch = -1;
    long nonZero = 0;
    std::vector<int> out (20000);
    for (int round = 0; round < 600 && firstMismatch < 0; ++round)
    {
        const int writes = uni (1, 12);
        for (int w = 0; w < writes; ++w)
        {
            // Three in ten writes key pairs (0x08). Two in ten hit 0x18–0x3F, including the
            // low-bit values 6 and 7 that the reference ignores. One in ten sets 0x60 levels,
            // mostly small so operators stay audible, with a random reverb bit 7. One in ten hits
            // the low registers. The remaining three in ten hit the six operator banks from 0x40
            // to 0xE0.
            const int kind = uni (0, 9);
            if (kind <= 2)
                both (0x08, uni (0, 127));
            else if (kind <= 4)
                both (0x18 + 8 * uni (0, 4) + uni (0, 7), uni (0, 255));
            else if (kind == 5)
                both (0x60 + uni (0, 31), uni (0, 3) == 0 ? uni (0, 255) : uni (0, 40) | (uni (0, 1) << 7));
            else if (kind == 6)
                both (uni (0, 0x17), uni (0, 255));
            else
                both (0x40 + 0x20 * uni (0, 5) + uni (0, 31), uni (0, 255));
        }
        // One round in ten renders 4000–20000 samples, enough to pass the reference's 4096-sample
        // re-derivation without writes. The rest render 1–600 samples.
        const int n = uni (0, 9) == 0 ? uni (4000, 20000) : uni (1, 600);
        chip.generate (out.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const int r = ref.sample();
            nonZero += r != 0;
            // Only the first mismatch is kept, as an index counted over every sample compared so
            // far. The round loop ends as soon as one is found.
            if (r != out[std::size_t (i)] && firstMismatch < 0)
                firstMismatch = int (compared + i);
        }
        compared += n;
    }
    EXPECT_EQ (firstMismatch, -1);
    // These guard against a pass that proves nothing: at least half a million samples must be
    // compared, and more than half of them must be non-zero.
    EXPECT_GT (compared, 500000);
    EXPECT_GT (nonZero, compared / 2);
}

// --- sound ---------------------------------------------------------------

TEST (OpuChip, A440CarrierPeaksAt8168AndRunsAt44005Hz)
{
    OpuChip chip;
    setupCarrier (chip, 0, {});
    keyCarrier (chip, 0);
    const auto x = render (chip, 57292);
    // 8168 is pow_table[0], the largest value an operator can return: zero log-sine attenuation at
    // the sine's peak and zero envelope attenuation.
    EXPECT_EQ (*std::max_element (x.begin(), x.end()), 8168);
    EXPECT_EQ (*std::min_element (x.begin(), x.end()), -8168);
    EXPECT_NEAR (measureFrequency (x, 0, OpuChip::sampleRate()), 440.05, 0.01);

    const auto state = chip.voiceState (0);
    // voiceState reports pitch from the registers, so it is compared more tightly than the
    // measured frequency.
    EXPECT_NEAR (state.frequency, 440.05, 0.005);
    EXPECT_FLOAT_EQ (state.level, 1.0f);
}

TEST (OpuChip, MultipleAndCoarseScaleTheOperatorFrequency)
{
    struct Case { int multiple, coarse; double ratio; };
    // The ratios follow the reference rule: multiple 0 counts as 1 and any other m as 2m, and the
    // product is halved when added to the phase. So 0 gives 0.5 and 2 gives 2. The coarse flag
    // scales the step by 181/128.
    for (const Case& k : { Case { 0, 0, 0.5 }, Case { 2, 0, 2.0 }, Case { 1, 1, 181.0 / 128.0 } })
    {
        OpuChip chip;
        CarrierSetup s;
        s.multiple = k.multiple;
        s.coarse = k.coarse;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        EXPECT_NEAR (measureFrequency (render (chip, 57292), 0, OpuChip::sampleRate()) / 440.05, k.ratio, 0.001) << k.multiple << "," << k.coarse;
    }
}

TEST (OpuChip, HalfSineWaveformsRestAt25InTheSecondHalf)
{
    for (int wave : { 2, 3 })
    {
        OpuChip chip;
        CarrierSetup s;
        s.waveform = wave;
        // fnum 4096 at block 3 gives (4096 << 3) >> 3 = 4096 per sample. Phase >> 10 then advances
        // the 1024-entry table index by 4 per sample.
        s.fnum = 4096; // step 4096 at block 3: one cycle per 256 samples
        s.block = 3;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        const auto x = render (chip, 512);
        // Phase after sample i is 4096 (i + 1): index (i + 1) * 4 mod 1024.
        for (int i = 0; i < 512; ++i)
        {
            const int index = ((i + 1) * 4) & 1023;
            if (index >= 512)
            {
                // With zero attenuation, 2137 gives v = 2137. pow_table[2137 & 0xFF] is
                // pow_table[89] = 6420, and 6420 >> (2137 >> 8) = 6420 >> 8 = 25.
                EXPECT_EQ (x[std::size_t (i)], 25) << wave << " " << i;
            }
            else
            {
                // The first half reads attenuations no larger than 2137, so it can only be 25 or
                // louder.
                EXPECT_GE (x[std::size_t (i)], 25) << wave << " " << i;
            }
        }
    }
}

TEST (OpuChip, EveryWaveformAtIndexZeroGivesTheZeroLevel)
{
    // fnum 0 gives phase step 0: the waveform is read at index 0 forever.
    for (int wave = 0; wave < 4; ++wave)
    {
        OpuChip chip;
        CarrierSetup s;
        s.waveform = wave;
        s.fnum = 0;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        const auto x = render (chip, 100);
        // Index 0 reads sin_table[0] = 2137 in every waveform. For waveform 1, min(2 × 2137, 2137)
        // is still 2137, and the sign is 0, so every waveform outputs 25.
        EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (int v) { return v == 25; })) << wave;
    }
}

TEST (OpuChip, PmSensitivityMakesThePitchFollowTheLfo)
{
    // Frequency over 50 ms windows: fixed without PM, swinging with it.
    const auto spread = [] (int pms) {
        OpuChip chip;
        CarrierSetup s;
        s.pms = pms;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        const auto x = render (chip, 57292);
        double lo = 1e9, hi = 0;
        // Windows of 2865 samples advance without overlap, and a partial window at the end is
        // dropped.
        for (std::size_t i = 0; i + 2865 <= x.size(); i += 2865)
        {
            const double f = measureFrequency (x, i, OpuChip::sampleRate(), i + 2865);
            lo = std::min (lo, f);
            hi = std::max (hi, f);
        }
        return std::make_pair (lo, hi);
    };
    const auto none = spread (0);
    // Without PM the pitch must hold to within 0.1 Hz across all windows.
    EXPECT_LT (none.second - none.first, 0.1);
    const auto deep = spread (7);
    // fnum 4027 swings to 4399 (+9.2 %) and 3655 (-9.2 %) at the LFO's extremes.
    EXPECT_GT (deep.second, 440.05 * 1.06);
    EXPECT_LT (deep.first, 440.05 * 0.94);
}

TEST (OpuChip, LfoRunsAt5point6Hz)
{
    // AM depth 3 on a 256-sample cycle: the per-cycle peak dips once per LFO period.
    OpuChip chip;
    CarrierSetup s;
    s.fnum = 4096;
    s.block = 3;
    s.ams = 3;
    s.amEnable = 1;
    setupCarrier (chip, 0, s);
    keyCarrier (chip, 0);
    // Renders 600 cycles of 256 samples, which is enough to cover many LFO periods.
    const auto x = render (chip, 256 * 600);
    std::vector<int> peaks;
    for (std::size_t i = 0; i + 256 <= x.size(); i += 256)
        peaks.push_back (*std::max_element (x.begin() + long (i), x.begin() + long (i + 256)));
    // Deepest point of each period: the AM value peaks at LFO counter 2^31.
    std::vector<double> dips;
    for (std::size_t i = 1; i + 1 < peaks.size(); ++i)
        if (peaks[i] < peaks[i - 1] && peaks[i] <= peaks[i + 1] && peaks[i] < 1000)
            dips.push_back (double (i) * 256.0);
    ASSERT_GE (dips.size(), 10u);
    const double period = (dips.back() - dips.front()) / double (dips.size() - 1);
    // The period is averaged over all dips between the first and the last.
    EXPECT_NEAR (OpuChip::sampleRate() / period, 5.600006, 0.05);
}

TEST (OpuChip, TwelveFullChannelsClampTo16Bits)
{
    OpuChip chip;
    // Twelve full-level carriers can sum to 12 × 8168 = 98016, far past 16 bits, so the output
    // must hit both clamps.
    for (int c = 0; c < 12; ++c)
        setupCarrier (chip, c, {});
    for (int k = 0; k < 6; ++k)
        keyPair (chip, k, 0xA);
    const auto x = render (chip, 2000);
    EXPECT_EQ (*std::max_element (x.begin(), x.end()), 32767);
    EXPECT_EQ (*std::min_element (x.begin(), x.end()), -32768);
}

TEST (OpuChip, WritesThatChangeNothingLeaveTheOutputIdentical)
{
    // Two chips with the same sounding setup; one also gets writes that have no
    // audible effect. Their outputs must match sample for sample.
    const auto setup = [] (OpuChip& chip) {
        CarrierSetup s;
        s.pms = 3;
        s.ams = 2;
        s.amEnable = 1;
        s.release = 3;
        setupCarrier (chip, 0, s);
        setupCarrier (chip, 3, s);
        keyCarrier (chip, 0);
        keyCarrier (chip, 3);
    };
    OpuChip plain, poked;
    setup (plain);
    setup (poked);

    // In the reference model, each of these lands where nothing is read. Channel writes with low
    // bits 6 or 7 are dropped. A key write with pair 6 or 7 is dropped. Registers 0x00–0x17 are
    // never read. Operator offsets 6, 7, 14, 15, 23 and 31 belong to no operator, since opOffset
    // only yields 0–5, 8–13, 16–21 and 24–29.
    const std::vector<std::pair<int, int>> noOps = {
        { 0x1E, 0x7F }, { 0x1F, 0xFF }, { 0x26, 0x38 }, { 0x27, 0x40 }, { 0x2E, 0x1F }, { 0x2F, 0x9F },
        { 0x36, 0x3F }, { 0x37, 0xBF }, { 0x3E, 0x7C }, { 0x3F, 0xFC }, { 0x08, 0x06 }, { 0x08, 0x7F },
        { 0x00, 0xFF }, { 0x07, 0x12 }, { 0x09, 0x55 }, { 0x16, 0x2E }, { 0x17, 0x9F },
        { 0x46, 0xFF }, { 0x67, 0x00 }, { 0x8E, 0x3F }, { 0xBF, 0xFF }, { 0xF7, 0x0F },
    };
    std::vector<int> a (300), b (300);
    for (int round = 0; round < 60; ++round)
    {
        plain.generate (a.data(), int (a.size()));
        for (const auto& [addr, data] : noOps)
            poked.write (std::uint8_t (addr), std::uint8_t (data));
        // Both chips get the same key-off midway, so the release path is compared too.
        if (round == 30)
        {
            keyPair (plain, 0, 0);
            keyPair (poked, 0, 0);
        }
        poked.generate (b.data(), int (b.size()));
        // ASSERT stops at the first differing round, so later rounds don't repeat the same
        // failure.
        ASSERT_EQ (a, b) << "round " << round;
    }
}

TEST (OpuChip, ChannelSelectBitPicksTheOddChannelOfThePair)
{
    // 0x18 with 0x83 gives channel 1 AM depth 3; channel 0 stays unmodulated.
    CarrierSetup s;
    s.amEnable = 1;
    s.fnum = 4096;
    s.block = 3;
    const auto peakSpread = [&] (int channel) {
        OpuChip chip;
        setupCarrier (chip, channel, s);
        chip.write (0x18, 0x83);
        keyCarrier (chip, channel);
        const auto x = render (chip, 20000);
        int lo = 1 << 20, hi = 0;
        for (std::size_t i = 0; i + 256 <= x.size(); i += 256)
        {
            const int peak = *std::max_element (x.begin() + long (i), x.begin() + long (i + 256));
            lo = std::min (lo, peak);
            hi = std::max (hi, peak);
        }
        return hi - lo;
    };
    // Channel 0's per-cycle peak never changes, while channel 1's moves by more than 4000 under
    // AM.
    EXPECT_EQ (peakSpread (0), 0);
    EXPECT_GT (peakSpread (1), 4000);
}

TEST (OpuChip, KeyWritesSetEachOperatorOfThePair)
{
    struct Case { int data; bool ch0, ch1; };
    // The low three bits pick the pair. Bits 3 and 4 key the two operators of the even channel,
    // and bits 5 and 6 key the odd channel. 0x18 keys channel 0, 0x60 keys channel 1 and 0x78 keys
    // both. Pair values 6 and 7 (0x06, 0x07) are ignored.
    for (const Case& k : { Case { 0x18, true, false }, Case { 0x78, true, true }, Case { 0x60, false, true },
                           Case { 0x06, false, false }, Case { 0x07, false, false } })
    {
        OpuChip chip;
        setupCarrier (chip, 0, {});
        setupCarrier (chip, 1, {});
        chip.write (0x08, std::uint8_t (k.data));
        render (chip, 1);
        EXPECT_EQ (chip.voiceState (0).level == 1.0f, k.ch0) << k.data;
        EXPECT_EQ (chip.voiceState (1).level == 1.0f, k.ch1) << k.data;
    }
}

TEST (OpuChip, DisabledOutputIsSilentWhileItsOperatorsRun)
{
    OpuChip reference, muted;
    for (OpuChip* chip : { &reference, &muted })
    {
        setupCarrier (*chip, 0, {});
        keyCarrier (*chip, 0);
    }
    // The reference folds 0x20 into 0x110, channel 0's feedback and output byte. 0x00 clears the
    // output bit (0x40), so the carrier is left out of the sum while both operators keep clocking.
    muted.write (0x20, 0x00);
    const auto silent = render (muted, 1000);
    EXPECT_TRUE (std::all_of (silent.begin(), silent.end(), [] (int v) { return v == 0; }));
    muted.write (0x20, 0x40);
    // The reference chip renders the same 1000 samples that the muted chip rendered silently, so
    // both chips are at the same sample count before the comparison.
    render (reference, 1000);
    EXPECT_EQ (render (muted, 1000), render (reference, 1000));
}

TEST (OpuChip, AttackRateDecidesTheFirstSampleLevel)
{
    struct Case { int attack; float level; };
    // A rate of 62 or more sets the attenuation to 0 at key-on, so 62 and 63 are at full level
    // after one sample. Rate 0 stays 0 after key scaling, and inc_table[0] is all zeros, so the
    // level never rises.
    for (const Case& k : { Case { 63, 1.0f }, Case { 62, 1.0f }, Case { 0, 0.0f } })
    {
        OpuChip chip;
        CarrierSetup s;
        s.attack = k.attack;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        render (chip, 1);
        EXPECT_NEAR (chip.voiceState (0).level, k.level, 1e-4) << k.attack;
        if (k.attack == 0)
        {
            const auto x = render (chip, 5000);
            EXPECT_TRUE (std::all_of (x.begin(), x.end(), [] (int v) { return v == 0; }));
        }
    }
}

TEST (OpuChip, SustainLevelsStopTheDecayAtTheirAttenuation)
{
    struct Case { int sl, attenuation; };
    // The sustain attenuation is sl × 32, except that 15 maps to 992. So 14 gives 448, and level =
    // 2^(-attenuation / 64).
    for (const Case& k : { Case { 1, 32 }, Case { 14, 448 }, Case { 15, 992 } })
    {
        OpuChip chip;
        CarrierSetup s;
        s.sustainLevel = k.sl;
        setupCarrier (chip, 0, s);
        // Offset 8 is channel 0's second operator, the carrier. 63 also clears bits 6 and 7 of
        // that byte.
        chip.write (0xA8, 63); // decay 1 at full speed, decay 2 off
        keyCarrier (chip, 0);
        render (chip, 4000);
        EXPECT_FLOAT_EQ (chip.voiceState (0).level, float (std::exp2 (-k.attenuation / 64.0))) << k.sl;
    }
}

TEST (OpuChip, ReleasePastTheReverbPointTakesTheReverbRate)
{
    // Release rate 0 (effective 2) would take minutes; with the reverb flag the
    // tail runs at rate 20 once the attenuation passes 192.
    const auto attenuationAfter = [] (bool reverb, int samples) {
        OpuChip chip;
        CarrierSetup s;
        s.release = 15;
        setupCarrier (chip, 0, s);
        keyCarrier (chip, 0);
        render (chip, 10);
        // Offset 8 is the carrier. Bit 7 is the reverb flag, and the low seven bits leave the
        // total level at 0 in both cases.
        chip.write (0x68, reverb ? 0x80 : 0x00);
        keyPair (chip, 0, 0);
        render (chip, samples);
        // Turns the reported level back into attenuation units of 1/64 of a doubling.
        return -64.0 * std::log2 (double (chip.voiceState (0).level));
    };
    // Release 15 gives rate 62: the drop past 192 is immediate, then the two differ.
    EXPECT_NEAR (attenuationAfter (false, 3000), 1023.0, 0.01);
    const double withReverb = attenuationAfter (true, 3000);
    EXPECT_GT (withReverb, 192.0);
    EXPECT_LT (withReverb, 400.0);
}

TEST (OpuChip, VoiceStateReportsRegisterPitchAndSilence)
{
    OpuChip chip;
    // A fresh chip reports every voice at the maximum attenuation of 1023.
    EXPECT_FLOAT_EQ (chip.voiceState (5).level, float (std::exp2 (-1023.0 / 64.0)));
    writePitch (chip, 5, 4027, 4);
    EXPECT_NEAR (chip.voiceState (5).frequency, 440.05, 0.005);
    writePitch (chip, 5, 2394, 4);
    EXPECT_NEAR (chip.voiceState (5).frequency, 261.60, 0.005);
    // Out-of-range voices report zero, for both frequency and level.
    EXPECT_EQ (chip.voiceState (12).frequency, 0.0);
    EXPECT_EQ (chip.voiceState (-1).level, 0.0f);
}

TEST (OpuChip, WriteObserverSeesEveryWriteInOrder)
{
    OpuChip chip;
    std::vector<std::pair<int, int>> seen;
    // A captureless lambda converts to a plain function pointer. The vector travels through the
    // context pointer.
    chip.setWriteObserver ([] (void* ctx, std::uint8_t a, std::uint8_t d) {
        static_cast<std::vector<std::pair<int, int>>*> (ctx)->emplace_back (a, d);
    }, &seen);
    chip.write (0x08, 0x18);
    chip.write (0x1E, 0x02);
    chip.write (0x60, 0x7F);
    // After the observer is cleared, the fourth write must not be recorded.
    chip.setWriteObserver (nullptr, nullptr);
    chip.write (0x61, 0x00);
    EXPECT_EQ (seen, (std::vector<std::pair<int, int>> { { 0x08, 0x18 }, { 0x1E, 0x02 }, { 0x60, 0x7F } }));
}

} // namespace
