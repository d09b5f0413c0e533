/*
 * Checks the field table that VoiceRecord's generic get and set go through. Each field must read
 * and write the same bits as a hand-written restatement in OldLayout, and together the fields must
 * cover the record's read bits once each. The signed fine detune and withSwitches must also keep
 * the bit layout. ByteSweep runs the record's accessors and the restated ones side by side on one
 * byte of a background record. It counts wrong reads, wrong writes, and writes that reach other
 * bytes.
 */
#include "../ByteSweep.h"
#include "VoiceRecord.h"

#include <gtest/gtest.h>

#include <array>

using pss::VoiceRecord;
namespace voice = pss::voice;

namespace
{
    // How the record's bits were read and written one field at a time before the field
    // table: `read` is the field's old accessor on its byte; a write kept the `keep` bits
    // of the byte and put the value at `shift`.
    struct OldLayout
    {
        voice::Field field;
        int byte; // OP1's byte for an operator field
        // Extracts the field from the whole byte; for example, detuneMagnitude takes bits 4 to 6.
        int (*read) (int b);
        // Mask of the bits a write leaves untouched; the write may change only the complement
        // within the byte.
        int keep;
        // Bit position where the written value starts.
        int shift;
    };

    // One row per field. The first test requires the row count to equal voice::fieldCount, so a
    // new field needs a row here. For a per-operator field the row gives OP1's byte, and OP2's is
    // the byte after it.
    const OldLayout kOldLayouts[] {
        { voice::multiple,           0,  [] (int b) { return b & 0x0F; },               0xF0, 0 },
        { voice::detuneMagnitude,    0,  [] (int b) { return (b >> 4) & 0x07; },        0x8F, 4 },
        { voice::detuneDown,         0,  [] (int b) { return (b & 0x80) != 0 ? 1 : 0; }, 0x7F, 7 },
        { voice::totalLevel,         2,  [] (int b) { return b & 0x7F; },               0x80, 0 },
        { voice::reverbFlag,         2,  [] (int b) { return (b & 0x80) != 0 ? 1 : 0; }, 0x7F, 7 },
        { voice::levelScaleLo,       4,  [] (int b) { return b & 0x0F; },               0xF0, 0 },
        { voice::levelScaleHi,       4,  [] (int b) { return b >> 4; },                 0x0F, 4 },
        { voice::attackRate,         6,  [] (int b) { return b & 0x3F; },               0xC0, 0 },
        { voice::rateScaling,        6,  [] (int b) { return b >> 6; },                 0x3F, 6 },
        { voice::decay1Rate,         8,  [] (int b) { return b & 0x3F; },               0xC0, 0 },
        { voice::coarse600,          8,  [] (int b) { return (b & 0x40) != 0 ? 1 : 0; }, 0xBF, 6 },
        { voice::amEnable,           8,  [] (int b) { return (b & 0x80) != 0 ? 1 : 0; }, 0x7F, 7 },
        { voice::decay2Rate,         10, [] (int b) { return b & 0x3F; },               0xC0, 0 },
        { voice::waveform,           10, [] (int b) { return b >> 6; },                 0x3F, 6 },
        { voice::releaseRate,        12, [] (int b) { return b & 0x0F; },               0xF0, 0 },
        { voice::sustainLevel,       12, [] (int b) { return b >> 4; },                 0x0F, 4 },
        { voice::feedback,           14, [] (int b) { return (b >> 3) & 0x07; },        0xC7, 3 },
        { voice::outputEnable,       14, [] (int b) { return (b & 0x40) != 0 ? 1 : 0; }, 0xBF, 6 },
        { voice::amSensitivity,      15, [] (int b) { return b & 0x03; },               0xFC, 0 },
        { voice::pmSensitivity,      15, [] (int b) { return (b >> 4) & 0x07; },        0x8F, 4 },
        { voice::sustainReleaseRate, 19, [] (int b) { return b & 0x0F; },               0xF0, 0 },
        { voice::vibratoDelay,       21, [] (int b) { return b & 0x7F; },               0x80, 0 },
        { voice::sustainSwitch,      23, [] (int b) { return (b & 0x40) != 0 ? 1 : 0; }, 0xBF, 6 },
        { voice::vibratoSwitch,      23, [] (int b) { return (b & 0x80) != 0 ? 1 : 0; }, 0x7F, 7 },
    };

    // Every byte different, so that a write to the wrong byte shows.
    VoiceRecord background()
    {
        VoiceRecord v;
        for (std::size_t i = 0; i < VoiceRecord::kSize; ++i)
            v[i] = (std::uint8_t) (37 * i + 11);
        return v;
    }
} // namespace

