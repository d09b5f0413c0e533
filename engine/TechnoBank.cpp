#include "TechnoBank.h"

#include "SwitchWord.h"
#include "VoiceBuilder.h"

namespace pss::techno
{

namespace
{
    // The fixed row as stored bytes; every other voice by its named fields (VoiceBuilder.h).
    constexpr std::array<VoiceRecord, kBankSize> buildPresets()
    {
        std::array<VoiceRecord, kBankSize> bank {};
        const auto v = [&bank] (int slot, const voice::VoiceFields& fields) { bank[(std::size_t) slot] = voice::build (fields); };

        // 00 LATELY STYLE: rate scaling 1, OP1 detune +2, waveform 3 on OP1.
        bank[0] = makeVoice ({ 0x21, 0x01, 0x1E, 0x0C, 0x00, 0x00, 0x7F, 0x7F, 0x26, 0x14, 0xCA, 0x0C,
                               0x5A, 0x29, 0x60, 0x00, 0x9F, 0x0B, 0x2E, 0x06, 0x06, 0x00, 0x00, 0x00 });

        // 01 ACID FM: fed-back modulator closing like a filter envelope over a squared carrier.
        v (1,  { .op1 = { .tl = 20, .d1 = 28, .sl = 8, .rr = 10 }, .op2 = { .tl = 16, .d1 = 10, .sl = 2, .rr = 10, .wave = 1 }, .fb = 6 });
        // 02 ACID SQUARE: 2x modulator for a square-ish odd spectrum, snapping shut.
        v (2,  { .op1 = { .mul = 2, .tl = 22, .d1 = 26, .sl = 6, .rr = 10 }, .op2 = { .tl = 16, .d1 = 8, .sl = 2, .rr = 10, .wave = 1 }, .fb = 1 });
        // 03 MORVA FM: detuned, fed-back growl on a half-squared carrier.
        v (3,  { .op1 = { .dt = 3, .tl = 18, .d1 = 20, .sl = 4, .rr = 9 }, .op2 = { .tl = 16, .rr = 9, .wave = 3 }, .fb = 5 });
        // 04 ELECTRO BASS: punchy attack settling to a round tone.
        v (4,  { .op1 = { .tl = 26, .d1 = 30, .sl = 10, .rr = 9 }, .op2 = { .tl = 16, .rr = 9 }, .fb = 4 });
        // 05 WAH BASS: the modulator swells in then falls back, a wah sweep per note.
        v (5,  { .op1 = { .tl = 20, .ar = 30, .d1 = 24, .sl = 8, .rr = 9 }, .op2 = { .tl = 16, .rr = 8, .wave = 1 }, .fb = 4 });
        // 06 DIRTY WOBBLE: tremolo on the modulator only, so the timbre wobbles at 5.6 Hz.
        v (6,  { .op1 = { .tl = 16, .rr = 9, .am = true }, .op2 = { .tl = 16, .rr = 9 }, .fb = 6, .ams = 3 });
        // 07 CRUNCH BASS: squared, fed-back modulator crunching on a sine carrier that keeps the note.
        v (7,  { .op1 = { .tl = 18, .rr = 9, .wave = 1 }, .op2 = { .tl = 15, .d1 = 12, .sl = 3, .rr = 9 }, .fb = 5 });
        // 08 PHASE BASS: operators detuned in opposite directions drift through each other.
        v (8,  { .op1 = { .dt = 7, .tl = 22, .rr = 9 }, .op2 = { .dt = -7, .tl = 16, .rr = 9 }, .fb = 3 });
        // 09 SNAP BASS: bright octave snap, then a plucked decay.
        v (9,  { .op1 = { .mul = 2, .tl = 18, .d1 = 36, .sl = 15 }, .op2 = { .tl = 14, .d1 = 23, .sl = 15, .rr = 8 }, .fb = 5 });
        // 10 GROWL OCT DOWN: both operators at x1/2, sounding an octave below the played note, with a growling tremolo on the modulator.
        v (10, { .op1 = { .mul = 0, .tl = 24, .rr = 9, .am = true }, .op2 = { .mul = 0, .tl = 13, .rr = 9 }, .fb = 4, .ams = 1 });
        // 11 GRIT 3-2 BASS: 3:2 modulator to carrier, a gritty spectrum on the note's fundamental.
        v (11, { .op1 = { .mul = 3, .tl = 26, .rr = 9 }, .op2 = { .mul = 2, .tl = 15, .rr = 9 }, .fb = 2 });
        // 12 SWELL BASS: brightness swells in under a soft attack.
        v (12, { .op1 = { .tl = 22, .ar = 26, .rr = 8 }, .op2 = { .tl = 16, .ar = 34, .rr = 8 }, .fb = 5 });
        // 13 OVERMOD BASS: a very deep modulation index that still keeps the fundamental.
        v (13, { .op1 = { .tl = 12, .rr = 9 }, .op2 = { .tl = 17, .rr = 9 }, .fb = 5 });
        // 14 PULSE ACID: half-sine modulator, half-squared carrier, a pulse-like acid line.
        v (14, { .op1 = { .mul = 2, .tl = 20, .d1 = 28, .sl = 6, .rr = 10, .wave = 2 }, .op2 = { .tl = 16, .d1 = 8, .sl = 2, .rr = 10, .wave = 3 }, .fb = 3 });
        // 15 CLANK BASS: x4.24 clank, fed back, over a plucked low note.
        v (15, { .op1 = { .mul = 3, .tl = 20, .d1 = 30, .sl = 15, .coarse = true }, .op2 = { .tl = 14, .d1 = 23, .sl = 15, .rr = 8 }, .fb = 3 });
        // 16 VOWEL BASS: squared octave modulator settling into a vowel.
        v (16, { .op1 = { .mul = 2, .tl = 26, .ar = 40, .d1 = 16, .sl = 4, .rr = 9, .wave = 1 }, .op2 = { .tl = 16, .rr = 9, .wave = 2 }, .fb = 2 });
        // 17 STAIR BASS: 4x modulator, stepped-sounding overtones.
        v (17, { .op1 = { .mul = 4, .tl = 28, .rr = 9 }, .op2 = { .tl = 16, .d1 = 14, .sl = 3, .rr = 9, .wave = 1 }, .fb = 3 });
        // 18 OPLL BASS: the classic two-operator game-console bass.
        v (18, { .op1 = { .tl = 26, .d1 = 22, .sl = 6, .rr = 8, .wave = 1 }, .op2 = { .tl = 16, .d1 = 14, .sl = 2, .rr = 8 }, .fb = 5 });
        // 19 FM BRASS HIT: bright brass burst that dies away.
        v (19, { .op1 = { .tl = 18, .ar = 50, .d1 = 22, .sl = 6 }, .op2 = { .tl = 15, .ar = 56, .d1 = 25, .sl = 15, .rr = 8 }, .fb = 6 });
        // 20 CRUNCH STAB: full feedback squared stab.
        v (20, { .op1 = { .tl = 12, .d1 = 26, .sl = 8, .wave = 1 }, .op2 = { .tl = 10, .d1 = 22, .sl = 15, .rr = 9, .wave = 1 }, .fb = 7 });
        // 21 FIFTH STAB: carrier at 3x, modulator at 2x: partials 1, 3, 5, 7, the fifth (as the twelfth) ringing with the note.
        v (21, { .op1 = { .mul = 2, .tl = 24, .d1 = 22, .sl = 8 }, .op2 = { .mul = 3, .tl = 13, .d1 = 25, .sl = 15, .rr = 8 } });
        // 22 RASP STAB: squared, fed-back modulator rasping on the note.
        v (22, { .op1 = { .tl = 18, .wave = 1 }, .op2 = { .tl = 11, .d1 = 22, .sl = 15, .rr = 8 }, .fb = 6 });
        // 23 CLANG STAB: x2.83 modulator with a little feedback, a metallic stab on the note.
        v (23, { .op1 = { .mul = 2, .tl = 24, .d1 = 24, .sl = 10, .coarse = true }, .op2 = { .tl = 14, .d1 = 24, .sl = 15, .rr = 8 }, .fb = 2 });
        // 24 RAVE STAB: detuned operators and vibrato, the hardcore organ stab.
        v (24, { .op1 = { .dt = 6, .tl = 20, .d1 = 16, .sl = 6 }, .op2 = { .dt = -6, .tl = 15, .d1 = 24, .sl = 15, .rr = 8, .wave = 1 }, .fb = 5, .pms = 2, .vib = true });
        // 25 BUZZ BLIPP: a short buzzing blip.
        v (25, { .op1 = { .tl = 18, .d1 = 34, .sl = 15 }, .op2 = { .tl = 6, .d1 = 28, .sl = 15, .rr = 10, .wave = 1 }, .fb = 6 });
        // 26 SIX FIVE STAB: 5x modulator, partials 1, 4, 6, 9, 11: a dense stack on the note's fundamental (a 6:5 pair sounds on its carrier, 1.5 octaves up).
        v (26, { .op1 = { .mul = 5, .tl = 20, .d1 = 24, .sl = 8 }, .op2 = { .tl = 14, .d1 = 24, .sl = 15, .rr = 8 }, .fb = 3 });
        // 27 SYNBAL DRONE: inharmonic cymbal wash that swells and holds (unpitched).
        v (27, { .op1 = { .mul = 7, .tl = 18, .ar = 30, .rr = 6, .coarse = true }, .op2 = { .mul = 1, .tl = 15, .ar = 30, .rr = 5, .coarse = true }, .fb = 7 });
        // 28 SYN12 STAB: 2:1 squared stab.
        v (28, { .op1 = { .mul = 2, .tl = 20, .d1 = 20, .sl = 8 }, .op2 = { .tl = 15, .d1 = 24, .sl = 15, .rr = 8, .wave = 1 }, .fb = 4 });
        // 29 NINE ONE STAB: 9x modulator, a glassy high stack.
        v (29, { .op1 = { .mul = 9, .tl = 24, .d1 = 24, .sl = 10 }, .op2 = { .tl = 15, .d1 = 24, .sl = 15, .rr = 8 } });
        // 30 BRASSY DOODAD: swelling fed-back synth brass with vibrato.
        v (30, { .op1 = { .tl = 20, .ar = 36, .d1 = 14, .sl = 3, .rr = 8 }, .op2 = { .tl = 17, .ar = 44, .rr = 8, .wave = 1 }, .fb = 6, .pms = 3, .vib = true });
        // 31 DIVE STAB: 4x modulator collapsing from a deep index: a dive of brightness (the chip has no pitch envelope).
        v (31, { .op1 = { .mul = 4, .tl = 8, .d1 = 24, .sl = 15 }, .op2 = { .tl = 12, .d1 = 22, .sl = 15, .rr = 8 } });
        // 32 INDUSTRIAL HIT: noisy x7.07 hit (unpitched).
        v (32, { .op1 = { .mul = 5, .tl = 10, .d1 = 30, .sl = 15, .coarse = true }, .op2 = { .tl = 13, .d1 = 28, .sl = 15, .rr = 9 }, .fb = 7 });
        // 33 SCRAP METAL: clattering inharmonic metal (unpitched).
        v (33, { .op1 = { .mul = 7, .tl = 16, .d1 = 24, .sl = 12, .coarse = true }, .op2 = { .mul = 3, .tl = 15, .d1 = 25, .sl = 15, .rr = 6, .coarse = true }, .fb = 6 });
        // 34 TREMOLO STAB: chopped by a deep tremolo.
        v (34, { .op1 = { .tl = 22, .d1 = 20, .sl = 6 }, .op2 = { .tl = 7, .d1 = 21, .sl = 15, .rr = 8, .am = true }, .fb = 5, .ams = 3 });
        // 35 SWELL STAB: swells in over a quarter second, brightening, then dies.
        v (35, { .op1 = { .mul = 2, .tl = 22, .ar = 20 }, .op2 = { .tl = 13, .ar = 22, .d1 = 24, .sl = 15, .rr = 8 }, .fb = 4 });
        // 36 HOLLOW STAB: half sines, hollow and short.
        v (36, { .op1 = { .mul = 2, .tl = 28, .wave = 2 }, .op2 = { .tl = 8, .d1 = 24, .sl = 15, .rr = 8, .wave = 2 } });
        // 37 TIN HIT: short x8.49 tin can.
        v (37, { .op1 = { .mul = 6, .tl = 22, .d1 = 34, .sl = 15, .coarse = true }, .op2 = { .tl = 8, .d1 = 30, .sl = 15, .rr = 10 } });
        // 38 FM PLUCK: the plain 1:1 pluck.
        v (38, { .op1 = { .tl = 20, .d1 = 30, .sl = 15 }, .op2 = { .tl = 15, .d1 = 24, .sl = 15, .rr = 7 } });
        // 39 TINE PLUCK: 14x tine over a sine.
        v (39, { .op1 = { .mul = 14, .tl = 40, .d1 = 30, .sl = 15 }, .op2 = { .tl = 15, .d1 = 23, .sl = 15, .rr = 6 } });
        // 40 16BIT PLUCK: squared 2x pluck, a console's square wave.
        v (40, { .op1 = { .mul = 2, .tl = 22, .d1 = 26, .sl = 10, .wave = 1 }, .op2 = { .tl = 15, .d1 = 25, .sl = 15, .wave = 1 } });
        // 41 BITE PLUCK: deep fed-back bite at the attack.
        v (41, { .op1 = { .tl = 12, .d1 = 32, .sl = 12 }, .op2 = { .tl = 15, .d1 = 26, .sl = 15, .rr = 8 }, .fb = 6 });
        // 42 FORMANT PLUCK: carrier on the 3rd harmonic, a vocal formant on the note.
        v (42, { .op1 = { .tl = 26, .d1 = 24, .sl = 10 }, .op2 = { .mul = 3, .tl = 15, .d1 = 24, .sl = 15, .rr = 7 } });
        // 43 SCI PING: x5.66 ping with vibrato, left to ring in the reverb.
        v (43, { .op1 = { .mul = 4, .tl = 34, .d1 = 28, .sl = 15, .coarse = true }, .op2 = { .tl = 15, .d1 = 23, .sl = 15, .rr = 4 }, .pms = 4, .vib = true });
        // 44 CHORUS PLUCK: widest opposite detunes, beating, and light vibrato.
        v (44, { .op1 = { .dt = 7, .tl = 24, .d1 = 20, .sl = 4 }, .op2 = { .dt = -7, .tl = 15, .d1 = 23, .sl = 15 }, .pms = 1, .vib = true });
        // 45 RING PLUCK: x1.41 modulator, ring-modulator sidebands (inharmonic).
        v (45, { .op1 = { .tl = 24, .d1 = 26, .sl = 12, .coarse = true }, .op2 = { .tl = 15, .d1 = 24, .sl = 15, .rr = 7 } });
        // 46 DRIFT PLUCK: detuned octave modulator and vibrato.
        v (46, { .op1 = { .mul = 2, .dt = -6, .tl = 28, .d1 = 22, .sl = 8 }, .op2 = { .dt = 6, .tl = 15, .d1 = 23, .sl = 15, .rr = 7 }, .pms = 3, .vib = true });
        // 47 VRC7 BUZZ: half-squared full-feedback buzz.
        v (47, { .op1 = { .tl = 16, .rr = 9, .wave = 3 }, .op2 = { .tl = 17, .rr = 9, .wave = 1 }, .fb = 7 });
        // 48 FM BELL: x4.24 bell on a squared carrier, its partials in pairs.
        v (48, { .op1 = { .mul = 3, .tl = 24, .d1 = 20, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .d1 = 21, .sl = 15, .rr = 5, .wave = 1 } });
        // 49 TUBE BELL: x9.9 tubular strike over the note.
        v (49, { .op1 = { .mul = 7, .tl = 24, .d1 = 18, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .d1 = 21, .sl = 15, .rr = 5 } });
        // 50 CRYSTAL: a 7x sparkle on the note.
        v (50, { .op1 = { .mul = 7, .tl = 30, .d1 = 20, .sl = 15, .rr = 4 }, .op2 = { .tl = 15, .d1 = 21, .sl = 15, .rr = 4 } });
        // 51 CLANG BELL: x7.07 with feedback, harsh.
        v (51, { .op1 = { .mul = 5, .tl = 15, .d1 = 22, .sl = 15, .coarse = true }, .op2 = { .tl = 15, .d1 = 21, .sl = 15, .rr = 5 }, .fb = 3 });
        // 52 BONG: low soft x2.83 bell.
        v (52, { .op1 = { .mul = 2, .tl = 25, .d1 = 24, .sl = 15, .coarse = true }, .op2 = { .tl = 13, .d1 = 22, .sl = 15, .rr = 5 } });
        // 53 EXP CLANG: x12.7 modulator, explosive clang.
        v (53, { .op1 = { .mul = 9, .tl = 14, .d1 = 24, .sl = 15, .coarse = true }, .op2 = { .tl = 15, .d1 = 22, .sl = 15, .rr = 5 }, .fb = 4 });
        // 54 JAVA METAL: widely detuned, fed-back x4.24 gamelan metal.
        v (54, { .op1 = { .mul = 3, .dt = 7, .tl = 30, .d1 = 20, .sl = 15, .coarse = true }, .op2 = { .dt = -7, .tl = 14, .d1 = 21, .sl = 15, .rr = 4 }, .fb = 3 });
        // 55 SEVEN TWO: carrier at 7x, modulator at 2x: odd partials around the 7th, down to the note's fundamental.
        v (55, { .op1 = { .mul = 2, .tl = 12, .d1 = 19, .sl = 15 }, .op2 = { .mul = 7, .tl = 15, .d1 = 21, .sl = 15, .rr = 5 } });
        // 56 DARK BELL: soft x2.83 bell on a half-sine carrier, fuller in the low register.
        v (56, { .op1 = { .mul = 2, .tl = 40, .d1 = 18, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 13, .d1 = 21, .sl = 15, .rr = 5, .wave = 2, .lksLo = 4 } });
        // 57 NOISE SNARE: full feedback at 15x held steady (feedback noise needs a loud modulator); the carrier makes the burst (unpitched).
        v (57, { .op1 = { .mul = 15 }, .op2 = { .tl = 6, .d1 = 30, .sl = 15, .rr = 9 }, .fb = 7 });
        // 58 FM COWBELL: x4.24 short metallic knock.
        v (58, { .op1 = { .mul = 3, .tl = 30, .d1 = 30, .sl = 15, .coarse = true }, .op2 = { .tl = 10, .d1 = 30, .sl = 15, .rr = 9, .wave = 1 } });
        // 59 SAW LEAD: a full-feedback modulator at a light index: harmonics falling close to a sawtooth's, delayed vibrato.
        v (59, { .op1 = { .tl = 24, .rr = 8 }, .op2 = { .tl = 13, .rr = 8 }, .fb = 7, .pms = 3, .vibDelay = 10, .vib = true });
        // 60 SQUARE LEAD: 2x modulator, odd harmonics.
        v (60, { .op1 = { .mul = 2, .tl = 22, .rr = 8 }, .op2 = { .tl = 17, .rr = 8 }, .fb = 1, .pms = 3, .vibDelay = 10, .vib = true });
        // 61 SCREAM LEAD: squared 3x screamer.
        v (61, { .op1 = { .mul = 3, .tl = 14, .rr = 8, .wave = 1 }, .op2 = { .tl = 19, .rr = 8, .wave = 1 }, .fb = 6, .pms = 4, .vib = true });
        // 62 BLURB: timbre and pitch wobbling together.
        v (62, { .op1 = { .tl = 16, .rr = 8, .am = true }, .op2 = { .tl = 17, .ar = 50, .rr = 8 }, .fb = 5, .pms = 7, .ams = 3, .vib = true });
        // 63 ZAV SCREAM: carrier on the octave, heavy feedback, gliding.
        v (63, { .op1 = { .tl = 14, .rr = 8, .wave = 1 }, .op2 = { .mul = 2, .tl = 13, .rr = 8, .wave = 1 }, .fb = 6, .pms = 3, .vib = true });
        // 64 SUDSY LEAD: detuned half sines, bubbly.
        v (64, { .op1 = { .dt = 5, .tl = 24, .rr = 8, .wave = 2 }, .op2 = { .tl = 17, .rr = 8, .wave = 2 }, .fb = 4, .pms = 2, .vib = true });
        // 65 WUZZLE LEAD: modulator tremolo and wide vibrato.
        v (65, { .op1 = { .tl = 20, .rr = 8, .am = true }, .op2 = { .tl = 17, .rr = 8 }, .fb = 5, .pms = 5, .ams = 2, .vib = true });
        // 66 SQUARE BUZZ: squared octave modulator with feedback, odd harmonics on the note.
        v (66, { .op1 = { .mul = 2, .tl = 22, .rr = 8, .wave = 1 }, .op2 = { .tl = 17, .rr = 8 }, .fb = 4 });
        // 67 OVERDRIVE LEAD: strong feedback at a high index, settling a little.
        v (67, { .op1 = { .tl = 10, .rr = 8 }, .op2 = { .tl = 19, .d1 = 10, .sl = 2, .rr = 8, .wave = 1 }, .fb = 5, .pms = 3, .vib = true });
        // 68 HOOVA: opposite detunes and wide vibrato, the hoover.
        v (68, { .op1 = { .dt = 7, .tl = 16, .rr = 7, .wave = 1 }, .op2 = { .dt = -7, .tl = 17, .rr = 7, .wave = 1 }, .fb = 6, .pms = 5, .vib = true });
        // 69 OVERMOD LEAD: octave modulator at a very deep index.
        v (69, { .op1 = { .mul = 2, .tl = 6, .rr = 8 }, .op2 = { .tl = 19, .rr = 8 }, .fb = 3, .pms = 2, .vib = true });
        // 70 6-1 LEAD: 6x modulator, a reedy odd stack.
        v (70, { .op1 = { .mul = 6, .tl = 24, .rr = 8 }, .op2 = { .tl = 17, .rr = 8 }, .fb = 2, .pms = 3, .vib = true });
        // 71 HOOVER-ISH: x1/2 modulator, sounding an octave below the played note, detuned with deep vibrato.
        v (71, { .op1 = { .mul = 0, .dt = 4, .tl = 18, .rr = 7 }, .op2 = { .tl = 17, .rr = 7, .wave = 1 }, .fb = 6, .pms = 5, .vib = true });
        // 72 RING LEAD: x1.41 modulator on a 2x carrier, ring-modulated (inharmonic).
        v (72, { .op1 = { .tl = 24, .rr = 8, .coarse = true }, .op2 = { .mul = 2, .tl = 17, .rr = 8 }, .pms = 2, .vib = true });
        // 73 ZAP LEAD: 4x zap at each attack, then a squared tone.
        v (73, { .op1 = { .mul = 4, .tl = 14, .d1 = 34, .sl = 6, .rr = 8 }, .op2 = { .tl = 17, .rr = 8, .wave = 1 }, .fb = 5, .pms = 2, .vib = true });
        // 74 MID HARSH LEAD: half-squared 3x, harsh mids.
        v (74, { .op1 = { .mul = 3, .tl = 16, .rr = 8, .wave = 3 }, .op2 = { .tl = 17, .rr = 8, .wave = 3 }, .fb = 6 });
        // 75 DARK DRONE: x1/2 modulator, sounding an octave below the played note, slow to rise.
        v (75, { .op1 = { .mul = 0, .tl = 26, .ar = 24, .rr = 4 }, .op2 = { .tl = 13, .ar = 24, .rr = 4 }, .fb = 4, .pms = 1, .vib = true });
        // 76 METAL PAD: x4.24 shimmer under a slow swell.
        v (76, { .op1 = { .mul = 3, .tl = 30, .ar = 26, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .ar = 26, .rr = 5 }, .fb = 2, .pms = 2, .vib = true });
        // 77 FANTA PAD: detuned octave modulator with tremolo.
        v (77, { .op1 = { .mul = 2, .dt = 5, .tl = 32, .ar = 28, .rr = 5, .am = true }, .op2 = { .tl = 15, .ar = 26, .rr = 5 }, .fb = 3, .pms = 2, .ams = 1, .vib = true });
        // 78 LOW SWELL: a slow, low, fed-back swell.
        v (78, { .op1 = { .tl = 36, .ar = 22, .rr = 4 }, .op2 = { .tl = 11, .ar = 24, .rr = 4 }, .fb = 4 });
        // 79 SCIFI PAD: 5x modulator pulsing with the tremolo.
        v (79, { .op1 = { .mul = 5, .tl = 28, .ar = 22, .rr = 5, .am = true }, .op2 = { .tl = 15, .ar = 26, .rr = 5 }, .ams = 3 });
        // 80 SWEEP PAD: the modulator sweeps up and back down.
        v (80, { .op1 = { .tl = 18, .ar = 24, .d1 = 16, .sl = 10, .rr = 5 }, .op2 = { .tl = 15, .ar = 28, .rr = 5 }, .fb = 5 });
        // 81 EERIE DRONE: x1.41 against a 2x carrier, inharmonic, with vibrato.
        v (81, { .op1 = { .tl = 34, .ar = 24, .rr = 4, .coarse = true }, .op2 = { .mul = 2, .tl = 15, .ar = 28, .rr = 4 }, .pms = 4, .vib = true });
        // 82 STAIR DRONE: 3:2, a stacked drone on the note.
        v (82, { .op1 = { .mul = 3, .tl = 28, .ar = 24, .rr = 4 }, .op2 = { .mul = 2, .tl = 15, .ar = 28, .rr = 4, .wave = 1 }, .fb = 3 });
        // 83 PORTA SWELL: gliding fed-back swell.
        v (83, { .op1 = { .tl = 26, .ar = 22, .rr = 5 }, .op2 = { .tl = 15, .ar = 20, .rr = 5 }, .fb = 5, .pms = 2, .vib = true });
        // 84 LUOLA: cave-like half-sine pad.
        v (84, { .op1 = { .dt = -4, .tl = 36, .ar = 24, .rr = 4, .wave = 2 }, .op2 = { .tl = 13, .ar = 24, .rr = 4, .wave = 2 }, .pms = 1, .vib = true });
        // 85 ROBOT VOWEL: 3:2 formant wobbled by tremolo on the modulator.
        v (85, { .op1 = { .mul = 2, .tl = 20, .rr = 8, .am = true }, .op2 = { .mul = 3, .tl = 17, .rr = 8 }, .fb = 2, .ams = 3 });
        // 86 SHIMMER: detuned 7x sparkle over a slow pad.
        v (86, { .op1 = { .mul = 7, .dt = 7, .tl = 34, .ar = 26, .rr = 5, .am = true }, .op2 = { .tl = 15, .ar = 28, .rr = 5 }, .pms = 2, .ams = 1, .vib = true });
        // 87 SYNBAL: synthetic cymbal, x18.4 full-feedback noise held steady while the carrier decays (unpitched).
        v (87, { .op1 = { .mul = 13, .tl = 0, .coarse = true }, .op2 = { .mul = 5, .tl = 15, .d1 = 20, .sl = 15, .rr = 6, .coarse = true }, .fb = 7 });
        // 88 NOISE RISER: noise swelling in (unpitched).
        v (88, { .op1 = { .mul = 15, .tl = 6, .ar = 22 }, .op2 = { .tl = 15, .ar = 20 }, .fb = 7 });
        // 89 ROBOT WARBLE: deepest vibrato with a wobbling modulator.
        v (89, { .op1 = { .tl = 20, .rr = 8, .am = true }, .op2 = { .tl = 17, .rr = 8 }, .fb = 3, .pms = 7, .ams = 3, .vib = true });
        // 90 INDEX SWELL: the modulation index grows slowly under a plain attack.
        v (90, { .op1 = { .tl = 14, .ar = 18, .rr = 8 }, .op2 = { .tl = 17, .ar = 50, .rr = 8 }, .fb = 2 });
        // 91 DISTORT SWELL: swelling into full-feedback distortion (unpitched at its peak).
        v (91, { .op1 = { .tl = 12, .ar = 22 }, .op2 = { .tl = 17, .ar = 20, .wave = 1 }, .fb = 7 });
        // 92 LOOSE SPRING: detuned x1.41 boing with deep vibrato (inharmonic).
        v (92, { .op1 = { .dt = 7, .tl = 20, .d1 = 22, .sl = 15, .coarse = true }, .op2 = { .tl = 15, .d1 = 20, .sl = 12, .rr = 6 }, .pms = 6, .vib = true });
        // 93 SPACE RING: x4.24 against x1.41, ringing in space (inharmonic).
        v (93, { .op1 = { .mul = 3, .dt = 5, .tl = 26, .rr = 6, .coarse = true }, .op2 = { .tl = 15, .rr = 6, .coarse = true }, .pms = 4, .vib = true });
        // 94 ZORF: x1/2 modulator tremolo and deepest vibrato, a low burble (unpitched).
        v (94, { .op1 = { .mul = 0, .tl = 14, .rr = 8, .am = true }, .op2 = { .tl = 15, .rr = 8 }, .fb = 6, .pms = 7, .ams = 3, .vib = true });
        // 95 LASER ZAP: 8x modulator collapsing from a deep index over most of a second: the brightness zaps down (no pitch sweep on the chip).
        v (95, { .op1 = { .mul = 8, .tl = 4, .d1 = 24, .sl = 15 }, .op2 = { .tl = 8, .d1 = 22, .sl = 15, .rr = 8 } });
        // 96 STATIC STORM: 15x full-feedback noise with tremolo (unpitched).
        v (96, { .op1 = { .mul = 15, .tl = 0, .rr = 6, .am = true }, .op2 = { .mul = 7, .tl = 17, .rr = 6, .coarse = true }, .fb = 7, .ams = 3 });
        // 97 RISING METAL: x7.07 metal that swells in while its index rises (inharmonic; the chip cannot raise a pitch).
        v (97, { .op1 = { .mul = 5, .tl = 18, .ar = 18, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .ar = 22, .rr = 5, .coarse = true } });
        // 98 GLITCH CHIRP: 11x chirp, gone at once (unpitched).
        v (98, { .op1 = { .mul = 11, .tl = 10, .d1 = 36, .sl = 15 }, .op2 = { .tl = 6, .d1 = 30, .sl = 15, .rr = 10 }, .fb = 6 });
        // 99 UFO: deepest vibrato and a slow tremolo, hovering.
        v (99, { .op1 = { .tl = 24, .rr = 6 }, .op2 = { .tl = 15, .rr = 6, .am = true }, .fb = 2, .pms = 7, .ams = 1, .vib = true });
        return bank;
    }

