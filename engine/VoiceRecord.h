#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace pss
{

// One voice of the keyboard: 32 bytes laid out like the chip's registers, plus
// the voice's own vibrato and sustain switch bits. Operator fields come in
// pairs of adjacent bytes, the even byte for OP1 (modulator) and the odd byte
// for OP2 (carrier). Every byte is carried unchanged through banks, the edit
// buffer, files and state, including the bits nobody reads.
struct VoiceRecord
{
    static constexpr std::size_t kSize = 32;

    std::array<std::uint8_t, kSize> bytes {};

    constexpr std::uint8_t& operator[] (std::size_t i) { return bytes[i]; }
    constexpr std::uint8_t operator[] (std::size_t i) const { return bytes[i]; }

    friend constexpr bool operator== (const VoiceRecord&, const VoiceRecord&) = default;

    constexpr int at (int i) const { return bytes[(std::size_t) i]; }

    // Operator fields; op is 0 for OP1, 1 for OP2.
    constexpr int multiple (int op) const           { return at (0 + op) & 0x0F; }
    constexpr int detuneMagnitude (int op) const    { return (at (0 + op) >> 4) & 0x07; }
    constexpr bool detuneDown (int op) const        { return (at (0 + op) & 0x80) != 0; }
    constexpr int totalLevel (int op) const         { return at (2 + op) & 0x7F; }
    constexpr bool reverbFlag (int op) const        { return (at (2 + op) & 0x80) != 0; }
    constexpr int levelScaleLo (int op) const       { return at (4 + op) & 0x0F; }
    constexpr int levelScaleHi (int op) const       { return at (4 + op) >> 4; }
    constexpr int attackRate (int op) const         { return at (6 + op) & 0x3F; }
    constexpr int rateScaling (int op) const        { return at (6 + op) >> 6; }
    constexpr int decay1Rate (int op) const         { return at (8 + op) & 0x3F; }
    constexpr bool coarse600 (int op) const         { return (at (8 + op) & 0x40) != 0; }
    constexpr bool amEnable (int op) const          { return (at (8 + op) & 0x80) != 0; }
    constexpr int decay2Rate (int op) const         { return at (10 + op) & 0x3F; }
    constexpr int waveform (int op) const           { return at (10 + op) >> 6; }
    constexpr int releaseRate (int op) const        { return at (12 + op) & 0x0F; }
    constexpr int sustainLevel (int op) const       { return at (12 + op) >> 4; }
    constexpr int sustainReleaseRate (int op) const { return at (19 + op) & 0x0F; }

    // Voice-wide fields.
    constexpr int feedback() const                  { return (bytes[14] >> 3) & 0x07; }
    constexpr int amSensitivity() const             { return at (15) & 0x03; }
    constexpr int pmSensitivity() const             { return (bytes[15] >> 4) & 0x07; }
    constexpr int vibratoDelay() const              { return at (21) & 0x7F; }  // firmware ticks / 2
    constexpr bool sustainSwitch() const            { return (bytes[23] & 0x40) != 0; }
    constexpr bool vibratoSwitch() const            { return (bytes[23] & 0x80) != 0; }
};

static_assert (sizeof (VoiceRecord) == VoiceRecord::kSize);
static_assert (std::is_trivially_copyable_v<VoiceRecord>);

// Builds a record from its bytes; bytes not given stay zero.
constexpr VoiceRecord makeVoice (std::initializer_list<std::uint8_t> values)
{
    VoiceRecord v;
    std::size_t i = 0;
    for (auto b : values)
        if (i < VoiceRecord::kSize)
            v.bytes[i++] = b;
    return v;
}

namespace voice
{
    // The voice an empty slot holds: OP1 silent, OP2 a plain sine at full level.
    constexpr VoiceRecord initVoice()
    {
        return makeVoice ({ 0x01, 0x01, 0x7F, 0x00, 0x00, 0x00, 0x3F, 0x3F, 0x00, 0x00, 0x00, 0x00,
                            0x07, 0x07, 0x40, 0x20, 0x9F, 0x0B, 0x2E, 0x04, 0x04 });
    }
} // namespace voice

} // namespace pss
