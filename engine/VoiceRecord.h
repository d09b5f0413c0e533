#pragma once

#include "VoiceField.h"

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
// buffer, files and state, including the bits nobody reads. Which bits hold
// which field is the table voice::kFields; the record reads and writes its
// fields only through that table.
struct VoiceRecord
{
    static constexpr std::size_t kSize = 32;

    std::array<std::uint8_t, kSize> bytes {};

    constexpr std::uint8_t& operator[] (std::size_t i) { return bytes[i]; }
    constexpr std::uint8_t operator[] (std::size_t i) const { return bytes[i]; }

    friend constexpr bool operator== (const VoiceRecord&, const VoiceRecord&) = default;

    constexpr int at (int i) const { return bytes[(std::size_t) i]; }

    // A field of the layout table; op is 0 for OP1, 1 for OP2 and ignored by voice-wide fields.
    constexpr int get (voice::Field f, int op = 0) const
    {
        const auto& field = voice::fieldOf (f);
        return field.read (bytes[(std::size_t) field.index (op)]);
    }

    // Stores value, cut to the field's width; every other bit stays as it was.
    constexpr void set (voice::Field f, int op, int value)
    {
        const auto& field = voice::fieldOf (f);
        auto& byte = bytes[(std::size_t) field.index (op)];
        byte = field.write (byte, value);
    }
    constexpr void set (voice::Field f, int value) { set (f, 0, value); }

    // The field's bits where they stand in their byte, the others cleared. A byte
    // that goes to a chip register holds its fields where the register has them.
    constexpr int inPlace (voice::Field f, int op = 0) const
    {
        const auto& field = voice::fieldOf (f);
        return bytes[(std::size_t) field.index (op)] & field.mask();
    }

    // The whole byte that holds a field, as the chip register that takes the byte sees it.
    constexpr std::uint8_t byteOf (voice::Field f, int op = 0) const
    {
        return bytes[(std::size_t) voice::fieldOf (f).index (op)];
    }

    // Operator fields; op is 0 for OP1, 1 for OP2.
    constexpr int multiple (int op) const           { return get (voice::multiple, op); }
    constexpr int detuneMagnitude (int op) const    { return get (voice::detuneMagnitude, op); }
    constexpr bool detuneDown (int op) const        { return get (voice::detuneDown, op) != 0; }
    constexpr int totalLevel (int op) const         { return get (voice::totalLevel, op); }
    constexpr bool reverbFlag (int op) const        { return get (voice::reverbFlag, op) != 0; }
    constexpr int levelScaleLo (int op) const       { return get (voice::levelScaleLo, op); }
    constexpr int levelScaleHi (int op) const       { return get (voice::levelScaleHi, op); }
    constexpr int attackRate (int op) const         { return get (voice::attackRate, op); }
    constexpr int rateScaling (int op) const        { return get (voice::rateScaling, op); }
    constexpr int decay1Rate (int op) const         { return get (voice::decay1Rate, op); }
    constexpr bool coarse600 (int op) const         { return get (voice::coarse600, op) != 0; }
    constexpr bool amEnable (int op) const          { return get (voice::amEnable, op) != 0; }
    constexpr int decay2Rate (int op) const         { return get (voice::decay2Rate, op); }
    constexpr int waveform (int op) const           { return get (voice::waveform, op); }
    constexpr int releaseRate (int op) const        { return get (voice::releaseRate, op); }
    constexpr int sustainLevel (int op) const       { return get (voice::sustainLevel, op); }
    constexpr int sustainReleaseRate (int op) const { return get (voice::sustainReleaseRate, op); }

    // Voice-wide fields.
    constexpr int feedback() const                  { return get (voice::feedback); }
    constexpr int amSensitivity() const             { return get (voice::amSensitivity); }
    constexpr int pmSensitivity() const             { return get (voice::pmSensitivity); }
    constexpr int vibratoDelay() const              { return get (voice::vibratoDelay); }  // firmware ticks / 2
    constexpr bool sustainSwitch() const            { return get (voice::sustainSwitch) != 0; }
    constexpr bool vibratoSwitch() const            { return get (voice::vibratoSwitch) != 0; }

    // Fine detune, -7 .. +7: the detune magnitude signed by the detune sign.
    // Nothing else is stored for it, so a downward 0 reads as 0.
    static constexpr int kMaxFineDetune = 7;
    constexpr int fineDetune (int op) const
    {
        const int magnitude = detuneMagnitude (op);
        return detuneDown (op) ? -magnitude : magnitude;
    }
    constexpr void setFineDetune (int op, int steps)
    {
        set (voice::detuneDown, op, steps < 0 ? 1 : 0);
        set (voice::detuneMagnitude, op, steps < 0 ? -steps : steps);
    }

    // This voice with its own vibrato and sustain switches set as given, every other bit kept.
    constexpr VoiceRecord withSwitches (bool vibrato, bool sustain) const
    {
        VoiceRecord v = *this;
        v.set (voice::vibratoSwitch, vibrato ? 1 : 0);
        v.set (voice::sustainSwitch, sustain ? 1 : 0);
        return v;
    }
};

static_assert (sizeof (VoiceRecord) == VoiceRecord::kSize);
static_assert (std::is_trivially_copyable_v<VoiceRecord>);
static_assert (voice::fieldsFit (VoiceRecord::kSize));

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
