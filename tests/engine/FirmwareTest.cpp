/*
 * Tests drive a Firmware over an OpuChip through the Rig harness, which logs every register write
 * with the number of chip samples generated before it. They compare the logged address/data pairs,
 * slot state and measured output against expected values. Each test builds its own Rig, so the
 * writes made at construction stay in the log until clearLog() is called. run(n) alternates one
 * chip sample with one firmware clock, so a write's sample stamp also counts clocks. The groups
 * cover write order, channel allocation and stealing, pitch, timer-driven effects, and voice bytes
 * that must pass through every path unchanged.
 */
#include "FactoryBank.h"
#include "Firmware.h"
#include "OpuChip.h"
#include "VoiceRecord.h"

#include "FirmwareRig.h"
#include "SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using pss::Firmware;
using pss::OpuChip;
using firmwarerig::Rig;
using firmwarerig::Write;

using Pairs = std::vector<std::pair<int, int>>;

// --- write orders --------------------------------------------------------------

TEST (Firmware, ResetKeysOffAndWritesTheStaticImagesOfEveryChannel)
{
    Rig rig;
    const auto& v = pss::rom::kPresets[0];
    const Pairs written = rig.rec.pairs();
    // The head is ten global writes (six to 0x08 with data 0 to 5, then four more) followed by the
    // twelve static writes of channel 0, built from preset 0's bytes.
    const Pairs head (written.begin(), written.begin() + 22);
    const Pairs expected = {
        { 0x08, 0 }, { 0x08, 1 }, { 0x08, 2 }, { 0x08, 3 }, { 0x08, 4 }, { 0x08, 5 },
        { 0x17, 0x0B }, { 0x17, 0x9F }, { 0x16, 0x2E }, { 0x1E, 0x02 },
        { 0x40, v[0] }, { 0x80, v[6] }, { 0xA0, v[8] }, { 0xC0, v[10] },
        { 0x48, v[1] }, { 0x88, v[7] }, { 0xA8, v[9] }, { 0xC8, v[11] },
        { 0x20, (v[14] & 0x38) | 0x40 }, { 0xE0, v[12] }, { 0xE8, v[13] }, { 0x18, v[15] & 0x03 },
    };
    EXPECT_EQ (head, expected);
    // Ten global writes plus twelve static writes for each of twelve channels: 10 + 144 = 154.
    EXPECT_EQ (rig.rec.writes.size(), 10u + 12u * 12u);
    // Channel 1 uses the odd half of pair 0: operator offsets 0x10 / 0x18 and select bit 7.
    EXPECT_EQ (written[22], std::make_pair (0x50, int (v[0])));
    // Index 30 is channel 1's ninth write (22 + 8), the same slot as 0x20 at index 18 in channel
    // 0's block (10 + 8).
    EXPECT_EQ (written[30], std::make_pair (0x20, 0x80 | (v[14] & 0x38) | 0x40));
}

TEST (Firmware, NoteOnWritesLevelsPitchDepthsThenKey)
{
    Rig rig;
    rig.fw.setVoice (pss::voice::initVoice());
    rig.clearLog();
    rig.fw.noteOn (60, 127);
    // The order is the 0xE8 static image, modulator and carrier levels, the three pitch writes,
    // the depth write, and last the key write, so the key goes on only after the pitch is set.
    const Pairs expected = { { 0xE8, 0x07 }, { 0x60, 0x7F }, { 0x68, 0x00 }, { 0x28, 0x05 },
                             { 0x30, 0x1A }, { 0x38, 0x30 }, { 0x18, 0x00 }, { 0x08, 0x18 } };
    EXPECT_EQ (rig.rec.pairs(), expected);

    const auto x = rig.run (57292);
    EXPECT_NEAR (measureFrequency (x, 0, OpuChip::sampleRate()), 261.60, 0.02);
    EXPECT_NEAR (rig.chip.voiceState (0).frequency, 261.60, 0.005);
    // A peak of 8168 pins the output level of the INIT voice at full velocity.
    EXPECT_EQ (*std::max_element (x.begin(), x.end()), 8168);
}

