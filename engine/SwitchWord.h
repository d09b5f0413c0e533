#pragma once

#include <cstdint>

namespace pss
{

// The switches a bank keeps beside a voice, packed into one word: bit 0
// reverb, bit 1 portamento, bits 2-3 the sub-octave choice (0 off, 1 one
// octave down, 2 two octaves down). The TECHNO/ELECTRO bank stores the low
// byte, the USER bank the whole word; a FACTORY voice has none (all off).
// The voice's own vibrato and sustain switches live in the record instead.
class SwitchWord
{
public:
    static constexpr int kLowestSub = 0;
    static constexpr int kHighestSub = 2;

    constexpr SwitchWord() = default;

    // A stored word, taken as it is.
    constexpr explicit SwitchWord (std::uint32_t packedWord) : word (packedWord) {}

    // The word for these switches; a sub-octave choice outside 0..2 is clamped.
    constexpr SwitchWord (bool reverb, bool portamento, int sub)
        : word ((reverb ? kReverbBit : 0u) | (portamento ? kPortamentoBit : 0u)
                | (std::uint32_t) clampSub (sub) << kSubShift)
    {
    }

    constexpr bool reverb() const { return (word & kReverbBit) != 0; }
    constexpr bool portamento() const { return (word & kPortamentoBit) != 0; }
    constexpr int sub() const { return (int) ((word >> kSubShift) & kSubMask); }

    constexpr std::uint32_t packed() const { return word; }

    friend constexpr bool operator== (SwitchWord, SwitchWord) = default;

private:
    static constexpr std::uint32_t kReverbBit = 1u;
    static constexpr std::uint32_t kPortamentoBit = 2u;
    static constexpr int kSubShift = 2;
    static constexpr std::uint32_t kSubMask = 3u;

    static constexpr int clampSub (int sub) { return sub < kLowestSub ? kLowestSub : sub > kHighestSub ? kHighestSub : sub; }

    std::uint32_t word = 0;
};

} // namespace pss
