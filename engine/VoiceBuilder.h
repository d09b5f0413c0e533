#pragma once

#include "VoiceRecord.h"

#include <cstdint>

namespace pss::voice
{

// One operator's settings by name, as the bank sources write them. Defaults:
// multiple 1, full level, instant attack, no decay, release 7.
struct OperatorFields
{
    int mul = 1;          // frequency multiple, 0 = x1/2
    int dt = 0;           // fine detune -7 .. +7
    int tl = 0;           // total level, 0 loudest .. 127 silent (0.75 dB steps)
    int ar = 63;          // attack rate 0..63
    int d1 = 0;           // decay 1 rate 0..63
    int sl = 0;           // sustain level 0..15 (3 dB steps down from the peak; 15 = silent)
    int d2 = 0;           // decay 2 rate 0..63, while at the sustain level
    int rr = 7;           // release rate 0..15
    int srr = 4;          // release rate 0..15 after key-up while sustain is on
    int wave = 0;         // 0 sine, 1 squared sine, 2 half sine, 3 half squared sine
    int ksr = 0;          // rate scaling 0..3
    int lksLo = 0;        // level scale curve for notes below 60
    int lksHi = 0;        // level scale curve for notes from 60 up
    bool coarse = false;  // frequency x181/128 (+600 cents)
    bool am = false;      // follows the tremolo LFO
};

struct VoiceFields
{
    OperatorFields op1;   // modulator
    OperatorFields op2;   // carrier
    int fb = 0;           // OP1 feedback 0..7
    int pms = 0;          // vibrato depth 0..7 (with the vibrato switch on)
    int ams = 0;          // tremolo depth 0..3 (operators with am set)
    int vibDelay = 0;     // 26 ms units before vibrato and tremolo start
    bool vib = false;     // the voice switches vibrato on
    bool sus = false;     // the voice switches sustain on
};

// The 32 stored bytes of a voice from its fields, with the stored conventions:
// byte 14 bit 6 set, bytes 16-18 = 9F 0B 2E, reverb flags and bytes 22-31 zero.
constexpr VoiceRecord build (const VoiceFields& f)
{
    auto bits = [] (int value, int width) { return (std::uint8_t) (value & ((1 << width) - 1)); };
    VoiceRecord v;
    const OperatorFields* ops[2] = { &f.op1, &f.op2 };
    for (int i = 0; i < 2; ++i)
    {
        const auto& o = *ops[i];
        const int magnitude = o.dt < 0 ? -o.dt : o.dt;
        v.bytes[(std::size_t) (0 + i)] = (std::uint8_t) ((o.dt < 0 ? 0x80 : 0) | bits (magnitude, 3) << 4 | bits (o.mul, 4));
        v.bytes[(std::size_t) (2 + i)] = bits (o.tl, 7);
        v.bytes[(std::size_t) (4 + i)] = (std::uint8_t) (bits (o.lksHi, 4) << 4 | bits (o.lksLo, 4));
        v.bytes[(std::size_t) (6 + i)] = (std::uint8_t) (bits (o.ksr, 2) << 6 | bits (o.ar, 6));
        v.bytes[(std::size_t) (8 + i)] = (std::uint8_t) ((o.am ? 0x80 : 0) | (o.coarse ? 0x40 : 0) | bits (o.d1, 6));
        v.bytes[(std::size_t) (10 + i)] = (std::uint8_t) (bits (o.wave, 2) << 6 | bits (o.d2, 6));
        v.bytes[(std::size_t) (12 + i)] = (std::uint8_t) (bits (o.sl, 4) << 4 | bits (o.rr, 4));
        v.bytes[(std::size_t) (19 + i)] = bits (o.srr, 4);
    }
    v.bytes[14] = (std::uint8_t) (0x40 | bits (f.fb, 3) << 3);
    v.bytes[15] = (std::uint8_t) (bits (f.pms, 3) << 4 | bits (f.ams, 2));
    v.bytes[16] = 0x9F;
    v.bytes[17] = 0x0B;
    v.bytes[18] = 0x2E;
    v.bytes[21] = bits (f.vibDelay, 7);
    v.bytes[23] = (std::uint8_t) ((f.vib ? 0x80 : 0) | (f.sus ? 0x40 : 0));
    return v;
}

} // namespace pss::voice