TEST (Firmware, SetVoiceRewritesEveryChannelButLeavesKeysAndPitches)
{
    Rig rig;
    rig.fw.noteOn (60, 100);
    rig.run (10);
    rig.clearLog();
    rig.fw.setVoice (pss::voice::initVoice());
    const Pairs written = rig.rec.pairs();
    // setVoice writes neither the key register 0x08 nor anything in 0x28..0x3F, so a sounding note
    // keeps its key state and pitch.
    EXPECT_TRUE (std::none_of (written.begin(), written.end(), [] (const auto& w) {
        return w.first == 0x08 || (w.first >= 0x28 && w.first < 0x40);
    }));
    // Every channel: eleven static writes and its depths; channel 0, in use,
    // also gets its two levels between them.
    EXPECT_EQ (written.size(), 12u * 12u + 2u);
    EXPECT_EQ (written[11], std::make_pair (0x60, 0x7F));
    // Indices 11 and 12 fall right after channel 0's eleven static writes; at velocity 100 the
    // carrier level is 0 + 3.
    EXPECT_EQ (written[12], std::make_pair (0x68, 3)); // INIT carrier level 0 + velocity 100
    EXPECT_TRUE (rig.fw.slot (0).keyed);
}

TEST (Firmware, NotesOutsideTheKeyboardAreIgnored)
{
    Rig rig;
    rig.clearLog();
    // Notes 23 and 109 lie just outside 24..108 and produce no writes at all, while 24 and 108 are
    // accepted.
    rig.fw.noteOn (23, 100);
    rig.fw.noteOn (109, 100);
    EXPECT_TRUE (rig.rec.writes.empty());
    rig.fw.noteOn (24, 100);
    rig.fw.noteOn (108, 100);
    EXPECT_TRUE (rig.fw.slot (0).held && rig.fw.slot (1).held);
    EXPECT_EQ (rig.fw.slot (0).note, 24);
    EXPECT_EQ (rig.fw.slot (1).note, 108);
}

TEST (Firmware, VelocityZeroReleasesLikeNoteOff)
{
    Rig rig;
    rig.fw.noteOn (60, 100);
    rig.fw.noteOn (60, 0);
    EXPECT_FALSE (rig.fw.slot (0).held);
    EXPECT_FALSE (rig.fw.slot (0).keyed);
    // The release's key write carries data 0 and is stamped at sample 0 because no sample has run
    // yet.
    EXPECT_EQ (rig.rec.writes.back(), (Write { 0, 0x08, 0x00 }));
}

TEST (Firmware, VelocityAttenuatesOnlyTheCarrierUpTo127)
{
    struct Case { int carrierLevel, velocity, written; };
    // Written carrier level is the voice's level plus a velocity attenuation, capped at 127:
    // velocity 127 adds 0, 64 adds 8 (10 → 18), 1 adds 31, and 120 + 31 caps at 127. Velocity 300
    // acts like 127, and the modulator level stays 0x7F throughout.
    for (const Case& k : { Case { 0, 127, 0 }, Case { 0, 1, 31 }, Case { 120, 1, 127 }, Case { 10, 64, 18 }, Case { 0, 300, 0 } })
    {
        Rig rig;
        auto v = pss::voice::initVoice();
        v[3] = std::uint8_t (k.carrierLevel);
        rig.fw.setVoice (v);
        rig.clearLog();
        rig.fw.noteOn (60, k.velocity);
        EXPECT_EQ (rig.rec.pairs()[1], std::make_pair (0x60, 0x7F)) << k.velocity;
        EXPECT_EQ (rig.rec.pairs()[2], std::make_pair (0x68, k.written)) << k.carrierLevel << "," << k.velocity;
    }
}

TEST (Firmware, KeyScalingPicksLowOrHighCurveByNote)
{
    // OP1 curves: low 7 (-3 at column 0), high 4 (+3 from column 15); OP2 curves: low 15, high 10.
    struct Case { int note, op1, op2; };
    // Both levels start at 40, and bytes 4 and 5 choose the curves described above.
    auto v = pss::voice::initVoice();
    v[2] = 40;
    v[3] = 40;
    v[4] = 0x47;
    v[5] = 0xAF;
    // Note 24 takes the low curves (37 and 75), 59 is the last note on them, 60 is the first on
    // the high curves and is unchanged, and 101 and 108 show OP1 at its +3 ceiling.
    for (const Case& k : { Case { 24, 37, 75 }, Case { 59, 40, 41 }, Case { 60, 40, 40 }, Case { 101, 43, 74 }, Case { 108, 43, 75 } })
    {
        Rig rig;
        rig.fw.setVoice (v);
        rig.clearLog();
        rig.fw.noteOn (k.note, 127);
        EXPECT_EQ (rig.rec.pairs()[1], std::make_pair (0x60, k.op1)) << k.note;
        EXPECT_EQ (rig.rec.pairs()[2], std::make_pair (0x68, k.op2)) << k.note;
    }
}