TEST (VoiceField, everyFieldReadsAndWritesItsBitsAsTheRecordAlwaysHas)
{
    // Keeps the restated table and the field table the same length, so the loop below reaches
    // every field.
    ASSERT_EQ (std::size (kOldLayouts), (std::size_t) voice::fieldCount);
    for (const auto& old : kOldLayouts)
    {
        const auto& field = voice::fieldOf (old.field);
        // Per-operator fields are checked for both operators, the others once.
        for (int op = 0; op < (field.perOperator ? 2 : 1); ++op)
        {
            SCOPED_TRACE (std::string (field.name) + " op " + std::to_string (op));
            const auto index = (std::size_t) (old.byte + op);
            // The field's index for operator op must be OP1's old byte plus op.
            ASSERT_EQ (field.index (op), (int) index);

            // Values beyond the field's width too: a write keeps only the bits that fit.
            const auto sweep = ByteSweep::run (
                background(), index, 255,
                [&] (const VoiceRecord& v) { return v.get (old.field, op); },
                [&] (VoiceRecord& v, int value) { v.set (old.field, op, value); },
                old.read,
                [&] (int b, int value) { return (b & old.keep) | ((value << old.shift) & ~old.keep & 0xFF); });
            // The expected write keeps the old byte's keep bits and drops value bits beyond the
            // field. For detuneMagnitude, value 0x0F shifted to 0xF0 and masked by ~0x8F & 0xFF =
            // 0x70 leaves 0x70, so only 7 lands.
            EXPECT_EQ (sweep.wrongReads, 0);
            EXPECT_EQ (sweep.wrongWrites, 0);
            // Counts writes that changed any byte other than the field's.
            EXPECT_EQ (sweep.otherBytesTouched, 0);
        }
    }
}

TEST (VoiceField, theFieldsCoverTheReadBitsOnceAndLeaveTheCarriedOnes)
{
    // Bits nobody reads: byte 14 bits 0-2 and 7, byte 15 bits 2, 3 and 7, the high nibbles
    // of 19 and 20, byte 21 bit 7, byte 23 bits 0-5, and bytes 16-18, 22 and 24-31 whole.
    constexpr std::array<int, VoiceRecord::kSize> kNamedBits {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0x78, 0x73, 0x00, 0x00, 0x00, 0x0F, 0x0F, 0x7F, 0x00, 0xC0,
    };
    // Each field's mask is ORed into its byte; a bit already set means two fields claim it.
    std::array<int, VoiceRecord::kSize> named {};
    for (const auto& field : voice::kFields)
        for (int op = 0; op < (field.perOperator ? 2 : 1); ++op)
        {
            const auto i = (std::size_t) field.index (op);
            EXPECT_EQ (named[i] & field.mask(), 0) << field.name << " shares a bit";
            named[i] |= field.mask();
        }
    // Every byte's union of masks must equal kNamedBits. Entries past the 24 written there are
    // zero-initialised, matching the bytes no field reads.
    for (std::size_t i = 0; i < VoiceRecord::kSize; ++i)
        EXPECT_EQ (named[i], kNamedBits[i]) << "byte " << i;
}

TEST (VoiceField, fineDetuneIsTheMagnitudeSignedByItsDownwardsBit)
{
    struct Case { std::uint8_t highNibble; int steps; };
    // Bit 7 is the sign and bits 4 to 6 the magnitude, so 0x80 is a downward zero that reads 0,
    // and 0x90 reads -1. The low nibble of 5 shows that the multiple bits are ignored.
    const Case cases[] { { 0x00, 0 }, { 0x30, 3 }, { 0x70, 7 }, { 0x80, 0 }, { 0x90, -1 }, { 0xB0, -3 }, { 0xF0, -7 } };
    for (const auto& c : cases)
        for (int op = 0; op < 2; ++op)
        {
            auto v = background();
            v[(std::size_t) op] = (std::uint8_t) (c.highNibble | 0x05);
            EXPECT_EQ (v.fineDetune (op), c.steps) << (int) c.highNibble;

            if (c.highNibble == 0x80)
                continue; // a downward 0 is written as plain 0
            auto w = background();
            // setFineDetune must change only the high nibble of the operator's byte, keeping the
            // background's low nibble and every other byte.
            w.setFineDetune (op, c.steps);
            auto expected = background();
            expected[(std::size_t) op] = (std::uint8_t) (c.highNibble | (expected[(std::size_t) op] & 0x0F));
            EXPECT_EQ (w, expected) << c.steps;
        }
}

TEST (VoiceField, aVoiceTakesItsVibratoAndSustainSwitchesIntoTheTopBitsOfByte23)
{
    struct Case { std::uint8_t before; bool vibrato; bool sustain; std::uint8_t after; };
    // withSwitches sets bit 7 from vibrato and bit 6 from sustain and keeps bits 0 to 5. So 0x15
    // with both on becomes 0x80 | 0x40 | 0x15 = 0xD5, and 0xFF with both off becomes 0x3F.
    const Case cases[] {
        { 0x00, true, false, 0x80 },
        { 0x00, false, true, 0x40 },
        { 0xFF, false, false, 0x3F },
        { 0x15, true, true, 0xD5 },
        { 0xC0, true, true, 0xC0 },
    };
    for (const auto& c : cases)
    {
        auto v = background();
        v[23] = c.before;
        auto expected = v;
        expected[23] = c.after;
        // Comparing the whole record against expected, built from the same background, also shows
        // that no other byte moves.
        const auto switched = v.withSwitches (c.vibrato, c.sustain);
        EXPECT_EQ (switched, expected) << (int) c.before;
        EXPECT_EQ (switched.vibratoSwitch(), c.vibrato);
        EXPECT_EQ (switched.sustainSwitch(), c.sustain);
    }
}
