/*
 * Pins VoiceRecord's bytes and bit accessors against literal hex: the init voice, chosen rows of
 * the two preset banks, and decoded fields of two of those presets. fromHex turns a
 * space-separated hex string into a record, so each row reads as its bytes.
 */
#include "FactoryBank.h"
#include "TechnoBank.h"
#include "VoiceRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using pss::VoiceRecord;

namespace
{
    // Parses "01 01 7F ..." into a record; missing trailing bytes stay zero.
    VoiceRecord fromHex (const std::string& text)
    {
        VoiceRecord v;
        std::size_t i = 0;
        // Spaces are skipped one at a time and every other position is read as a pair, so each
        // byte must be written as exactly two hex digits.
        for (std::size_t pos = 0; pos + 1 < text.size() && i < VoiceRecord::kSize;)
        {
            if (text[pos] == ' ') { ++pos; continue; }
            v[i++] = (std::uint8_t) std::strtoul (text.substr (pos, 2).c_str(), nullptr, 16);
            pos += 2;
        }
        return v;
    }
} // namespace

TEST (VoiceRecord, initVoiceHoldsThePlainSineBytes)
{
    // Only 21 bytes are given, so every later byte of initVoice must be zero.
    EXPECT_EQ (pss::voice::initVoice(),
               fromHex ("01 01 7F 00 00 00 3F 3F 00 00 00 00 07 07 40 20 9F 0B 2E 04 04"));
}

TEST (VoiceRecord, fixedBankRowsAreExact)
{
    // A reference binds straight to the bank's record instead of copying it.
    struct Row { const VoiceRecord& voice; const char* hex; };
    const Row rows[] = {
        { pss::rom::kPresets[0],    "01 01 1C 14 47 00 27 2F 0B 15 00 00 17 0A 78 28 9F 0B 2E F3 F6 00 00 80" },
        { pss::rom::kPresets[3],    "03 01 24 0B F5 56 BF BA 0C 0C CC 4C 06 05 40 38 9F 0B 2E F4 F4 00 00 00" },
        { pss::rom::kPresets[99],   "01 01 7F 0D 00 B9 3F 3F 01 01 00 00 08 08 40 38 9F 0B 2E 55 55 0B 00 00" },
        { pss::techno::kPresets[0], "21 01 1E 0C 00 00 7F 7F 26 14 CA 0C 5A 29 60 00 9F 0B 2E 06 06 00 00 00" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (row.voice, fromHex (row.hex)) << row.hex;
}

TEST (VoiceRecord, accessorsReadTheirBitFields)
{
    const auto& brass = pss::rom::kPresets[0];
    // From row 0's bytes: 0x78 at byte 14 gives feedback 7 from bits 3 to 5. 0x47 at byte 4 gives
    // the high and low level scales 4 and 7, and 0xF3 and 0xF6 at bytes 19 and 20 give sustain
    // release rates 3 and 6.
    EXPECT_EQ (brass.feedback(), 7);
    EXPECT_EQ (brass.levelScaleHi (0), 4);
    EXPECT_EQ (brass.levelScaleLo (0), 7);
    EXPECT_EQ (brass.sustainReleaseRate (0), 3);
    EXPECT_EQ (brass.sustainReleaseRate (1), 6);
    // Byte 15 is 0x28, whose bits 4 to 6 give 2. Byte 23 is 0x80, which sets only the vibrato bit.
    EXPECT_EQ (brass.pmSensitivity(), 2);
    EXPECT_TRUE (brass.vibratoSwitch());
    EXPECT_FALSE (brass.sustainSwitch());

    const auto& lately = pss::techno::kPresets[0];
    // From the techno row: byte 0 is 0x21, giving detune 2 with bit 7 clear. Byte 10 is 0xCA,
    // whose top two bits give waveform 3, and byte 6 is 0x7F, whose top two bits give rate scaling
    // 1.
    EXPECT_EQ (lately.detuneMagnitude (0), 2);
    EXPECT_FALSE (lately.detuneDown (0));
    EXPECT_EQ (lately.waveform (0), 3);
    EXPECT_EQ (lately.rateScaling (0), 1);
}
