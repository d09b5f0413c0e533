/*
 * Tests that a tuning table, built from Scala scale and keyboard-mapping text, steers the chip
 * pitch the firmware writes. The 12-tone equal table must render exactly as no table does. Each
 * mapped key must land within half a chip frequency step of its target, and unmapped keys must
 * write nothing. Bend, master tuning and portamento must move tuned notes as they move others, and
 * a table only tunes notes started after it is set. Some tests drive a full Engine and compare
 * rendered floats; the others use a firmware Rig and read the chip's per-channel voice state
 * directly.
 */
#include "ChipPitch.h"
#include "Engine.h"
#include "FactoryBank.h"
#include "Firmware.h"
#include "KeyboardMapping.h"
#include "OpuChip.h"
#include "Scale.h"
#include "TechnoBank.h"
#include "TuningTable.h"
#include "VoiceRecord.h"

#include "FirmwareRig.h"
#include "SignalMeasure.h"
#include "TuningFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{

using firmwarerig::Rig;
using pss::ChipPitch;
using pss::Engine;
using pss::Firmware;
using pss::KeyboardMapping;
using pss::OpuChip;
using pss::ScalaReader;
using pss::Scale;
using pss::TuningTable;

// The chip's phase spans 2^20 units per cycle, so advancing one unit per chip sample sounds at the
// chip rate divided by 1048576.
constexpr double kUnitHz = OpuChip::sampleRate() / 1048576.0; // one phase unit per chip sample

// Parse failures are reported through EXPECT but do not stop the test; the function then returns a
// default TuningTable. When no kbm text is given, the standard mapping is used.
TuningTable tableOf (const char* scl, const char* kbm = nullptr)
{
    ScalaReader::Error error;
    const auto scale = Scale::parse (scl, error);
    EXPECT_TRUE (scale.has_value()) << error.message();
    auto mapping = kbm != nullptr ? KeyboardMapping::parse (kbm, error) : KeyboardMapping::standard();
    EXPECT_TRUE (mapping.has_value()) << error.message();
    return scale && mapping ? TuningTable::build (*scale, *mapping) : TuningTable();
}

// The block sits in bits 2 to 4 of register 0x140 plus the channel. For example, a register value
// of 0x1C gives (0x1C >> 2) & 7 = 7.
int blockOf (const OpuChip& chip, int channel) { return (chip.snapshot().registers[std::size_t (0x140 + channel)] >> 2) & 7; }

// Half the distance between neighbouring chip frequencies at the channel's block.
double halfStepHz (const OpuChip& chip, int channel) { return 0.5 * kUnitHz * std::exp2 (std::max (blockOf (chip, channel), 3) - 3); }

// The chip frequency after a plain note-on and the key's target.
struct Played
{
    // Read from channel 0 directly after the note-on, before any render.
    double chipHz;
    double halfStepHz;
};

// The note is released before returning, and every caller reads channel 0. A loop of calls
// therefore relies on each released note leaving channel 0 free for the next key-on.
Played play (Rig& rig, int note)
{
    rig.fw.noteOn (note, 100);
    const Played p { rig.chip.voiceState (0).frequency, halfStepHz (rig.chip, 0) };
    rig.fw.noteOff (note);
    return p;
}