// --- allocation and stealing ----------------------------------------------------

TEST (Firmware, AllocationTakesTheLowestChannelNotHeld)
{
    Rig rig;
    rig.fw.noteOn (60, 100);
    rig.fw.noteOn (62, 100);
    rig.fw.noteOn (64, 100);
    rig.fw.noteOff (62);
    // Channel 1, freed by noteOff(62), wins over the never-used channel 3 because the lowest
    // channel that is not held is chosen.
    EXPECT_EQ (rig.fw.allocate(), 1);
    rig.fw.noteOn (65, 100);
    EXPECT_EQ (rig.fw.slot (1).note, 65);
    EXPECT_EQ (rig.fw.slot (3).note, -1);
}

TEST (Firmware, ThirteenthNoteStealsTheOldestWithOneSampleKeyedOff)
{
    Rig rig;
    for (int i = 0; i < 12; ++i)
    {
        rig.fw.noteOn (48 + i, 100);
        // Three samples between notes give each note a distinct age, so the oldest is well
        // defined.
        rig.run (3);
    }
    rig.fw.noteOff (48);
    // Channel 0 is only releasing, so note 70 takes it without a steal.
    rig.fw.noteOn (70, 100); // reuses channel 0, which is only releasing
    rig.run (3);
    EXPECT_EQ (rig.fw.allocate(), 1); // channel 1 now holds the oldest note

    rig.clearLog();
    const long before = rig.rec.samples;
    rig.fw.noteOn (80, 100);
    // The steal keys channel 1 off in the same sample; the key-on follows at before + 1, so the
    // stolen channel is silent for exactly one sample while retrigger marks the pending key-on.
    EXPECT_EQ (rig.rec.writes.front(), (Write { before, 0x08, 0x18 })); // channel 1 off, channel 0 stays on
    EXPECT_TRUE (rig.fw.slot (1).retrigger);
    EXPECT_EQ (rig.fw.slot (1).note, 80);
    rig.run (2);
    std::vector<Write> keys;
    for (const auto& w : rig.rec.writes)
        if (w.address == 0x08)
            keys.push_back (w);
    EXPECT_EQ (keys, (std::vector<Write> { { before, 0x08, 0x18 }, { before + 1, 0x08, 0x78 } }));
    EXPECT_TRUE (rig.fw.slot (1).keyed);
}

TEST (Firmware, TwoStealsInOneSampleKeyOnTogetherInChannelOrder)
{
    Rig rig;
    for (int i = 0; i < 12; ++i)
        rig.fw.noteOn (48 + i, 100);
    rig.run (5);
    rig.clearLog();
    rig.fw.noteOn (80, 100);
    rig.fw.noteOn (81, 100);
    EXPECT_EQ (rig.fw.slot (0).note, 80);
    EXPECT_EQ (rig.fw.slot (1).note, 81);
    rig.run (3);
    std::vector<Write> keys;
    for (const auto& w : rig.rec.writes)
        if (w.address == 0x08)
            keys.push_back (w);
    // Notes 80 and 81 steal channels 0 and 1. Both key-offs are stamped at sample 5 and both
    // key-ons at sample 6, channel 0 first.
    EXPECT_EQ (keys, (std::vector<Write> { { 5, 0x08, 0x60 }, { 5, 0x08, 0x00 }, { 6, 0x08, 0x18 }, { 6, 0x08, 0x78 } }));
}

TEST (Firmware, NoteOffReleasesEveryChannelHoldingTheNote)
{
    Rig rig;
    rig.fw.noteOn (60, 100);
    rig.fw.noteOn (60, 90);
    rig.fw.noteOn (64, 90);
    rig.fw.noteOff (60);
    EXPECT_FALSE (rig.fw.slot (0).held);
    EXPECT_FALSE (rig.fw.slot (1).held);
    EXPECT_TRUE (rig.fw.slot (2).held);
    EXPECT_EQ (rig.fw.slot (0).note, 60); // kept for the release
    rig.fw.allNotesOff();
    EXPECT_FALSE (rig.fw.slot (2).held);
    EXPECT_FALSE (rig.fw.slot (2).keyed);
}

// --- pitch ----------------------------------------------------------------