    constexpr std::uint8_t switchByte (bool reverb, bool portamento, int sub)
    {
        return (std::uint8_t) SwitchWord (reverb, portamento, sub).packed();
    }
    constexpr std::uint8_t kSubDown = switchByte (false, false, 1);
    constexpr std::uint8_t kPortaSubDown = switchByte (false, true, 1);
    constexpr std::uint8_t kReverb = switchByte (true, false, 0);
    constexpr std::uint8_t kPorta = switchByte (false, true, 0);

    constexpr std::array<std::uint8_t, kBankSize> buildSwitches()
    {
        std::array<std::uint8_t, kBankSize> s {};
        for (int i : { 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 15, 16, 17, 18 })
            s[(std::size_t) i] = kSubDown;
        for (int i : { 8, 13, 14 })
            s[(std::size_t) i] = kPortaSubDown;
        for (int i : { 33, 43, 52, 53, 54, 55, 79, 80, 81, 82, 96, 97, 99 })
            s[(std::size_t) i] = kReverb;
        for (int i : { 63, 68, 69, 70, 71, 73, 83 })
            s[(std::size_t) i] = kPorta;
        return s;
    }
} // namespace

const std::array<VoiceRecord, kBankSize> kPresets = buildPresets();

const std::array<std::uint8_t, kBankSize> kSwitches = buildSwitches();

const std::array<const char*, kBankSize> kNames {
    "LATELY STYLE", "ACID FM", "ACID SQUARE", "MORVA FM", "ELECTRO BASS",
    "WAH BASS", "DIRTY WOBBLE", "CRUNCH BASS", "PHASE BASS", "SNAP BASS",
    "GROWL OCT DOWN", "GRIT 3-2 BASS", "SWELL BASS", "OVERMOD BASS", "PULSE ACID",
    "CLANK BASS", "VOWEL BASS", "STAIR BASS", "OPLL BASS", "FM BRASS HIT",
    "CRUNCH STAB", "FIFTH STAB", "RASP STAB", "CLANG STAB", "RAVE STAB",
    "BUZZ BLIPP", "SIX FIVE STAB", "SYNBAL DRONE", "SYN12 STAB", "NINE ONE STAB",
    "BRASSY DOODAD", "DIVE STAB", "INDUSTRIAL HIT", "SCRAP METAL", "TREMOLO STAB",
    "SWELL STAB", "HOLLOW STAB", "TIN HIT", "FM PLUCK", "TINE PLUCK",
    "16BIT PLUCK", "BITE PLUCK", "FORMANT PLUCK", "SCI PING", "CHORUS PLUCK",
    "RING PLUCK", "DRIFT PLUCK", "VRC7 BUZZ", "FM BELL", "TUBE BELL",
    "CRYSTAL", "CLANG BELL", "BONG", "EXP CLANG", "JAVA METAL",
    "SEVEN TWO", "DARK BELL", "NOISE SNARE", "FM COWBELL", "SAW LEAD",
    "SQUARE LEAD", "SCREAM LEAD", "BLURB", "ZAV SCREAM", "SUDSY LEAD",
    "WUZZLE LEAD", "SQUARE BUZZ", "OVERDRIVE LEAD", "HOOVA", "OVERMOD LEAD",
    "6-1 LEAD", "HOOVER-ISH", "RING LEAD", "ZAP LEAD", "MID HARSH LEAD",
    "DARK DRONE", "METAL PAD", "FANTA PAD", "LOW SWELL", "SCIFI PAD",
    "SWEEP PAD", "EERIE DRONE", "STAIR DRONE", "PORTA SWELL", "LUOLA",
    "ROBOT VOWEL", "SHIMMER", "SYNBAL", "NOISE RISER", "ROBOT WARBLE",
    "INDEX SWELL", "DISTORT SWELL", "LOOSE SPRING", "SPACE RING", "ZORF",
    "LASER ZAP", "STATIC STORM", "RISING METAL", "GLITCH CHIRP", "UFO",
};

} // namespace pss::techno