// The plain engine has no table (the ASSERT below checks this), while the tuned one uses
// twelveToneEqual. Each step runs the same action on both engines and then compares three
// 480-sample blocks byte for byte.
TEST (TunedFirmware, theEqualTemperedTableRendersBitIdenticallyToTheKeyboardsOwnPitch)
{
    // Everything that moves pitch, on voices with and without vibrato, each
    // step rendered by an engine with the table set and one without.
    const pss::VoiceRecord voices[] = { pss::voice::initVoice(), pss::rom::kPresets[0], pss::rom::kPresets[99], pss::techno::kPresets[7] };
    for (const auto& voice : voices)
    {
        Engine plain, tuned;
        tuned.firmware.setTuningTable (TuningTable::twelveToneEqual());
        ASSERT_EQ (plain.firmware.tuningTableInUse(), nullptr);

        std::vector<float> a (480), b (480);
        int step = 0;
        // The step counter labels a failure with the action that caused it; each step renders 1440
        // samples.
        const auto both = [&] (const std::function<void (Engine&)>& act) {
            act (plain);
            act (tuned);
            for (int i = 0; i < 3; ++i)
            {
                plain.render (a.data(), 480);
                tuned.render (b.data(), 480);
                ASSERT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0) << "step " << step;
            }
            ++step;
        };
        const auto midi = [&] (int status, int d1, int d2) { both ([=] (Engine& e) { e.handleMidi (std::uint8_t (status), std::uint8_t (d1), std::uint8_t (d2)); }); };

        both ([&] (Engine& e) { e.firmware.setVoice (voice); e.firmware.setVibrato (true); });
        for (int note : { 24, 31, 36, 47, 48, 60, 69, 72, 84, 95, 96, 105, 108, 30, 61 }) // the last two steal
            midi (0x90, note, 100);
        // Each bend value is split into a 7-bit low byte and a high byte. For example, 9000 sends
        // 9000 & 0x7F = 40 and 9000 >> 7 = 70, since 70 * 128 + 40 = 9000.
        for (int bend : { 16383, 0, 9000, 8192 })
            midi (0xE0, bend & 0x7F, bend >> 7);
        both ([] (Engine& e) { e.firmware.setTuning (13); e.firmware.setBendRange (2); });
        // This sends a bend of 127 * 128 = 16256, just short of full bend up, at the range of 2
        // set above.
        midi (0xE0, 0, 127);
        // Controller 123 is MIDI All Notes Off.
        midi (0xB0, 123, 0);
        both ([] (Engine& e) { e.firmware.setPortamento (true); e.firmware.setTuning (-16); });
        midi (0x90, 40, 90);
        midi (0x90, 100, 90);
        // Twenty empty steps render 28800 samples, giving the glide between notes 40 and 100 time
        // to advance.
        for (int i = 0; i < 20; ++i)
            both ([] (Engine&) {}); // the glide
        // Controller 64 at 127 holds the sustain pedal down, so the key-offs that follow happen
        // with the pedal held.
        midi (0xB0, 64, 127);
        midi (0x80, 40, 0);
        midi (0x80, 100, 0);
        for (int i = 0; i < 20; ++i)
            both ([] (Engine&) {}); // the releases

        // After every step has matched in sound, the whole chip snapshot and every firmware slot
        // must match too.
        EXPECT_EQ (plain.chip.snapshot(), tuned.chip.snapshot());
        for (int c = 0; c < Engine::kChannels; ++c)
            EXPECT_EQ (plain.firmware.slot (c), tuned.firmware.slot (c)) << c;
    }
}

struct ScaleCase
{
    const char* what;
    const char* scl;
    // A null kbm makes tableOf use the standard mapping.
    const char* kbm;
    int silentKeys;    // unmapped among 24 ... 108
    int keysAboveChip; // targets above the chip's highest frequency
};

TEST (TunedFirmware, everyKeySoundsWithinHalfAChipStepOfItsTarget)
{
    // The chip plays ((fnum << block) >> 3) phase units per sample: one unit is
    // 0.0546 Hz, the step up to block 3, 2^(block - 3) units above it. The
    // nearest fnum at the keyboard's block is off by at most half a step
    // (plus 1/500 of a step for the rule's interpolation between whole 1/32
    // semitones). In cents that is 1.45 at 32.7 Hz (note 24), 0.72 from 65.4
    // Hz and 0.36 from 130.8 Hz up; below 32.7 Hz it grows as 1/f.
    const double topHz = 8191 * 16 * kUnitHz;
    // The white-key map leaves 5 of every 12 keys unmapped. Keys 24 to 108 span seven octaves from
    // C to C, which gives 7 * 5 = 35 silent keys. topHz is fnum 8191 at block 7: (8191 << 7) >> 3
    // = 131056 units, about 7156 Hz.
    const ScaleCase cases[] = {
        { "12-tone equal", tuningfixtures::kTwelveToneScl, nullptr, 0, 0 },
        { "19 equal", tuningfixtures::kNineteenEdoScl, nullptr, 0, 0 },
        { "just diatonic on the white keys", tuningfixtures::kJustDiatonicScl, tuningfixtures::kWhiteKeysKbm, 35, 0 },
        { "Bohlen-Pierce", tuningfixtures::kBohlenPierceScl, nullptr, 0, 9 },
    };
    for (const auto& k : cases)
    {
        const TuningTable table = tableOf (k.scl, k.kbm);
        Rig rig;
        rig.fw.setTuningTable (table);
        int silent = 0, above = 0;
        for (int note = Firmware::kLowestNote; note <= Firmware::kHighestNote; ++note)
        {
            const TuningTable::Key& key = table.key (note);
            if (!key.mapped)
            {
                ++silent;
                continue;
            }
            const Played p = play (rig, note);
            // A target above the chip's top must be clamped to exactly topHz.
            if (key.frequency > topHz)
            {
                ++above;
                EXPECT_EQ (p.chipHz, topHz) << k.what << " note " << note;
                continue;
            }
            // The factor 1.004 turns half a step into half a step plus 1/500 of a step, the
            // allowance for the rule's interpolation.
            EXPECT_LE (std::abs (p.chipHz - key.frequency), p.halfStepHz * 1.004) << k.what << " note " << note;
            // The cents bound is checked only from note 24's 32.7 Hz upwards, where the header
            // gives at most 1.45 cents; below that the error grows as 1/f.
            if (key.frequency >= 32.7)
            {
                EXPECT_LT (std::abs (1200.0 * std::log2 (p.chipHz / key.frequency)), 1.46) << k.what << " note " << note;
            }
        }
        EXPECT_EQ (silent, k.silentKeys) << k.what;
        EXPECT_EQ (above, k.keysAboveChip) << k.what;
    }
}

