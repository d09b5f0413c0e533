/*
 * Checks the packing of the switch word: bit 0 is reverb, bit 1 portamento, and bits 2 and 3 the
 * sub-octave choice. The word is built either from the three settings or from a stored word. The
 * last test reads the techno bank's stored words slot by slot.
 */
#include "SwitchWord.h"
#include "TechnoBank.h"

#include <gtest/gtest.h>

#include <set>

using pss::SwitchWord;

TEST (SwitchWord, packsReverbPortamentoAndTheSubOctaveChoice)
{
    struct Case { bool reverb; bool portamento; int sub; std::uint32_t packed; int storedSub; };
    // Worked example for the row {true, true, 2}: 1 for reverb, plus 2 for portamento, plus 2 << 2
    // = 8 for the sub choice, gives 0xB. Out-of-range choices are stored clamped, so 7 packs as 2
    // << 2 = 0x8.
    const Case cases[] {
        { false, false, 0, 0x0, 0 },
        { true, false, 0, 0x1, 0 },
        { false, true, 0, 0x2, 0 },
        { false, false, 1, 0x4, 1 },
        { false, true, 1, 0x6, 1 },
        { true, true, 2, 0xB, 2 },
        { false, false, 7, 0x8, 2 },  // a choice above 2 is clamped
        { true, false, -1, 0x1, 0 },  // and one below 0
    };
    for (const auto& c : cases)
    {
        const SwitchWord w { c.reverb, c.portamento, c.sub };
        EXPECT_EQ (w.packed(), c.packed) << c.sub;
        EXPECT_EQ (w.reverb(), c.reverb);
        EXPECT_EQ (w.portamento(), c.portamento);
        EXPECT_EQ (w.sub(), c.storedSub);
    }
}

TEST (SwitchWord, aStoredWordReadsAsBitZeroOneAndTwoToThree)
{
    // Every word below 256 comes back from packed() unchanged, bits 4 to 7 included, while the
    // three readers look only at bits 0 to 3.
    for (std::uint32_t word = 0; word < 256; ++word)
    {
        const SwitchWord w { word };
        EXPECT_EQ (w.packed(), word);
        EXPECT_EQ (w.reverb(), (word & 1u) != 0) << word;
        EXPECT_EQ (w.portamento(), (word & 2u) != 0) << word;
        EXPECT_EQ (w.sub(), (int) ((word >> 2) & 3u)) << word;
    }
}

TEST (SwitchWord, technoVoicesSwitchOnWhatTheirBankSays)
{
    const std::set<int> subDown { 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 15, 16, 17, 18 };
    const std::set<int> portaSubDown { 8, 13, 14 };
    const std::set<int> reverb { 33, 43, 52, 53, 54, 55, 79, 80, 81, 82, 96, 97, 99 };
    const std::set<int> porta { 63, 68, 69, 70, 71, 73, 83 };
    for (int slot = 0; slot < pss::techno::kBankSize; ++slot)
    {
        const SwitchWord w { pss::techno::kSwitches[(std::size_t) slot] };
        EXPECT_EQ (w.reverb(), reverb.contains (slot)) << slot;
        EXPECT_EQ (w.portamento(), portaSubDown.contains (slot) || porta.contains (slot)) << slot;
        // A slot in either sub-octave set must read choice 1 and every other slot 0, so no techno
        // slot may store choice 2 or 3.
        EXPECT_EQ (w.sub(), subDown.contains (slot) || portaSubDown.contains (slot) ? 1 : 0) << slot;
    }
}
