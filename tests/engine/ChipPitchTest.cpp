#include "ChipPitch.h"
#include "OpuChip.h"

#include "ChipSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{

using pss::ChipPitch;
using pss::OpuChip;

constexpr double kFinePerOctave = 384.0 * double (ChipPitch::kFineStep);

// The chip's frequency for a pair of pitch registers, as channel 0 reports it.
double chipFrequency (const ChipPitch& r)
{
    static OpuChip chip;
    chipsetup::writePitch (chip, 0, r.fnum, r.block);
    return chip.voiceState (0).frequency;
}

TEST (ChipPitch, WholeStepsOfTheFineRuleAreTheRomValuesFromBlock3UpExceptTheOddEntry)
{
    // Blocks 3 to 7 take the fnum as it is, so the rule and the ROM agree there
    // to the last unit, except where the ROM holds 3838 for 3808.
    for (int p = 4 * 384; p < 9 * 384; ++p)
    {
        const ChipPitch fine = ChipPitch::ofFinePitch (std::int64_t (p) * ChipPitch::kFineStep);
        const ChipPitch rom = ChipPitch::ofSteps (p);
        EXPECT_EQ (fine.block, rom.block) << p;
        if (p % 384 == 257)
            EXPECT_EQ (rom.fnum - fine.fnum, 3838 - 3808) << p;
        else
            EXPECT_EQ (fine.fnum, rom.fnum) << p;
    }
}

TEST (ChipPitch, AFinePitchSoundsAtTheChipFrequencyNearestTheRuleAtTheKeyboardsBlock)
{
    const double unitHz = OpuChip::sampleRate() / 1048576.0; // one phase unit per sample
    int checked = 0;
    // A stride that lands on every kind of fraction, from note 12 up to note 117,
    // where block 7 runs out of fnum bits.
    for (std::int64_t fine = 12 * 32 * ChipPitch::kFineStep; fine < 117 * 32 * ChipPitch::kFineStep; fine += 12347)
    {
        const ChipPitch r = ChipPitch::ofFinePitch (fine);
        const std::int64_t octave = (fine >> ChipPitch::kFineBits) / 384;
        ASSERT_EQ (r.block, std::min<std::int64_t> (octave - 1, 7)) << fine;

        // Neighbouring chip frequencies at this block lie `spacing` apart; the
        // rule is interpolated between whole steps to within 1/500 of an fnum.
        const double target = ChipPitch::pitchZeroHz() * std::exp2 (double (fine) / kFinePerOctave);
        const double spacing = unitHz * std::exp2 (std::max (r.block, 3) - 3);
        EXPECT_LE (std::abs (chipFrequency (r) - target), spacing * (0.5 + 0.002)) << fine;
        ++checked;
    }
    EXPECT_GT (checked, 10000);
}

TEST (ChipPitch, FinePitchesBeyondTheChipAreHeldAtItsEnds)
{
    const ChipPitch top = ChipPitch::ofFinePitch (130 * 32 * ChipPitch::kFineStep);
    EXPECT_EQ (top, (ChipPitch { 7, 8191 }));
    EXPECT_EQ (ChipPitch::ofFinePitch (INT64_MAX), top);

    // Below note 0 the chip's steps are coarse but the nearest still holds,
    // down to four octaves below it.
    const double unitHz = OpuChip::sampleRate() / 1048576.0;
    const ChipPitch low = ChipPitch::ofFinePitch (-12 * 32 * ChipPitch::kFineStep);
    EXPECT_EQ (low.block, 0);
    EXPECT_NEAR (chipFrequency (low), ChipPitch::pitchZeroHz() / 2, unitHz / 2);
    const ChipPitch lowest = ChipPitch::ofFinePitch (-4 * 384 * ChipPitch::kFineStep);
    EXPECT_EQ (ChipPitch::ofFinePitch (INT64_MIN), lowest);
    EXPECT_NEAR (chipFrequency (lowest), ChipPitch::pitchZeroHz() / 16, unitHz / 2);
}

TEST (ChipPitch, FinePitchOfAFrequencyInvertsTheRule)
{
    EXPECT_EQ (ChipPitch::finePitchOf (ChipPitch::pitchZeroHz()), 0);
    EXPECT_EQ (ChipPitch::finePitchOf (ChipPitch::pitchZeroHz() * 2), 384 * ChipPitch::kFineStep);
    // A at 440 Hz lies 0.16 cents below the keyboard's own A (pitch 69 * 32).
    const double cents = double (ChipPitch::finePitchOf (440.0) - 69 * 32 * ChipPitch::kFineStep) / kFinePerOctave * 1200.0;
    const double halfUnitCents = 0.5 / kFinePerOctave * 1200.0;
    EXPECT_NEAR (cents, 1200.0 * std::log2 (440.0 / (ChipPitch::pitchZeroHz() * std::exp2 (69 / 12.0))), halfUnitCents);
    EXPECT_NEAR (cents, -0.16, 0.01);

    // Nothing above 0 Hz (or not a number at all) is as low as it goes.
    const std::int64_t lowest = ChipPitch::finePitchOf (1e-300);
    for (double hz : { 0.0, -440.0, std::nan ("") })
        EXPECT_EQ (ChipPitch::finePitchOf (hz), lowest) << hz;
    EXPECT_EQ (ChipPitch::finePitchOf (1e300), -lowest);
}

} // namespace
