/*
 * Tests the Engine from MIDI in to host-rate samples out: latency per host rate, MIDI dispatch
 * into the firmware, the INIT voice's pitch, the sub-octave layer's pitch, level and
 * bit-exactness, the scalar and batched sine, and the render, reset and prepare edge cases. Most
 * tests compare the engine either with a second engine driven by direct Firmware calls, or with a
 * chip, firmware and analog stage stepped by hand one chip sample at a time. Because handleMidi,
 * firmware calls and render all act on one engine's state, the order of these calls within each
 * test is part of what is checked.
 */
#include "Engine.h"
#include "ScopedFlushToZero.h"
#include "SignalMeasure.h"
#include "VoiceRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace
{

using pss::Engine;
using pss::Firmware;
using pss::OpuChip;

// Returns a fresh buffer, so whole runs from two engines can be compared with == down to the last
// bit.
std::vector<float> render (Engine& engine, int n)
{
    std::vector<float> out ((std::size_t) n);
    engine.render (out.data(), n);
    return out;
}

// An engine at the given host rate playing the INIT voice (a plain sine on
// the carrier at full level, no vibrato).
struct InitEngine
{
    // The voice is loaded after reset, so every test starts from a reset engine that has the INIT
    // voice in place.
    explicit InitEngine (double rate = 48000.0)
    {
        engine.prepare (rate);
        engine.reset();
        engine.firmware.setVoice (pss::voice::initVoice());
    }

    Engine engine;
};

// Renders until channel c's carrier has fallen below the sub layer's threshold.
void renderUntilSilent (Engine& engine, int c)
{
    // The loop is capped at 200 blocks of 480 samples, two seconds at 48 kHz, so a note that never
    // decays fails the assertion below instead of looping forever.
    for (int i = 0; i < 200 && engine.chip.voiceState (c).level >= 1e-4f; ++i)
        render (engine, 480);
    ASSERT_LT (engine.chip.voiceState (c).level, 1e-4f);
}

} // namespace

TEST (Engine, latencyIsTheLookAheadInHostSamples)
{
    // The expected latencies are not exact multiples of the rate (192 kHz gives 161 where 160
    // would be proportional), so each rate is listed on its own.
    const struct { double rate; long latency; } cases[] = { { 44100.0, 37 }, { 48000.0, 40 }, { 96000.0, 80 }, { 192000.0, 161 } };
    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare (c.rate);
        EXPECT_EQ (engine.latencySamples(), c.latency) << c.rate;
    }
    // No prepare call here: a freshly built engine already reports the 48 kHz value.
    EXPECT_EQ (Engine().latencySamples(), 40); // constructed for 48000 Hz
}

