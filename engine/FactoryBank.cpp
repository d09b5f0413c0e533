#include "FactoryBank.h"

#include "VoiceBuilder.h"

namespace pss::rom
{

namespace
{
    // The fixed rows as stored bytes; every other voice by its named fields (VoiceBuilder.h).
    constexpr std::array<VoiceRecord, kBankSize> buildPresets()
    {
        std::array<VoiceRecord, kBankSize> bank {};
        const auto v = [&bank] (int slot, const voice::VoiceFields& fields) { bank[(std::size_t) slot] = voice::build (fields); };

        // 00 Synth Brass: feedback 7, vibrato switch on.
        bank[0] = makeVoice ({ 0x01, 0x01, 0x1C, 0x14, 0x47, 0x00, 0x27, 0x2F, 0x0B, 0x15, 0x00, 0x00,
                               0x17, 0x0A, 0x78, 0x28, 0x9F, 0x0B, 0x2E, 0xF3, 0xF6, 0x00, 0x00, 0x80 });
        // 03 Piano 1: rate scaling 2 on both operators, waveforms 3 and 1.
        bank[3] = makeVoice ({ 0x03, 0x01, 0x24, 0x0B, 0xF5, 0x56, 0xBF, 0xBA, 0x0C, 0x0C, 0xCC, 0x4C,
                               0x06, 0x05, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0xF4, 0xF4, 0x00, 0x00, 0x00 });
        // 99 Sine Wave: OP1 silent, vibrato delay 11.
        bank[99] = makeVoice ({ 0x01, 0x01, 0x7F, 0x0D, 0x00, 0xB9, 0x3F, 0x3F, 0x01, 0x01, 0x00, 0x00,
                                0x08, 0x08, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0x55, 0x55, 0x0B, 0x00, 0x00 });

        // 01 Jazz Organ: 3rd-harmonic modulator with a percussive click, slow vibrato.
        v (1,  { .op1 = { .mul = 3, .tl = 38, .d1 = 40, .sl = 4, .rr = 12 }, .op2 = { .tl = 17, .ar = 62, .rr = 11, .wave = 1 }, .fb = 3, .pms = 1, .vib = true });
        // 02 Pipe Organ 1: octave modulator, short speaking attack.
        v (2,  { .op1 = { .mul = 2, .tl = 36, .ar = 50, .rr = 11 }, .op2 = { .tl = 17, .ar = 52, .rr = 10 }, .fb = 4 });
        // 04 Harpsichord 1: bright 4x modulator, quick pluck decay.
        v (4,  { .op1 = { .mul = 4, .tl = 26, .d1 = 24, .sl = 8, .d2 = 10, .rr = 8, .lksHi = 4 }, .op2 = { .tl = 15, .d1 = 23, .sl = 15, .rr = 8 }, .fb = 5 });
        // 05 Electric Piano 1: soft 1:1 tone that mellows as it rings.
        v (5,  { .op1 = { .tl = 34, .d1 = 22, .sl = 15, .rr = 7, .lksHi = 4 }, .op2 = { .tl = 13, .d1 = 21, .sl = 15, .rr = 6, .ksr = 1 }, .fb = 1 });
        // 06 Celesta: 4x modulator ping over a ringing sine.
        v (6,  { .op1 = { .mul = 4, .tl = 34, .d1 = 30, .sl = 15 }, .op2 = { .tl = 15, .d1 = 25, .sl = 15, .rr = 6 } });
        // 07 Vibraphone: mellow strike with the motor's tremolo.
        v (7,  { .op1 = { .mul = 4, .tl = 40, .d1 = 30, .sl = 15 }, .op2 = { .tl = 13, .d1 = 22, .sl = 15, .rr = 5, .am = true }, .ams = 2 });
        // 08 Marimba 1: woody 4x strike on a half-sine bar that rings a little longer.
        v (8,  { .op1 = { .mul = 4, .tl = 30, .d1 = 28, .sl = 15, .ksr = 1 }, .op2 = { .tl = 10, .d1 = 25, .sl = 15, .rr = 8, .wave = 2 } });
        // 09 Steel Drum 1: slightly detuned 3x modulator for the pan's shimmer.
        v (9,  { .op1 = { .mul = 3, .dt = 3, .tl = 30, .d1 = 26, .sl = 6 }, .op2 = { .tl = 15, .d1 = 24, .sl = 15, .rr = 7 }, .fb = 2 });
        // 10 Violin 1: feedback-bright bow, slow attack, delayed vibrato.
        v (10, { .op1 = { .tl = 30, .ar = 24, .rr = 7 }, .op2 = { .tl = 15, .ar = 25, .rr = 6 }, .fb = 6, .pms = 3, .vibDelay = 10, .vib = true });
        // 11 Cello: darker bow, slower attack.
        v (11, { .op1 = { .tl = 28, .ar = 26, .rr = 7 }, .op2 = { .tl = 15, .ar = 28, .rr = 6 }, .fb = 5, .pms = 2, .vibDelay = 12, .vib = true });
        // 12 Jazz Guitar: warm, round pluck.
        v (12, { .op1 = { .tl = 34, .d1 = 20, .sl = 8, .rr = 7 }, .op2 = { .tl = 13, .d1 = 22, .sl = 15, .rr = 6 }, .fb = 2 });
        // 13 Rock Guitar 1: overdriven: a deep, fed-back modulator that holds on a squared carrier, then rings down.
        v (13, { .op1 = { .tl = 12, .d1 = 10, .sl = 3, .d2 = 4 }, .op2 = { .tl = 15, .d1 = 19, .sl = 15, .wave = 1 }, .fb = 5 });
        // 14 Wood Bass 1: plucked upright, round and short.
        v (14, { .op1 = { .tl = 36, .d1 = 24, .sl = 15 }, .op2 = { .tl = 12, .d1 = 22, .sl = 15, .rr = 8 } });
        // 15 Trumpet: brightness swells in with the modulator, delayed vibrato.
        v (15, { .op1 = { .tl = 26, .ar = 30, .d1 = 10, .sl = 2, .rr = 8, .lksHi = 4 }, .op2 = { .tl = 17, .ar = 34, .d1 = 8, .sl = 1, .rr = 8 }, .fb = 6, .pms = 2, .vibDelay = 16, .vib = true });
        // 16 Trombone: slower, darker brass.
        v (16, { .op1 = { .tl = 28, .ar = 28, .d1 = 8, .sl = 2, .rr = 8 }, .op2 = { .tl = 15, .ar = 32, .rr = 8 }, .fb = 5, .pms = 2, .vibDelay = 20, .vib = true });
        // 17 Horn: mellow, soft-edged brass.
        v (17, { .op1 = { .tl = 34, .ar = 26, .rr = 7 }, .op2 = { .tl = 15, .ar = 30, .rr = 7 }, .fb = 4, .pms = 2, .vibDelay = 20, .vib = true });
        // 18 Soprano Sax: squared-sine reed with feedback edge.
        v (18, { .op1 = { .tl = 28, .ar = 40, .rr = 8, .wave = 1 }, .op2 = { .tl = 17, .ar = 44, .rr = 8 }, .fb = 5, .pms = 3, .vibDelay = 12, .vib = true });
        // 19 Clarinet: 2x modulator on a 1x carrier gives odd harmonics only.
        v (19, { .op1 = { .mul = 2, .tl = 32, .ar = 40, .rr = 8 }, .op2 = { .tl = 15, .ar = 42, .rr = 8 }, .pms = 2, .vibDelay = 16, .vib = true });
        // 20 Flute: near-sine with breath from a quiet, fed-back modulator.
        v (20, { .op1 = { .tl = 50, .ar = 40, .rr = 8 }, .op2 = { .tl = 15, .ar = 36, .rr = 7 }, .fb = 7, .pms = 3, .vibDelay = 10, .vib = true });
        // 21 Oboe: nasal squared-sine pair.
        v (21, { .op1 = { .mul = 2, .tl = 28, .ar = 44, .rr = 8, .wave = 1 }, .op2 = { .tl = 17, .ar = 44, .rr = 8, .wave = 1 }, .fb = 3, .pms = 2, .vibDelay = 14, .vib = true });
        // 22 Harmonica: reedy buzz with a little tremolo.
        v (22, { .op1 = { .tl = 26, .ar = 46, .rr = 8, .wave = 1 }, .op2 = { .tl = 14, .ar = 46, .rr = 8, .wave = 1, .am = true }, .fb = 6, .pms = 2, .ams = 1, .vibDelay = 8, .vib = true });
        // 23 Whistle: a pure tone with wide vibrato.
        v (23, { .op1 = { .tl = 60, .ar = 44 }, .op2 = { .tl = 15, .ar = 40, .rr = 8 }, .fb = 2, .pms = 4, .vibDelay = 6, .vib = true });
        // 24 Music Box: inharmonic (x4.24) tine over a long-ringing sine.
        v (24, { .op1 = { .mul = 3, .tl = 34, .d1 = 28, .sl = 15, .coarse = true }, .op2 = { .tl = 15, .d1 = 23, .sl = 15, .rr = 5 } });
        // 25 Honky-Tonk Piano: 1:1 pair detuned apart, its folded partials beating like mistuned unisons, overtones kept.
        v (25, { .op1 = { .dt = 5, .tl = 24, .d1 = 14, .sl = 4, .d2 = 4 }, .op2 = { .dt = -5, .tl = 15, .d1 = 20, .sl = 6, .d2 = 12 }, .fb = 2 });
        // 26 Toy Piano: metallic 7x ping, short.
        v (26, { .op1 = { .mul = 7, .tl = 34, .d1 = 32, .sl = 15 }, .op2 = { .tl = 15, .d1 = 28, .sl = 15, .rr = 8 } });
        // 27 Transistor Organ: buzzy combo organ.
        v (27, { .op1 = { .mul = 2, .tl = 30, .rr = 12 }, .op2 = { .tl = 19, .rr = 12, .wave = 1 }, .fb = 5 });
        // 28 Tremolo Organ: organ with a deep tremolo.
        v (28, { .op1 = { .mul = 2, .tl = 36, .rr = 11 }, .op2 = { .tl = 17, .ar = 62, .rr = 11, .am = true }, .fb = 2, .ams = 2 });
        // 29 Small Church Organ: soft flute pipes with a gentle tremulant.
        v (29, { .op1 = { .mul = 2, .tl = 50, .ar = 48, .rr = 10 }, .op2 = { .tl = 15, .ar = 48, .rr = 10, .am = true }, .fb = 1, .ams = 1 });
        // 30 Funky Clavi: bright squared-sine pluck.
        v (30, { .op1 = { .mul = 3, .tl = 22, .d1 = 28, .sl = 8, .rr = 9, .wave = 1 }, .op2 = { .tl = 17, .d1 = 26, .sl = 15, .rr = 9, .wave = 1 }, .fb = 4 });
        // 31 Accordion: reedy with a slow musette wobble.
        v (31, { .op1 = { .dt = 3, .tl = 26, .ar = 46, .rr = 9, .wave = 1 }, .op2 = { .tl = 17, .ar = 46, .rr = 9, .wave = 1 }, .fb = 6, .pms = 1, .vib = true });
        // 32 Glockenspiel: bright x4.24 partials that ring on with the bar.
        v (32, { .op1 = { .mul = 3, .dt = 2, .tl = 26, .d1 = 19, .sl = 15, .coarse = true }, .op2 = { .tl = 14, .d1 = 22, .sl = 15, .rr = 6 } });
        // 33 Hawaiian Guitar: sliding, vibrato-laden pluck.
        v (33, { .op1 = { .tl = 30, .d1 = 16, .sl = 6 }, .op2 = { .tl = 13, .d1 = 21, .sl = 15, .rr = 6 }, .fb = 3, .pms = 3, .vibDelay = 8, .vib = true });
        // 34 Banjo: twangy and short.
        v (34, { .op1 = { .mul = 3, .tl = 28, .d1 = 26, .sl = 10 }, .op2 = { .tl = 15, .d1 = 27, .sl = 15, .rr = 7, .wave = 1 }, .fb = 3 });
        // 35 Bowed Bass: slow bow on a low string.
        v (35, { .op1 = { .tl = 34, .ar = 28, .rr = 7 }, .op2 = { .tl = 11, .ar = 28, .rr = 6 }, .fb = 4, .pms = 2, .vibDelay = 16, .vib = true });
        // 36 Acoustic Guitar: steel-string pluck with an octave modulator.
        v (36, { .op1 = { .mul = 2, .tl = 34, .d1 = 24, .sl = 10 }, .op2 = { .tl = 13, .d1 = 22, .sl = 15, .rr = 6 }, .fb = 2 });
        // 37 Harp: soft pluck with a long ring.
        v (37, { .op1 = { .mul = 2, .tl = 44, .d1 = 22, .sl = 15 }, .op2 = { .tl = 13, .d1 = 21, .sl = 15, .rr = 5 } });
        // 38 Picked Bass: plectrum click from a squared modulator, brighter and shorter than the fingered basses.
        v (38, { .op1 = { .tl = 24, .d1 = 28, .sl = 10, .wave = 1 }, .op2 = { .tl = 12, .d1 = 24, .sl = 15, .rr = 8 }, .fb = 3 });
        // 39 Slap Bass: squared, fed-back modulator: a snap that keeps its overtones.
        v (39, { .op1 = { .tl = 16, .d1 = 28, .sl = 4, .rr = 8, .wave = 1 }, .op2 = { .tl = 11, .d1 = 21, .sl = 15, .rr = 8 }, .fb = 4 });
        // 40 Ukulele: small nylon pluck that keeps a little edge.
        v (40, { .op1 = { .tl = 28, .d1 = 18, .sl = 5 }, .op2 = { .tl = 9, .d1 = 23, .sl = 15, .wave = 1 }, .fb = 3 });
        // 41 Strings: ensemble with detuned movement and slow attack.
        v (41, { .op1 = { .dt = 3, .tl = 32, .ar = 26, .rr = 6 }, .op2 = { .tl = 15, .ar = 28, .rr = 5 }, .fb = 5, .pms = 2, .vibDelay = 6, .vib = true });
        // 42 Alpenhorn: mellow, low, slow-speaking horn on a half-sine carrier.
        v (42, { .op1 = { .tl = 36, .ar = 24 }, .op2 = { .tl = 13, .ar = 26, .wave = 2 }, .fb = 3, .pms = 1, .vibDelay = 30, .vib = true });
        // 43 Bagpipe: buzzy 3x chanter.
        v (43, { .op1 = { .mul = 3, .tl = 30, .ar = 50, .rr = 9, .wave = 1 }, .op2 = { .tl = 19, .ar = 50, .rr = 9, .wave = 1 }, .fb = 6 });
        // 44 Mute Trumpet: nasal, thin brass.
        v (44, { .op1 = { .mul = 2, .tl = 26, .ar = 34, .rr = 8 }, .op2 = { .tl = 12, .ar = 38, .rr = 8, .wave = 2 }, .fb = 5, .pms = 2, .vibDelay = 14, .vib = true });
        // 45 Tenor Sax: breathy, fed-back reed.
        v (45, { .op1 = { .tl = 24, .ar = 38, .rr = 8, .wave = 1 }, .op2 = { .tl = 15, .ar = 40, .rr = 8 }, .fb = 6, .pms = 3, .vibDelay = 14, .vib = true });
        // 46 Jug: a hollow blown "hoo" with breath.
        v (46, { .op1 = { .tl = 40, .ar = 30, .rr = 8 }, .op2 = { .tl = 11, .ar = 34, .rr = 8, .wave = 2 }, .fb = 7, .pms = 2, .vib = true });
        // 47 Panflute: breathy chiff from a fed-back modulator that falls back, then the pipe.
        v (47, { .op1 = { .tl = 30, .ar = 60, .d1 = 22, .sl = 6, .rr = 8 }, .op2 = { .tl = 15, .ar = 38 }, .fb = 7, .pms = 3, .vibDelay = 12, .vib = true });
        // 48 Ice Block: hard, glassy x5.66 knock.
        v (48, { .op1 = { .mul = 4, .tl = 26, .d1 = 30, .sl = 15, .coarse = true }, .op2 = { .tl = 9, .d1 = 27, .sl = 15, .rr = 9 }, .fb = 2 });
        // 49 Reed Organ: harmonium reeds.
        v (49, { .op1 = { .tl = 28, .ar = 46, .rr = 10, .wave = 1 }, .op2 = { .tl = 12, .ar = 46, .rr = 10, .wave = 1 }, .fb = 5 });
        // 50 Electronic Organ: clean drawbar-like tone, light vibrato.
        v (50, { .op1 = { .mul = 2, .tl = 32, .rr = 12, .wave = 1 }, .op2 = { .tl = 17, .rr = 12 }, .pms = 1, .vib = true });
        // 51 Pipe Organ 2: full principal chorus, carrier on the octave.
        v (51, { .op1 = { .tl = 32, .ar = 52, .rr = 10, .wave = 1 }, .op2 = { .mul = 2, .tl = 17, .ar = 52, .rr = 10 }, .fb = 4 });
        // 52 Piano 2: bright piano with a long decay, brightness falling with pitch.
        v (52, { .op1 = { .tl = 27, .d1 = 20, .sl = 10, .lksHi = 5 }, .op2 = { .tl = 13, .d1 = 18, .sl = 15, .ksr = 1 }, .fb = 3 });
        // 53 Harpsichord 2: lute-like 5x modulator.
        v (53, { .op1 = { .mul = 5, .tl = 32, .d1 = 20, .sl = 10 }, .op2 = { .tl = 15, .d1 = 23, .sl = 15, .rr = 8, .wave = 1 } });
        // 54 Electric Piano 2: 14x tine ping over a sine body.
        v (54, { .op1 = { .mul = 14, .tl = 44, .d1 = 36, .sl = 15 }, .op2 = { .tl = 13, .d1 = 21, .sl = 15, .rr = 6 } });
        // 55 Glass Celesta: detuned x4.24 partial, glassy.
        v (55, { .op1 = { .mul = 3, .dt = 5, .tl = 32, .d1 = 26, .sl = 15, .coarse = true }, .op2 = { .tl = 8, .d1 = 24, .sl = 15, .rr = 6, .wave = 2 } });
        // 56 Bandoneon: reedy half-sine pair with a wobble.
        v (56, { .op1 = { .mul = 2, .tl = 28, .ar = 44, .rr = 9, .wave = 1 }, .op2 = { .tl = 17, .ar = 44, .rr = 9, .wave = 2 }, .fb = 4, .pms = 2, .vib = true });
        // 57 Street Organ: bright pipes with a tremulant.
        v (57, { .op1 = { .mul = 3, .tl = 30, .rr = 11, .wave = 1 }, .op2 = { .tl = 19, .rr = 11, .wave = 1, .am = true }, .fb = 5, .ams = 1 });
        // 58 Synth Bass: fed-back bass whose brightness settles.
        v (58, { .op1 = { .tl = 24, .d1 = 20, .sl = 6 }, .op2 = { .tl = 11, .d1 = 8, .sl = 2, .rr = 9 }, .fb = 6 });
        // 59 Marimba 2: softer 3x strike.
        v (59, { .op1 = { .mul = 3, .tl = 34, .d1 = 36, .sl = 15, .ksr = 1 }, .op2 = { .tl = 13, .d1 = 27, .sl = 15, .rr = 8, .ksr = 1 } });
        // 60 Steel Drum 2: x2.83 modulator, a ringing pan.
        v (60, { .op1 = { .mul = 2, .tl = 34, .d1 = 22, .sl = 8, .coarse = true }, .op2 = { .tl = 15, .d1 = 22, .sl = 15, .rr = 7 } });
        // 61 Chimes: x4.24 bell partials over a long-ringing fundamental that carries the pitch.
        v (61, { .op1 = { .mul = 3, .tl = 30, .d1 = 16, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 13, .d1 = 19, .sl = 15, .rr = 5 } });
        // 62 Tubular Bells: x7.07 strike over a long hum on the note.
        v (62, { .op1 = { .mul = 5, .tl = 28, .d1 = 17, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .d1 = 19, .sl = 15, .rr = 5 }, .fb = 1 });
        // 63 Hand Bell: bright x7.07 partial on a sine.
        v (63, { .op1 = { .mul = 5, .tl = 30, .d1 = 22, .sl = 15, .rr = 5, .coarse = true }, .op2 = { .tl = 15, .d1 = 22, .sl = 15, .rr = 5 } });
        // 64 Carillon: x8.49 strike that falls away from a long, tuned hum.
        v (64, { .op1 = { .mul = 6, .tl = 34, .d1 = 22, .sl = 15, .rr = 4, .coarse = true }, .op2 = { .tl = 12, .d1 = 20, .sl = 15, .rr = 4 } });
        // 65 Synth Tom: noisy strike whose tone drops away (the chip has no pitch drop: the brightness falls).
        v (65, { .op1 = { .tl = 12, .d1 = 28, .sl = 15 }, .op2 = { .tl = 10, .d1 = 24, .sl = 15, .rr = 8 }, .fb = 7 });
        // 66 Timpani: soft mallet on a low drum: x1.41 partials, a boom rather than a string.
        v (66, { .op1 = { .tl = 30, .d1 = 26, .sl = 15, .coarse = true }, .op2 = { .tl = 12, .d1 = 20, .sl = 15, .rr = 6 }, .fb = 4 });
        // 67 Violin 2: solo violin, squared modulator, wider delayed vibrato.
        v (67, { .op1 = { .tl = 28, .ar = 32, .rr = 7, .wave = 1 }, .op2 = { .tl = 15, .ar = 30, .rr = 6 }, .fb = 6, .pms = 4, .vibDelay = 20, .vib = true });
        // 68 Mute Guitar: palm-muted thump, very short.
        v (68, { .op1 = { .tl = 26, .d1 = 30, .sl = 15 }, .op2 = { .tl = 6, .d1 = 31, .sl = 15, .rr = 10 }, .fb = 4 });
        // 69 Tremolo Guitar: guitar through a tremolo.
        v (69, { .op1 = { .mul = 2, .tl = 36, .d1 = 22, .sl = 10 }, .op2 = { .tl = 13, .d1 = 22, .sl = 15, .rr = 7, .am = true }, .ams = 2 });
        // 70 Rock Guitar 2: heavy full-feedback distortion that holds.
        v (70, { .op1 = { .tl = 14, .d1 = 6, .sl = 2, .d2 = 3, .wave = 1 }, .op2 = { .tl = 12, .d1 = 20, .sl = 15 }, .fb = 7 });
        // 71 Pedal Steel Guitar: sustaining slide with a wide vibrato.
        v (71, { .op1 = { .mul = 2, .tl = 38, .d1 = 16, .sl = 6 }, .op2 = { .tl = 13, .d1 = 18, .sl = 15, .rr = 5 }, .pms = 3, .vibDelay = 4, .vib = true });
        // 72 12String Guitar: operators detuned apart on a squared carrier: beating doubled strings, every harmonic.
        v (72, { .op1 = { .dt = 7, .tl = 26, .d1 = 18, .sl = 6, .rr = 6 }, .op2 = { .dt = -7, .tl = 13, .d1 = 22, .sl = 15, .rr = 6, .wave = 1 }, .fb = 1 });
        // 73 Classic Guitar: soft nylon pluck.
        v (73, { .op1 = { .tl = 40, .d1 = 24, .sl = 15 }, .op2 = { .tl = 11, .d1 = 22, .sl = 15, .rr = 6 }, .fb = 1 });
        // 74 Mandolin: tremolo-picked.
        v (74, { .op1 = { .mul = 3, .tl = 34, .d1 = 26, .sl = 12 }, .op2 = { .tl = 11, .d1 = 22, .sl = 15, .am = true }, .ams = 2 });
        // 75 Sitar: buzzing detuned squared-sine string.
        v (75, { .op1 = { .dt = 4, .tl = 24, .d1 = 12, .sl = 4, .wave = 1 }, .op2 = { .tl = 15, .d1 = 21, .sl = 15, .rr = 5, .wave = 1 }, .fb = 6, .pms = 2, .vibDelay = 10, .vib = true });
        // 76 Koto: plucked 3x with a half-sine carrier.
        v (76, { .op1 = { .mul = 3, .tl = 32, .d1 = 26, .sl = 12 }, .op2 = { .tl = 13, .d1 = 23, .sl = 15, .rr = 6, .wave = 2 } });
        // 77 Shamisen: hard twang.
        v (77, { .op1 = { .mul = 4, .tl = 28, .d1 = 30, .sl = 12 }, .op2 = { .tl = 13, .d1 = 27, .sl = 15, .rr = 8 }, .fb = 4 });
        // 78 Jamisen: snakeskin twang, squared carrier.
        v (78, { .op1 = { .mul = 5, .tl = 30, .d1 = 28, .sl = 12 }, .op2 = { .tl = 15, .d1 = 25, .sl = 15, .rr = 8, .wave = 1 }, .fb = 5 });
        // 79 Mute Bass: damped, short bass with a little buzz.
        v (79, { .op1 = { .tl = 32, .d1 = 30, .sl = 12 }, .op2 = { .tl = 10, .d1 = 28, .sl = 15, .rr = 10 }, .fb = 4 });
        // 80 Electric Bass: finger bass.
        v (80, { .op1 = { .tl = 30, .d1 = 20, .sl = 8 }, .op2 = { .tl = 12, .d1 = 22, .sl = 15, .rr = 8 }, .fb = 2 });
        // 81 Wood Bass 2: upright with a squared modulator's growl that stays.
        v (81, { .op1 = { .tl = 30, .d1 = 26, .sl = 12, .wave = 1 }, .op2 = { .tl = 12, .d1 = 21, .sl = 15 }, .fb = 2 });
        // 82 Electric Trumpet: synthetic fed-back brass.
        v (82, { .op1 = { .tl = 22, .ar = 44, .rr = 8 }, .op2 = { .tl = 17, .ar = 46, .rr = 8, .wave = 1 }, .fb = 5, .pms = 3, .vibDelay = 10, .vib = true });
        // 83 Wow Trumpet: brightness opens and closes, a wah mute.
        v (83, { .op1 = { .tl = 24, .ar = 30, .d1 = 20, .sl = 8, .rr = 8 }, .op2 = { .tl = 17, .ar = 44, .rr = 8 }, .fb = 5, .pms = 2, .vibDelay = 16, .vib = true });
        // 84 Tuba: low, round brass.
        v (84, { .op1 = { .tl = 32, .ar = 30, .rr = 8 }, .op2 = { .tl = 12, .ar = 34, .rr = 8 }, .fb = 3 });
        // 85 Alto Sax: squared-sine reed, delayed vibrato.
        v (85, { .op1 = { .tl = 26, .ar = 40, .rr = 8, .wave = 1 }, .op2 = { .tl = 17, .ar = 42, .rr = 8, .wave = 1 }, .fb = 5, .pms = 3, .vibDelay = 12, .vib = true });
        // 86 Bass Clarinet: low odd-harmonic reed.
        v (86, { .op1 = { .mul = 2, .tl = 28, .ar = 40, .rr = 8 }, .op2 = { .tl = 11, .ar = 40, .rr = 8 }, .fb = 1 });
        // 87 Bassoon: buzzy low double reed.
        v (87, { .op1 = { .tl = 28, .ar = 40, .rr = 8, .wave = 1 }, .op2 = { .tl = 11, .ar = 40, .rr = 8, .wave = 2 }, .fb = 4 });
        // 88 Recorder: pure pipe with its octave, no vibrato.
        v (88, { .op1 = { .mul = 2, .tl = 40, .ar = 42, .rr = 8 }, .op2 = { .tl = 17, .ar = 42 }, .fb = 2 });
        // 89 Ocarina: hollow half-sine, almost pure, slow to speak, light late vibrato.
        v (89, { .op1 = { .tl = 60, .ar = 34, .rr = 8 }, .op2 = { .tl = 15, .ar = 34, .wave = 2 }, .fb = 3, .pms = 1, .vibDelay = 14, .vib = true });
        // 90 Piccolo: high, shrill flute, more breath than the Flute and a quicker vibrato.
        v (90, { .op1 = { .tl = 40, .ar = 48, .rr = 8 }, .op2 = { .tl = 17, .ar = 46 }, .fb = 7, .pms = 4, .vibDelay = 6, .vib = true });
        // 91 Samba Whistle: shrill whistle, warbling.
        v (91, { .op1 = { .tl = 54, .ar = 50 }, .op2 = { .tl = 17, .ar = 50, .rr = 9, .am = true }, .fb = 4, .pms = 5, .ams = 1, .vib = true });
        // 92 Brass Ensemble: detuned section, swelling.
        v (92, { .op1 = { .dt = 3, .tl = 24, .ar = 30, .d1 = 8, .sl = 2, .rr = 8 }, .op2 = { .dt = -2, .tl = 15, .ar = 32, .rr = 8 }, .fb = 6, .pms = 2, .vibDelay = 18, .vib = true });
        // 93 Woodwind Ensemble: soft reeds and flutes together.
        v (93, { .op1 = { .mul = 2, .tl = 34, .ar = 36, .rr = 8, .wave = 1 }, .op2 = { .tl = 15, .ar = 36, .rr = 7 }, .fb = 2, .pms = 2, .vibDelay = 14, .vib = true });
        // 94 Human Voice 1: "aah", soft onset and vibrato.
        v (94, { .op1 = { .tl = 34, .ar = 34, .rr = 7 }, .op2 = { .tl = 15, .ar = 34, .rr = 6 }, .fb = 1, .pms = 3, .vibDelay = 10, .vib = true });
        // 95 Human Voice 2: "ooh", darker.
        v (95, { .op1 = { .tl = 48, .ar = 30, .rr = 7 }, .op2 = { .tl = 13, .ar = 30, .rr = 6, .wave = 2 }, .pms = 3, .vibDelay = 10, .vib = true });
        // 96 Human Chorus: voices detuned wide apart on a half-sine carrier, beating, slower onset.
        v (96, { .op1 = { .dt = 7, .tl = 28, .ar = 26, .rr = 6 }, .op2 = { .dt = -7, .tl = 14, .ar = 27, .rr = 5, .wave = 2 }, .fb = 2, .pms = 2, .vibDelay = 8, .vib = true });
        // 97 Kazoo: buzzing, strongly fed-back hum.
        v (97, { .op1 = { .tl = 22, .ar = 48, .rr = 9, .wave = 1 }, .op2 = { .tl = 15, .ar = 48, .rr = 9 }, .fb = 6, .pms = 2, .vib = true });
        // 98 Musical Saw: pure, slow-swelling tone with a wide, late vibrato.
        v (98, { .op1 = { .tl = 56, .ar = 30 }, .op2 = { .tl = 15, .ar = 28, .rr = 6 }, .fb = 1, .pms = 5, .vibDelay = 8, .vib = true });
        return bank;
    }
} // namespace

const std::array<VoiceRecord, kBankSize> kPresets = buildPresets();

const std::array<const char*, kBankSize> kPresetNames {
    "Synth Brass", "Jazz Organ", "Pipe Organ 1", "Piano 1", "Harpsichord 1",
    "Electric Piano 1", "Celesta", "Vibraphone", "Marimba 1", "Steel Drum 1",
    "Violin 1", "Cello", "Jazz Guitar", "Rock Guitar 1", "Wood Bass 1",
    "Trumpet", "Trombone", "Horn", "Soprano Sax", "Clarinet",
    "Flute", "Oboe", "Harmonica", "Whistle", "Music Box",
    "Honky-Tonk Piano", "Toy Piano", "Transistor Organ", "Tremolo Organ", "Small Church Organ",
    "Funky Clavi", "Accordion", "Glockenspiel", "Hawaiian Guitar", "Banjo",
    "Bowed Bass", "Acoustic Guitar", "Harp", "Picked Bass", "Slap Bass",
    "Ukulele", "Strings", "Alpenhorn", "Bagpipe", "Mute Trumpet",
    "Tenor Sax", "Jug", "Panflute", "Ice Block", "Reed Organ",
    "Electronic Organ", "Pipe Organ 2", "Piano 2", "Harpsichord 2", "Electric Piano 2",
    "Glass Celesta", "Bandoneon", "Street Organ", "Synth Bass", "Marimba 2",
    "Steel Drum 2", "Chimes", "Tubular Bells", "Hand Bell", "Carillon",
    "Synth Tom", "Timpani", "Violin 2", "Mute Guitar", "Tremolo Guitar",
    "Rock Guitar 2", "Pedal Steel Guitar", "12String Guitar", "Classic Guitar", "Mandolin",
    "Sitar", "Koto", "Shamisen", "Jamisen", "Mute Bass",
    "Electric Bass", "Wood Bass 2", "Electric Trumpet", "Wow Trumpet", "Tuba",
    "Alto Sax", "Bass Clarinet", "Bassoon", "Recorder", "Ocarina",
    "Piccolo", "Samba Whistle", "Brass Ensemble", "Woodwind Ensemble", "Human Voice 1",
    "Human Voice 2", "Human Chorus", "Kazoo", "Musical Saw", "Sine Wave",
};

} // namespace pss::rom