TEST (Firmware, Note69SoundsAt44005Hz)
{
    Rig rig;
    rig.fw.setVoice (pss::voice::initVoice());
    rig.fw.noteOn (69, 127);
    // The INIT voice at note 69 measures 440.05 Hz, not exactly 440.
    EXPECT_NEAR (measureFrequency (rig.run (57292), 0, OpuChip::sampleRate()), 440.05, 0.01);
}

TEST (Firmware, PitchBendStepsFollowTheRange)
{
    struct Case { int value, range, offset; };
    // At range 12, full bend moves ±384 steps, which is 12 semitones × 32. Even 8191 already gives
    // -6, so the position is coarse. Values 20000 and -5 clamp to the ends (±64 at range 2), and
    // range 0 gives no offset.
    for (const Case& k : { Case { 8192, 12, 0 }, Case { 16383, 12, 384 }, Case { 0, 12, -384 }, Case { 8191, 12, -6 },
                           Case { 8320, 12, 6 }, Case { 8063, 1, -1 }, Case { 8191, 1, 0 }, Case { 8448, 1, 1 },
                           Case { 20000, 2, 64 }, Case { -5, 2, -64 }, Case { 16383, 0, 0 } })
    {
        Rig rig;
        rig.fw.setBendRange (k.range);
        rig.fw.setPitchBend (k.value);
        EXPECT_EQ (rig.fw.bendOffsetSteps(), k.offset) << k.value << " range " << k.range;
    }
}

TEST (Firmware, BendRangeChangeWhileCentredWritesNothing)
{
    Rig rig;
    rig.fw.noteOn (60, 100);
    rig.clearLog();
    rig.fw.setBendRange (2);
    // 8200 gives the same offset as 8192, so nothing is rewritten, and the range of 40 is clamped
    // to 12.
    rig.fw.setPitchBend (8200); // same coarse position as the centre
    EXPECT_TRUE (rig.rec.writes.empty());
    rig.fw.setBendRange (40);
    EXPECT_EQ (rig.fw.bendRangeSemitones(), 12);
}

TEST (Firmware, TopNoteWithFullBendHoldsAtBlock7Fnum8054)
{
    Rig rig;
    rig.fw.noteOn (108, 100);
    rig.clearLog();
    rig.fw.setPitchBend (16383);
    const Pairs expected = { { 0x28, 0x1D }, { 0x30, 0x36 }, { 0x38, 0x7C } };
    // With full bend on note 108 the three pitch writes hold at block 7, fnum 8054, and no other
    // register is touched.
    EXPECT_EQ (rig.rec.pairs(), expected);
}

TEST (Firmware, PitchWritesCoverEveryBlock)
{
    // p = note * 32 + tuning + bend; fnum from the table at the octave's block,
    // halved below p = 384 and doubled from p = 3456 on.
    struct Case { int note, tuning, bend, block, fnum; };
    for (const Case& k : { Case { 24, 0, 8192, 1, 2394 }, Case { 24, -16, 8192, 0, 4653 }, Case { 33, 0, 8192, 1, 4027 },
                           Case { 24, 0, 0, 0, 2394 }, Case { 24, -16, 0, 0, 4653 >> 1 }, Case { 105, 0, 8192, 7, 4027 },
                           Case { 108, 0, 8192, 7, 4788 }, Case { 108, 16, 8192, 7, 2465 << 1 }, Case { 68, 1, 8192, 4, 3838 } })
    {
        Rig rig;
        rig.fw.setTuning (k.tuning);
        rig.fw.setPitchBend (k.bend);
        rig.fw.noteOn (k.note, 100);
        // The chip frequency is ((fnum << block) >> 3) × sampleRate / 2^20, so matching it exactly
        // pins both block and fnum. For example, tuning -16 on note 24 drops below 384 and uses
        // block 0 with 4653, and full negative bend halves that to 4653 >> 1.
        const double expected = double ((k.fnum << k.block) >> 3) * OpuChip::sampleRate() / 1048576.0;
        EXPECT_DOUBLE_EQ (rig.chip.voiceState (0).frequency, expected) << k.note << " " << k.tuning << " " << k.bend;
    }
}