TEST (Engine, midiMessagesReachTheFirmwareAsTheDispatchTableSays)
{
    // Flush-to-zero stays on for the whole test, so both engines run under the same floating-point
    // mode.
    const ScopedFlushToZero ftz;
    using Action = std::function<void (Firmware&)>;
    const Action nothing = [] (Firmware&) {};
    struct Row
    {
        const char* what;
        // setup runs after the two notes are on, so rows such as "vibrato off" start from the
        // state the message should change.
        Action setup;                        // on both engines before the message
        std::array<std::uint8_t, 3> message; // status, data1, data2
        // For the rows that are ignored this is nothing, so the reference engine must sound as if
        // no message came at all.
        Action expected;                     // on the reference engine instead of the message
        // Checked on the actual engine right after handleMidi, before any further rendering.
        std::function<bool (const Firmware&)> state;
    };
    // The low nibble of the status byte is the MIDI channel, and the rows on channels 16, 10 and 5
    // show it is ignored. Pitch bend is data1 | data2 << 7: 0x00 0x40 gives 8192, the centre, with
    // offset 0; 0x7F 0x7F gives 16383 and +384 steps; 0x7F 0x00 gives 127 and -384 steps. Slots 0
    // and 1 hold notes 60 and 67, so a new note-on lands in slot 2.
    const Row rows[] = {
        { "note-off", nothing, { 0x80, 60, 64 }, [] (Firmware& f) { f.noteOff (60); },
          [] (const Firmware& f) { return ! f.slot (0).held && f.slot (1).held; } },
        { "note-off on channel 16", nothing, { 0x8F, 60, 0 }, [] (Firmware& f) { f.noteOff (60); },
          [] (const Firmware& f) { return ! f.slot (0).held; } },
        { "note-on", nothing, { 0x90, 64, 90 }, [] (Firmware& f) { f.noteOn (64, 90); },
          [] (const Firmware& f) { return f.slot (2).held && f.slot (2).note == 64 && f.slot (2).velocity == 90; } },
        { "note-on on channel 10", nothing, { 0x99, 64, 1 }, [] (Firmware& f) { f.noteOn (64, 1); },
          [] (const Firmware& f) { return f.slot (2).held && f.slot (2).velocity == 1; } },
        { "note-on with velocity 0 releases", nothing, { 0x93, 60, 0 }, [] (Firmware& f) { f.noteOff (60); },
          [] (const Firmware& f) { return ! f.slot (0).held && f.slot (0).note == 60; } },
        { "modulation wheel at 64 switches vibrato on", nothing, { 0xB0, 1, 64 }, [] (Firmware& f) { f.setVibrato (true); },
          [] (const Firmware& f) { return f.vibrato(); } },
        { "modulation wheel at 63 switches vibrato off", [] (Firmware& f) { f.setVibrato (true); }, { 0xB4, 1, 63 },
          [] (Firmware& f) { f.setVibrato (false); }, [] (const Firmware& f) { return ! f.vibrato(); } },
        { "sustain pedal at 64 holds", nothing, { 0xB0, 64, 64 }, [] (Firmware& f) { f.setSustainController (true); },
          [] (const Firmware& f) { return f.sustainController() && ! f.sustain(); } },
        { "sustain pedal at 63 lets go", [] (Firmware& f) { f.setSustainController (true); }, { 0xB0, 64, 63 },
          [] (Firmware& f) { f.setSustainController (false); }, [] (const Firmware& f) { return ! f.sustainController(); } },
        { "all notes off (120)", nothing, { 0xB0, 120, 0 }, [] (Firmware& f) { f.allNotesOff(); },
          [] (const Firmware& f) { return ! f.slot (0).held && ! f.slot (1).held; } },
        { "all notes off (123)", nothing, { 0xBF, 123, 0 }, [] (Firmware& f) { f.allNotesOff(); },
          [] (const Firmware& f) { return ! f.slot (0).held && ! f.slot (1).held; } },
        { "pitch bend 0x00 0x40 is the centre", [] (Firmware& f) { f.setPitchBend (0); }, { 0xE0, 0x00, 0x40 },
          [] (Firmware& f) { f.setPitchBend (8192); }, [] (const Firmware& f) { return f.bendOffsetSteps() == 0; } },
        { "pitch bend fully up", nothing, { 0xE7, 0x7F, 0x7F }, [] (Firmware& f) { f.setPitchBend (16383); },
          [] (const Firmware& f) { return f.bendOffsetSteps() == 384; } },
        { "pitch bend uses the low byte first", nothing, { 0xE0, 0x7F, 0x00 }, [] (Firmware& f) { f.setPitchBend (127); },
          [] (const Firmware& f) { return f.bendOffsetSteps() == -384; } },
        // Ignored: everything below changes nothing at all.
        { "controller 7", nothing, { 0xB0, 7, 100 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "controller 121", nothing, { 0xB0, 121, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "key pressure", nothing, { 0xA0, 60, 100 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "program change", nothing, { 0xC0, 5, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "channel pressure", nothing, { 0xD0, 100, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "system exclusive", nothing, { 0xF0, 0x43, 0x10 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "clock", nothing, { 0xF8, 0, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "reset", nothing, { 0xFF, 0, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
        { "a data byte", nothing, { 0x3C, 0x40, 0 }, nothing, [] (const Firmware& f) { return f.slot (0).held; } },
    };

    // Each row gets two fresh engines, so no row's state carries into the next.
    for (const auto& row : rows)
    {
        // Two notes sounding, the row's message, then both notes released.
        InitEngine actual, reference;
        for (auto* e : { &actual.engine, &reference.engine })
        {
            auto v = pss::voice::initVoice();
            v[15] = 0x71; // AM and PM depths, so that vibrato is audible
            e->firmware.setVoice (v);
            e->firmware.noteOn (60, 100);
            e->firmware.noteOn (67, 100);
            // The same setup goes to both engines, so any later difference comes only from the
            // message against its expected call.
            row.setup (e->firmware);
        }
        const auto before = render (actual.engine, 500);
        // Before the message both engines must already agree bit for bit, so a mismatch later can
        // be blamed on the message.
        EXPECT_EQ (before, render (reference.engine, 500));

        actual.engine.handleMidi (row.message[0], row.message[1], row.message[2]);
        row.expected (reference.engine.firmware);
        EXPECT_TRUE (row.state (actual.engine.firmware)) << row.what;

        // 3000 samples while held, then 6000 after both note-offs, so the check covers effects
        // that show only in the release, such as sustain.
        auto heard = render (actual.engine, 3000);
        auto expected = render (reference.engine, 3000);
        for (auto* e : { &actual.engine, &reference.engine })
        {
            e->firmware.noteOff (60);
            e->firmware.noteOff (67);
        }
        const auto tail = render (actual.engine, 6000);
        heard.insert (heard.end(), tail.begin(), tail.end());
        const auto referenceTail = render (reference.engine, 6000);
        expected.insert (expected.end(), referenceTail.begin(), referenceTail.end());
        // The whole held and release output must match, so an ignored message may not change even
        // one sample.
        EXPECT_EQ (heard, expected) << row.what;
    }
}

TEST (Engine, theInitVoicesA4SoundsAt440Hz)
{
    const ScopedFlushToZero ftz;
    InitEngine e (48000.0);
    // Velocity 127 on note 69, the A above middle C.
    e.engine.handleMidi (0x90, 69, 127);
    const auto y = render (e.engine, 48000 * 2);
    // Measured from sample 4800 on, so the first tenth of a second is left out. The expected pitch
    // is 440.05 Hz within 5 mHz, not 440.
    EXPECT_NEAR (measureFrequency (y, 4800, 48000.0), 440.05, 0.005);
}

TEST (Engine, theSubOctaveLayerAddsATonePreciselyOctavesDownThatFollowsTheBend)
{
    const ScopedFlushToZero ftz;
    const double rate = 48000.0;
    for (int octaves : { 1, 2 })
    {
        for (int bend : { 8192, 16383, 0 })
        {
            // The same notes with and without the layer; the difference is the layer.
            InitEngine plain (rate), layered (rate);
            // The two engines differ only in subOctave, so subtracting the plain output below
            // leaves the layer alone.
            layered.engine.subOctave = octaves;
            for (auto* e : { &plain.engine, &layered.engine })
            {
                // The bend is sent as two 7-bit bytes, low byte first, the same split the dispatch
                // table above checks.
                e->handleMidi (0xE0, std::uint8_t (bend & 0x7F), std::uint8_t (bend >> 7));
                e->handleMidi (0x90, 69, 127);
            }
            const auto main = render (plain.engine, 48000);
            auto sub = render (layered.engine, 48000);
            for (std::size_t i = 0; i < sub.size(); ++i)
                sub[i] -= main[i];

            // Full bend up doubles the main pitch and full bend down halves it, a range of one
            // octave either way; 8192 leaves it at 440.05 Hz.
            const double expectedMain = 440.05 * std::exp2 (bend == 8192 ? 0.0 : bend == 16383 ? 1.0 : -1.0);
            const double fMain = measureFrequency (main, 4800, rate);
            const double fSub = measureFrequency (sub, 4800, rate);
            // The 10 mHz tolerance at 440 Hz is scaled in proportion to the expected frequency, so
            // 880 Hz is allowed 20 mHz.
            EXPECT_NEAR (fMain, expectedMain, 0.01 * expectedMain / 440.0) << octaves << " octaves, bend " << bend;
            // Multiplying the layer's pitch by 2^octaves must give the main pitch, at every bend,
            // which shows the layer follows the bend.
            EXPECT_NEAR (fSub * std::exp2 (octaves), fMain, 0.01 * fMain / 440.0) << octaves << " octaves, bend " << bend;
            // The carrier sits at full level: the layer's amplitude is subLevel x 0.06175.
            EXPECT_NEAR (measureAmplitude (sub, 4800, fSub, rate), 0.5 * 0.06175, 0.0003) << octaves << " octaves, bend " << bend;
        }
    }
}

// Portamento glides from the previous note, so note 57 at about 220 Hz is played and left to fall
// silent first, and then 69 glides up from it.
TEST (Engine, theSubOctaveLayerFollowsTheGlide)
{
    const ScopedFlushToZero ftz;
    const double rate = 48000.0;
    InitEngine plain (rate), layered (rate);
    layered.engine.subOctave = 1;
    for (auto* e : { &plain.engine, &layered.engine })
    {
        e->firmware.setPortamento (true);
        e->handleMidi (0x90, 57, 127);
        render (*e, 4800);
        e->handleMidi (0x80, 57, 0);
        // Waiting for silence means the layer's phase for channel 0 has stopped before the glide
        // begins.
        renderUntilSilent (*e, 0);
        e->handleMidi (0x90, 69, 127);  // glides from 57 up to 69 in about 0.25 s
    }
    const auto main = render (plain.engine, 48000);
    auto sub = render (layered.engine, 48000);
    for (std::size_t i = 0; i < sub.size(); ++i)
        sub[i] -= main[i];

    // Halfway through the glide both tones are between their start and end
    // pitches, an octave apart.
    const std::size_t from = 2400, to = 10800;
    // The window runs from 2400 to 10800 samples, 0.05 s to 0.225 s into the glide, so the pitch
    // changes inside it.
    const double fMainGliding = measureFrequency (main, from, rate, to);
    const double fSubGliding = measureFrequency (sub, from, rate, to);
    // Between the 220 Hz start and the 440 Hz end, with margin, so the main tone is really
    // mid-glide in this window.
    EXPECT_GT (fMainGliding, 230.0);
    EXPECT_LT (fMainGliding, 420.0);
    // A 3% tolerance, wider than in the static test, because the pitch moves during the window.
    EXPECT_NEAR (2.0 * fSubGliding, fMainGliding, 0.03 * fMainGliding);

    // Settled at the end of the glide.
    EXPECT_NEAR (measureFrequency (sub, 19200, rate), 440.05 / 2.0, 0.01);
}

TEST (Engine, withTheLayerOffTheOutputIsTheAnalogStagesOutput)
{
    const ScopedFlushToZero ftz;
    Engine engine;
    OpuChip chip;
    Firmware firmware (chip);
    pss::AnalogStage analog;
    analog.prepare (OpuChip::sampleRate());

    for (auto* f : { &engine.firmware, &firmware })
        for (int note : { 48, 55, 60, 64, 71 })
            f->noteOn (note, 100);
    // The phases are set to a value the engine could not reach on its own, so the check at the end
    // shows the layer left them untouched.
    engine.subPhase.fill (0.25);
    for (int i = 0; i < 30000; ++i)
    {
        if (i == 12000)
            for (auto* f : { &engine.firmware, &firmware })
                f->noteOff (55);
        int s = 0;
        // The reference steps the chip by one sample before clocking the firmware; the reverse
        // order would shift firmware changes by a sample and break the exact match.
        chip.generate (&s, 1);
        firmware.clockSample();
        // The chip's integer sample is scaled by 2^-15 before the analog stage, the same scaling
        // the layer test below uses.
        const float expected = analog.process (float (s) * 0x1p-15f);
        // Exact float equality: with the layer off, the engine's chip path must add nothing to the
        // analog stage's output.
        ASSERT_EQ (engine.nextChipSample(), expected) << i;
    }
    for (double phase : engine.subPhase)
        EXPECT_EQ (phase, 0.25);
}

TEST (Engine, theSubOctaveLayerIsBitExactToItsDoublePrecisionDefinition)
{
    const ScopedFlushToZero ftz;
    for (int octaves : { 1, 2 })
    {
        // The engine against a chip, firmware and analog stage of its own with
        // the layer written out with std::sin.
        Engine engine;
        // subOctave, subLevel and all firmware calls are applied to both sides, so only the
        // layer's arithmetic is under test.
        engine.subOctave = octaves;
        engine.subLevel = 0.7f;
        OpuChip chip;
        Firmware firmware (chip);
        pss::AnalogStage analog;
        analog.prepare (OpuChip::sampleRate());
        std::array<double, 12> phase {};

        for (auto* f : { &engine.firmware, &firmware })
        {
            f->setPortamento (true);
            // Twelve notes from 36 to 91, one per chip channel, with velocity 30 + note so that
            // each channel sounds at a different level.
            for (int note = 36; note < 96; note += 5)
                f->noteOn (note, 30 + note);
        }
        for (int i = 0; i < 60000; ++i)
        {
            // The events reach both firmwares before the sample is made: a bend at 5000, note-offs
            // for 36, 46, 56, 66, 76 and 86 at 20000, and a new note 100 at 25000.
            for (auto* f : { &engine.firmware, &firmware })
            {
                if (i == 5000)
                    f->setPitchBend (12000);
                if (i == 20000)
                    for (int note = 36; note < 96; note += 10)
                        f->noteOff (note);
                if (i == 25000)
                    f->noteOn (100, 127);
            }
            int s = 0;
            chip.generate (&s, 1);
            firmware.clockSample();
            const float x = analog.process (float (s) * 0x1p-15f);
            float a = 0.0f;
            for (int c = 0; c < 12; ++c)
            {
                const auto v = chip.voiceState (c);
                // A channel below the 1e-4 threshold is skipped, so its phase does not advance,
                // which is the rule the silent-channel test below relies on.
                if (v.level < 1e-4)
                    continue;
                // Each chip sample advances the phase by the channel's frequency divided by
                // 2^octaves times the chip rate, and the result is wrapped into [0, 1).
                const double p = phase[std::size_t (c)] + v.frequency / (double (1 << octaves) * OpuChip::sampleRate());
                phase[std::size_t (c)] = p - std::floor (p);
                a += v.level * float (std::sin (2.0 * std::numbers::pi * phase[std::size_t (c)]));
            }
            // The brackets fix the order of float operations the engine must match, since a
            // different order could round differently.
            const float expected = (a * engine.subLevel) * 0.06175f + x;
            ASSERT_EQ (engine.nextChipSample(), expected) << octaves << " octaves, sample " << i;
        }
        // The double phases must also match exactly at the end, not only the float output.
        EXPECT_EQ (engine.subPhase, phase);
    }
}

TEST (Engine, sineOfPhaseIsBitExactToTheDoubleSineRoundedToFloat)
{
    // Every result is compared with this reference bit for bit, using memcmp, so a sign difference
    // on zero also counts as a mismatch.
    const auto reference = [] (double p) { return float (std::sin (2.0 * std::numbers::pi * p)); };
    std::vector<double> phases;

    // The quarter points and their neighbours, where the sine is zero or flat.
    for (double q : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        double below = q, above = q;
        // 2000 neighbouring doubles on each side of every quarter point; those outside [0, 1) are
        // dropped, so 1.0 itself is never tested.
        for (int k = 0; k < 2000; ++k)
        {
            below = std::nextafter (below, -1.0);
            above = std::nextafter (above, 2.0);
            if (below >= 0.0)
                phases.push_back (below);
            if (above < 1.0)
                phases.push_back (above);
        }
        if (q < 1.0)
            phases.push_back (q);
    }
    // Phases 2^-1 down to 2^-59, where the sine is tiny and relative error shows most.
    for (int k = 1; k < 60; ++k)
        phases.push_back (std::ldexp (1.0, -k));

    // Phases whose sine lies next to a rounding boundary between two floats
    // (found through asin of the boundary): about one in eighty of these the
    // polynomial alone would round to the wrong float.
    std::mt19937_64 rng (12345);
    std::uniform_real_distribution<float> between (-0.999f, 0.999f);
    for (int i = 0; i < 50'000; ++i)
    {
        const float f = between (rng);
        // x is the angle whose sine is the midpoint between f and the next float up; f is kept
        // within ±0.999 so the midpoint stays inside asin's domain.
        const double x = std::asin ((double (f) + double (std::nextafter (f, 2.0f))) / 2.0);
        // x / 2π and 0.5 - x / 2π both have that midpoint as their sine, because sin(π - x) = sin
        // x.
        for (double p : { x / (2.0 * std::numbers::pi), 0.5 - x / (2.0 * std::numbers::pi) })
        {
            // For negative f the first phase is negative and is wrapped into [0, 1).
            p = p < 0.0 ? p + 1.0 : p;
            phases.push_back (p);
            phases.push_back (std::nextafter (p, 0.0));
            phases.push_back (std::nextafter (p, 1.0));
        }
    }

    // Uniformly spread phases, and the phases a channel actually walks through.
    std::uniform_real_distribution<double> uniform (0.0, 1.0);
    for (int i = 0; i < 10'000'000; ++i)
        phases.push_back (uniform (rng));
    double walk = 0.0;
    for (int i = 0; i < 2'000'000; ++i)
    {
        // The phase increment of the one-octave layer at A4, so these are the phases a sounding
        // channel actually steps through.
        walk += 440.05 / (2.0 * OpuChip::sampleRate());
        walk -= std::floor (walk);
        phases.push_back (walk);
    }

    // One at a time and in batches (two lanes at a time), with and without
    // flush-to-zero.
    int mismatches = 0;
    std::vector<float> batch (phases.size());
    for (bool flushToZero : { false, true })
    {
        std::optional<ScopedFlushToZero> ftz;
        if (flushToZero)
            ftz.emplace();
        // The batch is filled once per floating-point mode, before the loop compares it with the
        // scalar call for each phase.
        Engine::sinesOfPhases (phases.data(), batch.data(), (int) phases.size());
        for (std::size_t i = 0; i < phases.size(); ++i)
        {
            const double p = phases[i];
            const float expected = reference (p);
            // Only the first ten mismatches are reported, but all of them are counted.
            for (const float got : { Engine::sineOfPhase (p), batch[i] })
                if (std::memcmp (&expected, &got, sizeof (float)) != 0 && ++mismatches <= 10)
                    ADD_FAILURE() << "phase " << p << " (" << std::hexfloat << p << "): " << got << " instead of " << expected;
        }
    }
    // Each phase is checked four times: scalar and batch, with and without flush-to-zero.
    EXPECT_EQ (mismatches, 0) << "of " << 4 * phases.size() << " sines";
}

TEST (Engine, aSilentChannelKeepsItsSubPhase)
{
    const ScopedFlushToZero ftz;
    InitEngine e;
    e.engine.subOctave = 1;
    e.engine.handleMidi (0x90, 69, 127);
    render (e.engine, 4800);
    // After 0.1 s of sounding, channel 0's phase has moved away from zero.
    EXPECT_GT (e.engine.subPhase[0], 0.0);
    e.engine.handleMidi (0x80, 69, 0);
    renderUntilSilent (e.engine, 0);

    const auto stopped = e.engine.subPhase;
    render (e.engine, 4800);
    // Once silent, further rendering leaves every phase exactly as it was.
    EXPECT_EQ (e.engine.subPhase, stopped);
    // Channel 1 was never used, so its phase is still zero.
    EXPECT_EQ (e.engine.subPhase[1], 0.0); // never sounded
}

TEST (Engine, renderOfNothingNeitherWritesNorAdvances)
{
    const ScopedFlushToZero ftz;
    InitEngine a, b;
    for (auto* e : { &a.engine, &b.engine })
        e->handleMidi (0x90, 60, 127);

    float sentinel[4] = { 7.0f, 7.0f, 7.0f, 7.0f };
    // Both a zero and a negative count must return without touching the buffer.
    a.engine.render (sentinel, 0);
    a.engine.render (sentinel, -3);
    for (float v : sentinel)
        EXPECT_EQ (v, 7.0f);
    // Nothing was written into the resampler either.
    EXPECT_EQ (a.engine.resampler.written, 0);

    // Output still matches an engine that never had the empty calls, so they did not advance the
    // chip.
    EXPECT_EQ (render (a.engine, 1000), render (b.engine, 1000));
}

TEST (Engine, resetReleasesNotesAndPrepareLeavesThemAlone)
{
    const ScopedFlushToZero ftz;
    InitEngine e;
    e.engine.handleMidi (0x90, 60, 127);
    e.engine.handleMidi (0x90, 64, 127);
    render (e.engine, 2000);

    // prepare changes the host rate, and with it the latency, while leaving held notes alone.
    e.engine.prepare (96000.0);
    EXPECT_TRUE (e.engine.firmware.slot (0).held);
    EXPECT_EQ (e.engine.latencySamples(), 80);

    e.engine.reset();
    EXPECT_FALSE (e.engine.firmware.slot (0).held);
    EXPECT_FALSE (e.engine.firmware.slot (1).held);
    // reset also empties the resampler's written count.
    EXPECT_EQ (e.engine.resampler.written, 0);
    // Released, not cut: the notes still sound right after the reset.
    const auto y = render (e.engine, 200);
    // The notes are released rather than cut, so their release tails still sound just after the
    // reset.
    EXPECT_GT (*std::max_element (y.begin(), y.end()), 0.01f);
}
