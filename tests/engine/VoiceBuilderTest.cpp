/*
 * Tests voice::build, which assembles a VoiceRecord from named VoiceFields given with designated
 * initializers, so any field left out takes its default. The tests check that the init fields
 * reproduce initVoice, that every field reads back through the record's accessors, that the fixed
 * bytes come out as stored constants, and that fine detune is encoded as a sign and a magnitude.
 */
#include "VoiceBuilder.h"

#include <gtest/gtest.h>

using pss::voice::build;
using pss::voice::OperatorFields;
using pss::voice::VoiceFields;

TEST (VoiceBuilder, theInitVoiceFieldsBuildTheInitVoice)
{
    // Beyond the defaults, the init voice needs only op1's total level at 127 and a PM sensitivity
    // of 2.
    EXPECT_EQ (build ({ .op1 = { .tl = 127 }, .op2 = {}, .pms = 2 }), pss::voice::initVoice());
}

TEST (VoiceBuilder, everyFieldReadsBackThroughTheRecordAccessors)
{
    const VoiceFields fields {
        .op1 = { .mul = 0, .dt = -3, .tl = 45, .ar = 31, .d1 = 17, .sl = 9, .d2 = 5, .rr = 11, .srr = 2,
                 .wave = 3, .ksr = 2, .lksLo = 6, .lksHi = 13, .coarse = true, .am = false },
        .op2 = { .mul = 15, .dt = 7, .tl = 3, .ar = 62, .d1 = 40, .sl = 15, .d2 = 63, .rr = 0, .srr = 15,
                 .wave = 1, .ksr = 3, .lksLo = 15, .lksHi = 1, .coarse = false, .am = true },
        .fb = 5, .pms = 7, .ams = 3, .vibDelay = 127, .vib = true, .sus = true };
    const auto v = build (fields);

    const OperatorFields* ops[2] = { &fields.op1, &fields.op2 };
    for (int op = 0; op < 2; ++op)
    {
        SCOPED_TRACE (op);
        const auto& o = *ops[op];
        EXPECT_EQ (v.multiple (op), o.mul);
        // Detune reads back as a magnitude plus a downward flag, and their signed product must
        // equal the dt given; for example -3 is magnitude 3 with the flag set.
        EXPECT_EQ (v.detuneMagnitude (op) * (v.detuneDown (op) ? -1 : 1), o.dt);
        EXPECT_EQ (v.totalLevel (op), o.tl);
        // build never sets the reverb flag, so it reads false for both operators.
        EXPECT_FALSE (v.reverbFlag (op));
        EXPECT_EQ (v.attackRate (op), o.ar);
        EXPECT_EQ (v.decay1Rate (op), o.d1);
        EXPECT_EQ (v.sustainLevel (op), o.sl);
        EXPECT_EQ (v.decay2Rate (op), o.d2);
        EXPECT_EQ (v.releaseRate (op), o.rr);
        EXPECT_EQ (v.sustainReleaseRate (op), o.srr);
        EXPECT_EQ (v.waveform (op), o.wave);
        EXPECT_EQ (v.rateScaling (op), o.ksr);
        EXPECT_EQ (v.levelScaleLo (op), o.lksLo);
        EXPECT_EQ (v.levelScaleHi (op), o.lksHi);
        EXPECT_EQ (v.coarse600 (op), o.coarse);
        EXPECT_EQ (v.amEnable (op), o.am);
    }
    EXPECT_EQ (v.feedback(), 5);
    EXPECT_EQ (v.pmSensitivity(), 7);
    EXPECT_EQ (v.amSensitivity(), 3);
    EXPECT_EQ (v.vibratoDelay(), 127);
    EXPECT_TRUE (v.vibratoSwitch());
    EXPECT_TRUE (v.sustainSwitch());
}

TEST (VoiceBuilder, keepsTheStoredConventions)
{
    const auto v = build ({ .op1 = { .tl = 0 }, .op2 = { .tl = 0 }, .fb = 7 });
    EXPECT_EQ (v[14], 0x40 | (7 << 3)); // output-enable bit always stored
    // Bytes 16 to 18 hold these constants whatever the fields are.
    EXPECT_EQ (v[16], 0x9F);
    EXPECT_EQ (v[17], 0x0B);
    EXPECT_EQ (v[18], 0x2E);
    // Every byte from 22 to the end of the record stays zero.
    for (std::size_t i = 22; i < pss::VoiceRecord::kSize; ++i)
        EXPECT_EQ (v[i], 0) << i;
}

TEST (VoiceBuilder, fineDetuneIsSignAndMagnitude)
{
    struct Case { int dt; std::uint8_t highNibble; };
    // The high nibble is bit 7 for downward plus the magnitude in bits 4 to 6. So -3 gives 0x80 |
    // 0x30 = 0xB0, while 0 gives 0x00 and never 0x80.
    for (const auto& c : { Case { -3, 0xB0 }, Case { 3, 0x30 }, Case { 0, 0x00 }, Case { -7, 0xF0 } })
        EXPECT_EQ (build ({ .op1 = { .dt = c.dt }, .op2 = {} })[0] & 0xF0, c.highNibble) << c.dt;
}
