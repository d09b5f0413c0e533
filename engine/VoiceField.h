#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pss
{

// Where one field of a voice record lives: `width` bits from bit `shift` of
// byte `byte`. An operator field has two copies, OP1's in `byte` and OP2's in
// the byte after it; a voice-wide field has one. It only locates bits: what a
// value means (an attenuation, a rate, a curve) is the reader's business.
struct VoiceField
{
    int byte = 0;             // OP1's byte for an operator field
    int shift = 0;            // lowest bit, 0 = least significant
    int width = 0;            // bits
    bool perOperator = false;
    const char* name = "";

    // The byte that holds op's copy (op is ignored for a voice-wide field).
    constexpr int index (int op) const { return perOperator ? byte + op : byte; }

    constexpr int maximum() const { return (1 << width) - 1; }

    // The field's bits where they stand in their byte.
    constexpr int mask() const { return maximum() << shift; }

    // value, cut to the field's width, moved to where the field stands.
    constexpr int place (int value) const { return (value & maximum()) << shift; }

    constexpr int read (std::uint8_t byteValue) const { return (byteValue >> shift) & maximum(); }

    constexpr std::uint8_t write (std::uint8_t byteValue, int value) const
    {
        return (std::uint8_t) ((byteValue & ~mask()) | place (value));
    }
};

namespace voice
{
    // The fields of a voice record, in byte order. Operator fields name OP1's
    // byte; OP2's is the next one.
    enum Field
    {
        multiple,           // frequency multiple, 0 = x1/2
        detuneMagnitude,    // fine detune steps
        detuneDown,         // fine detune sign, 1 = downwards
        totalLevel,         // attenuation, 0 loudest .. 127 silent
        reverbFlag,         // ORed with the reverb switch into the level register
        levelScaleLo,       // key scaling curve, notes 24..59
        levelScaleHi,       // key scaling curve, notes 60..108
        attackRate,
        rateScaling,
        decay1Rate,
        coarse600,          // operator frequency x181/128
        amEnable,           // the operator follows the tremolo LFO
        decay2Rate,
        waveform,           // 0 sine, 1 squared sine, 2 half sine, 3 half squared sine
        releaseRate,
        sustainLevel,
        feedback,           // OP1 feeding itself
        outputEnable,       // set in every stored voice; the firmware sets the chip's bit itself
        amSensitivity,      // tremolo depth
        pmSensitivity,      // vibrato depth, applied while vibrato is switched on
        sustainReleaseRate, // release rate after key-up while sustain is on
        vibratoDelay,       // firmware ticks / 2 before vibrato and tremolo start
        sustainSwitch,      // the voice switches sustain on when it is loaded
        vibratoSwitch,      // the voice switches vibrato on when it is loaded
        fieldCount
    };

    // The one statement of the record's bit layout. It follows the chip's
    // register layout wherever a byte goes to a register, so a field also
    // stands in its register where the record's byte does. Bits no field
    // names are carried unchanged and read by nobody.
    inline constexpr std::array<VoiceField, fieldCount> kFields { {
        { 0, 0, 4, true, "frequency multiple" },
        { 0, 4, 3, true, "detune magnitude" },
        { 0, 7, 1, true, "detune sign" },
        { 2, 0, 7, true, "total level" },
        { 2, 7, 1, true, "reverb flag" },
        { 4, 0, 4, true, "level scale lo" },
        { 4, 4, 4, true, "level scale hi" },
        { 6, 0, 6, true, "attack rate" },
        { 6, 6, 2, true, "rate scaling" },
        { 8, 0, 6, true, "decay 1 rate" },
        { 8, 6, 1, true, "coarse +600 cents" },
        { 8, 7, 1, true, "AM enable" },
        { 10, 0, 6, true, "decay 2 rate" },
        { 10, 6, 2, true, "waveform" },
        { 12, 0, 4, true, "release rate" },
        { 12, 4, 4, true, "sustain level" },
        { 14, 3, 3, false, "feedback" },
        { 14, 6, 1, false, "output enable" },
        { 15, 0, 2, false, "AM sensitivity" },
        { 15, 4, 3, false, "PM sensitivity" },
        { 19, 0, 4, true, "sustain release rate" },
        { 21, 0, 7, false, "vibrato delay" },
        { 23, 6, 1, false, "sustain switch" },
        { 23, 7, 1, false, "vibrato switch" },
    } };

    constexpr const VoiceField& fieldOf (Field f) { return kFields[(std::size_t) f]; }

    // No two fields share a bit, and every field stays inside its byte and
    // inside a record of recordSize bytes (at most 256).
    constexpr bool fieldsFit (std::size_t recordSize)
    {
        std::array<int, 256> taken {};
        for (const auto& f : kFields)
            for (int op = 0; op < (f.perOperator ? 2 : 1); ++op)
            {
                const auto i = (std::size_t) f.index (op);
                if (f.width < 1 || f.shift + f.width > 8 || i >= recordSize || (taken[i] & f.mask()) != 0)
                    return false;
                taken[i] |= f.mask();
            }
        return true;
    }
} // namespace voice

} // namespace pss