TEST (Firmware, TuningClampsAtHalfASemitone)
{
    const auto frequencyAt = [] (int tuning) {
        Rig rig;
        rig.fw.noteOn (69, 100);
        rig.fw.setTuning (tuning);
        return std::make_pair (rig.fw.tuningSteps(), rig.chip.voiceState (0).frequency);
    };
    // Tuning beyond ±16 clamps to ±16, and +16 raises the frequency by half a semitone, consistent
    // with 32 steps per semitone.
    EXPECT_EQ (frequencyAt (20), frequencyAt (16));
    EXPECT_EQ (frequencyAt (20).first, 16);
    EXPECT_EQ (frequencyAt (-20), frequencyAt (-16));
    EXPECT_EQ (frequencyAt (-20).first, -16);
    EXPECT_NEAR (frequencyAt (16).second / frequencyAt (0).second, std::exp2 (0.5 / 12), 0.001);
}

// --- timers ---------------------------------------------------------------

// Spread of the measured frequency over 50 ms windows.
double frequencySpread (const std::vector<int>& x, std::size_t from, std::size_t to)
{
    double lo = 1e9, hi = 0;
    // Windows are 2865 samples long, and a partial window at the end is skipped.
    for (std::size_t i = from; i + 2865 <= to; i += 2865)
    {
        const double f = measureFrequency (x, i, OpuChip::sampleRate(), i + 2865);
        lo = std::min (lo, f);
        hi = std::max (hi, f);
    }
    return hi - lo;
}

TEST (Firmware, VibratoDelayHoldsTheDepthsFor22Ticks)
{
    Rig rig;
    rig.fw.setVoice (pss::rom::kPresets[99]); // vibrato delay 11, PM sensitivity 3
    rig.fw.setVibrato (true);
    rig.clearLog();
    rig.fw.noteOn (69, 127);
    // The run covers the 22-tick delay and then 20000 more samples of vibrato.
    const auto x = rig.run (22 * 745 + 20000);

    std::vector<Write> depths;
    for (const auto& w : rig.rec.writes)
        if (w.address == 0x18)
            depths.push_back (w);
    // The timer ticks on every 745th clock since construction.
    EXPECT_EQ (depths, (std::vector<Write> { { 0, 0x18, 0x00 }, { 22 * 745, 0x18, 0x30 } }));

    // While the depth is held at 0 the pitch barely moves (below 0.2 Hz), and after the tick at 22
    // × 745 it swings by more than 3 Hz.
    EXPECT_LT (frequencySpread (x, 0, 22 * 745), 0.2);
    EXPECT_GT (frequencySpread (x, 22 * 745 + 1, x.size()), 3.0);
}

TEST (Firmware, VibratoSwitchedOnDuringTheDelayAppliesAtOnce)
{
    Rig rig;
    rig.fw.setVoice (pss::rom::kPresets[99]);
    rig.fw.noteOn (69, 127);
    rig.run (100);
    rig.clearLog();
    // Switching vibrato on writes each of the six depth registers 0x18..0x1D twice, first 0x30
    // then 0xB0, even though the delay is still running.
    rig.fw.setVibrato (true);
    Pairs expected;
    for (int k = 0; k < 6; ++k)
    {
        expected.emplace_back (0x18 + k, 0x30);
        expected.emplace_back (0x18 + k, 0xB0);
    }
    EXPECT_EQ (rig.rec.pairs(), expected);
    EXPECT_EQ (rig.fw.slot (0).vibratoDelay, 22); // still counting; its expiry rewrites the same value
}

TEST (Firmware, PortamentoGlidesAnOctaveIn32StepsOf449Samples)
{
    Rig rig;
    rig.fw.setVoice (pss::voice::initVoice());
    rig.fw.setPortamento (true);
    rig.fw.noteOn (60, 127);
    // The first note has no earlier pitch to glide from, so its pitch starts at its target, 60 ×
    // 32.
    EXPECT_EQ (rig.fw.slot (0).pitch, 60 * 32); // no previous note: no glide
    rig.fw.noteOn (72, 127);
    EXPECT_EQ (rig.fw.slot (1).pitch, 60 * 32);
    EXPECT_EQ (rig.fw.slot (1).targetPitch, 72 * 32);
    rig.clearLog();
    // 40 × 449 samples is longer than the 32 steps the glide needs, so the log shows exactly 32
    // pitch writes 449 samples apart, ending at 72 × 32 and 523.20 Hz.
    rig.run (40 * 449);

    std::vector<long> tickSamples;
    for (const auto& w : rig.rec.writes)
    {
        ASSERT_EQ (w.data & 0x80, 0x80) << "only channel 1 glides";
        if (w.address == 0x38)
            tickSamples.push_back (w.sample);
    }
    ASSERT_EQ (tickSamples.size(), 32u);
    for (std::size_t i = 1; i < tickSamples.size(); ++i)
        EXPECT_EQ (tickSamples[i] - tickSamples[i - 1], 449);
    EXPECT_EQ (rig.fw.slot (1).pitch, 72 * 32);
    EXPECT_NEAR (rig.chip.voiceState (1).frequency, 523.20, 0.01);
}