// Key 61 is a black key, which the white-key map leaves unmapped. Its note-on and note-off must
// write no register, and slot 0 must keep note -1. Clearing the log after setTuningTable keeps any
// writes from setting the table out of the count.
TEST (TunedFirmware, unmappedKeysAreSilent)
{
    Rig rig;
    rig.fw.setTuningTable (tableOf (tuningfixtures::kJustDiatonicScl, tuningfixtures::kWhiteKeysKbm));
    rig.clearLog();
    rig.fw.noteOn (61, 127);
    rig.fw.noteOff (61);
    EXPECT_TRUE (rig.rec.writes.empty());
    EXPECT_EQ (rig.fw.slot (0).note, -1);
    const auto out = rig.run (2000);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (int x) { return x == 0; }));
}

TEST (TunedFirmware, bendGlideAndMasterTuningMoveATunedNoteAsTheyMoveAnyNote)
{
    const TuningTable table = tableOf (tuningfixtures::kNineteenEdoScl);
    const double target = table.key (67).frequency; // 7 steps of 19 above middle C
    const auto within = [] (const Rig& rig, double hz) { return std::abs (rig.chip.voiceState (0).frequency - hz) <= halfStepHz (rig.chip, 0) * 1.004; };

    Rig rig;
    rig.fw.setTuningTable (table);
    rig.fw.noteOn (67, 100);
    EXPECT_TRUE (within (rig, target));
    rig.fw.setPitchBend (16383); // a full octave at range 12
    EXPECT_TRUE (within (rig, 2 * target)) << rig.chip.voiceState (0).frequency;
    rig.fw.setPitchBend (0);
    // A bend of 0 is a full octave down at range 12, so the target halves.
    EXPECT_TRUE (within (rig, target / 2)) << rig.chip.voiceState (0).frequency;
    rig.fw.setPitchBend (8192);
    // A tuning of 16 is half a semitone, which is 32 units to the semitone.
    rig.fw.setTuning (16); // half a semitone
    EXPECT_TRUE (within (rig, target * std::exp2 (0.5 / 12))) << rig.chip.voiceState (0).frequency;
    rig.fw.setTuning (0);
    // With bend centred and tuning reset to 0, the glide test below must end on exactly this
    // frequency.
    const double settled = rig.chip.voiceState (0).frequency;

    // Portamento from a tuned note: 12/32 semitone every 449 samples, ending on the same registers.
    Rig glide;
    glide.fw.setTuningTable (table);
    glide.fw.setPortamento (true);
    glide.fw.noteOn (50, 100);
    glide.fw.noteOff (50);
    glide.fw.noteOn (67, 100);
    // Rounds the table's fine pitch to whole steps by adding half a fine step before shifting out
    // the fine bits. The slot's pitch and target are expected to hold these rounded values.
    const auto wholeSteps = [&] (int note) { return int ((table.key (note).pitch + ChipPitch::kFineStep / 2) >> ChipPitch::kFineBits); };
    EXPECT_EQ (glide.fw.slot (0).pitch, wholeSteps (50));
    EXPECT_EQ (glide.fw.slot (0).targetPitch, wholeSteps (67));
    // Going from key 50 down 10 steps of 19-edo to key 67 up 7 steps is 17 * 63.16 cents, about
    // 10.74 semitones, or about 344 units of 1/32 semitone. At 12 units per tick that needs (344 +
    // 11) / 12 = 29 ticks. The run lasts 449 * 31 = 13919 samples, two tick periods more than the
    // 29 ticks need.
    const int whole = wholeSteps (67) - wholeSteps (50);
    glide.clearLog();
    glide.run (449 * ((whole + 11) / 12 + 2));
    long ticks = 0;
    // Each glide tick is counted as one write to register 0x38.
    for (const auto& w : glide.rec.writes)
        ticks += w.address == 0x38 ? 1 : 0;
    EXPECT_EQ (ticks, (whole + 11) / 12);
    EXPECT_EQ (glide.chip.voiceState (0).frequency, settled);
}

