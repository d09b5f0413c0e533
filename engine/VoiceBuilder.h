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
// the output-enable bit set, bytes 16-18 = 9F 0B 2E, reverb flags and bytes 22-31 zero.
constexpr VoiceRecord build (const VoiceFields& f)
{
    VoiceRecord v;
    const OperatorFields* ops[2] = { &f.op1, &f.op2 };
    for (int op = 0; op < 2; ++op)
    {
        const auto& o = *ops[op];
        v.set (multiple, op, o.mul);
        v.setFineDetune (op, o.dt);
        v.set (totalLevel, op, o.tl);
        v.set (levelScaleLo, op, o.lksLo);
        v.set (levelScaleHi, op, o.lksHi);
        v.set (attackRate, op, o.ar);
        v.set (rateScaling, op, o.ksr);
        v.set (decay1Rate, op, o.d1);
        v.set (coarse600, op, o.coarse ? 1 : 0);
        v.set (amEnable, op, o.am ? 1 : 0);
        v.set (decay2Rate, op, o.d2);
        v.set (waveform, op, o.wave);
        v.set (releaseRate, op, o.rr);
        v.set (sustainLevel, op, o.sl);
        v.set (sustainReleaseRate, op, o.srr);
    }
    v.set (feedback, f.fb);
    v.set (outputEnable, 1);
    v.set (pmSensitivity, f.pms);
    v.set (amSensitivity, f.ams);
    v.set (vibratoDelay, f.vibDelay);
    v.set (vibratoSwitch, f.vib ? 1 : 0);
    v.set (sustainSwitch, f.sus ? 1 : 0);

    // Carried bytes that no field names; every stored voice holds these.
    v[16] = 0x9F;
    v[17] = 0x0B;
    v[18] = 0x2E;
    return v;
}

} // namespace pss::voice