TEST (Firmware, SustainSwitchAndPedalSelectTheSustainedReleaseImage)
{
    // FACTORY 0: bytes 12/13 = 0x17/0x0A, sustain releases 3 and 6.
    struct Case { bool sw, pedal; int op1, op2; };
    for (const Case& k : { Case { false, false, 0x17, 0x0A }, Case { true, false, 0x13, 0x06 },
                           Case { false, true, 0x13, 0x06 }, Case { true, true, 0x13, 0x06 } })
    {
        Rig rig;
        rig.fw.noteOn (60, 100);
        rig.fw.noteOn (64, 100);
        rig.fw.noteOff (64); // channel 1 releasing, channel 0 held
        rig.clearLog();
        rig.fw.setSustain (k.sw);
        rig.fw.setSustainController (k.pedal);
        // The last setter rewrote every channel, held or releasing.
        const Pairs written = rig.rec.pairs();
        const Pairs all (written.end() - 24, written.end());
        for (int c = 0; c < 12; ++c)
        {
            // Channel c writes at offset m = (c >> 1) | ((c & 1) << 4); for example, c = 3 gives 1
            // | 16 = 17, so 0xF1 and 0xF9.
            const int m = (c >> 1) | ((c & 1) << 4);
            EXPECT_EQ (all[std::size_t (2 * c)], std::make_pair (0xE0 + m, k.op1)) << c;
            EXPECT_EQ (all[std::size_t (2 * c + 1)], std::make_pair (0xE8 + m, k.op2)) << c;
        }
        rig.clearLog();
        rig.fw.noteOff (60);
        // On release, channel 0 rewrites its two release images before the key-off write.
        const Pairs expected = { { 0xE0, k.op1 }, { 0xE8, k.op2 }, { 0x08, 0x00 } };
        EXPECT_EQ (rig.rec.pairs(), expected) << k.sw << k.pedal;
    }
}

TEST (Firmware, ReverbSwitchSetsBit7OfUsedChannelsLevels)
{
    Rig rig;
    rig.fw.setVoice (pss::voice::initVoice());
    rig.fw.noteOn (60, 127);
    rig.clearLog();
    rig.fw.setReverb (true);
    // Only channel 0 is in use, so only its two levels change, each with bit 7 set: 0x7F → 0xFF
    // and 0x00 → 0x80.
    EXPECT_EQ (rig.rec.pairs(), (Pairs { { 0x60, 0xFF }, { 0x68, 0x80 } }));
}

TEST (Firmware, UnreadBytesSurviveEveryPath)
{
    auto v = pss::voice::initVoice();
    // Unread bytes get distinct patterns and partly read bytes get high bits set. Every path that
    // follows (voice, switches, twenty notes with stealing, bend, tuning, all notes off, reset)
    // must return the same bytes from currentVoice, and reset must zero the vibrato delay.
    const std::uint8_t extra[] = { 16, 17, 18, 22, 24, 25, 26, 27, 28, 29, 30, 31 };
    for (auto i : extra)
        v[i] = std::uint8_t (0xA5 ^ (i * 37));
    v[14] |= 0x87;
    v[15] |= 0x8C;
    v[19] |= 0xF0;
    v[20] |= 0x70;
    v[21] = 0x85; // bit 7 unread: delay 5
    v[23] = 0xFF;
    Rig rig;
    rig.fw.setVoice (v);
    rig.fw.setVibrato (true);
    rig.fw.setSustain (true);
    rig.fw.setReverb (true);
    rig.fw.setPortamento (true);
    for (int n = 40; n < 60; ++n)
        rig.fw.noteOn (n, 80);
    rig.run (5000);
    rig.fw.setPitchBend (0);
    rig.fw.setTuning (-3);
    rig.fw.allNotesOff();
    rig.fw.reset();
    EXPECT_EQ (rig.fw.currentVoice(), v);
    EXPECT_EQ (rig.fw.slot (0).vibratoDelay, 0);
}

} // namespace