TEST (TunedFirmware, portamentoGlidesFromATunedNoteBelowMidiNoteZero)
{
    // Middle C at 30 Hz puts note 36 at 7.5 Hz, below the keyboard's note 0 (8.18 Hz).
    ScalaReader::Error error;
    // In order, the fields are: map size 0, keys 0 to 127, middle note 60, reference note 60 at 30
    // Hz, and octave degree 0.
    const auto mapping = KeyboardMapping::parse ("0\n0\n127\n60\n60\n30.0\n0\n", error);
    ASSERT_TRUE (mapping.has_value()) << error.message();
    const TuningTable table = TuningTable::build (*Scale::parse (tuningfixtures::kTwelveToneScl, error), *mapping);

    Rig rig;
    rig.fw.setTuningTable (table);
    rig.fw.setPortamento (true);
    rig.fw.noteOn (36, 100);
    EXPECT_LT (rig.fw.slot (0).pitch, 0);
    rig.fw.noteOn (60, 100);
    // The held note on channel 0 is still sounding, so the new note takes channel 1. It must start
    // from channel 0's target and not have reached its own yet.
    EXPECT_EQ (rig.fw.slot (1).pitch, rig.fw.slot (0).targetPitch);
    EXPECT_NE (rig.fw.slot (1).pitch, rig.fw.slot (1).targetPitch);
}

TEST (TunedFirmware, aTableTunesTheNotesStartedAfterItAndClearingItRestoresTheKeyboardsPitch)
{
    Rig rig;
    rig.fw.noteOn (67, 100);
    const double untuned = rig.chip.voiceState (0).frequency;

    const TuningTable table = tableOf (tuningfixtures::kNineteenEdoScl);
    rig.clearLog();
    rig.fw.setTuningTable (table);
    // Setting a table writes no register and leaves the held note's frequency unchanged.
    EXPECT_TRUE (rig.rec.writes.empty());
    EXPECT_EQ (rig.chip.voiceState (0).frequency, untuned);

    rig.fw.noteOn (67, 100);
    // Notes 67 are still held on channels 0 and 1, so this note-on takes the next free channel, 1.
    EXPECT_NEAR (rig.chip.voiceState (1).frequency, table.key (67).frequency, halfStepHz (rig.chip, 1) * 1.004);

    rig.fw.clearTuningTable();
    rig.fw.noteOn (67, 100);
    // Once the table is cleared, the new note on channel 2 is back at the untuned pitch, and
    // channel 0 never moved.
    EXPECT_EQ (rig.chip.voiceState (2).frequency, untuned);
    EXPECT_EQ (rig.chip.voiceState (0).frequency, untuned);
}

TEST (TunedFirmware, aTunedRenderSoundsAtItsTargetPitch)
{
    Engine engine;
    engine.prepare (48000.0);
    engine.reset();
    engine.firmware.setVoice (pss::voice::initVoice());
    const TuningTable table = tableOf (tuningfixtures::kNineteenEdoScl);
    engine.firmware.setTuningTable (table);
    engine.handleMidi (0x90, 67, 127);

    std::vector<float> out (48000);
    engine.render (out.data(), int (out.size()));
    const double measured = measureFrequency (out, 4800, 48000.0);
    const double target = table.key (67).frequency; // 338.2 Hz
    // The rendered pitch must agree with what the chip reports within 0.01 Hz. It must also be
    // within 0.37 cents of the target, just above the header's 0.36-cent bound for pitches from
    // 130.8 Hz up.
    EXPECT_NEAR (measured, engine.chip.voiceState (0).frequency, 0.01);
    EXPECT_LT (std::abs (1200.0 * std::log2 (measured / target)), 0.37) << measured << " for " << target;
    // Against the untuned neighbours it sits between E (329.6 Hz) and F.
    EXPECT_GT (measured, 329.63 * std::exp2 (0.3 / 12));
    EXPECT_LT (measured, 349.23 * std::exp2 (-0.3 / 12));
}

} // namespace
