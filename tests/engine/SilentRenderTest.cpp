// The engine's silence shortcut against the sample-by-sample path: two engines
// get the same calls, one skipping what it can while at rest and one not; their
// output must agree bit for bit, and so must every piece of their state.

#include "Engine.h"
#include "FactoryBank.h"
#include "ScopedFlushToZero.h"
#include "VoiceBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using pss::Engine;

constexpr double kChipRate = 171875.0 / 3.0;

bool sameBits (const void* a, const void* b, std::size_t size) { return std::memcmp (a, b, size) == 0; }

// Every piece of state that differs between the two paths if one goes wrong:
// the chip's, the firmware's, the analog stage's, the resampler's and the
// sub-octave phases. Empty when they agree, else what differs first.
std::string stateDifference (const Engine& a, const Engine& b)
{
    if (! (a.chip.snapshot() == b.chip.snapshot()))
        return "chip";
    for (int c = 0; c < pss::Firmware::kChannels; ++c)
        if (! (a.firmware.slot (c) == b.firmware.slot (c)))
            return "firmware slot " + std::to_string (c);
    if (a.firmware.delayTickPosition() != b.firmware.delayTickPosition()
        || a.firmware.glideTickPosition() != b.firmware.glideTickPosition())
        return "firmware tick counters";
    for (auto section : { &pss::AnalogStage::lowPass1, &pss::AnalogStage::highPass1, &pss::AnalogStage::lowPass2,
                          &pss::AnalogStage::highPass2 })
        if (! sameBits (&(a.analog.*section), &(b.analog.*section), sizeof (pss::AnalogStage::Section)))
            return "analog stage";
    const auto& ra = a.resampler;
    const auto& rb = b.resampler;
    if (ra.written != rb.written || ra.readPos != rb.readPos || ! sameBits (&ra.frac, &rb.frac, sizeof (double))
        || ra.silentInputs != rb.silentInputs || ! sameBits (ra.history.data(), rb.history.data(), sizeof (ra.history)))
        return "resampler";
    if (! sameBits (a.subPhase.data(), b.subPhase.data(), sizeof (a.subPhase)))
        return "sub-octave phases";
    return {};
}

// Two engines given the same calls: `fast` with the shortcut, `slow` without.
// Renders go in blocks of the row's size; after each render the outputs and
// the states are compared.
class Twin
{
public:
    Twin (double rate, int blockSize) : block (blockSize)
    {
        for (auto* e : { &fast, &slow })
        {
            e->prepare (rate);
            e->reset();
        }
        fast.skipSilence = true;
        slow.skipSilence = false;
        hostRate = fast.hostRate;
    }

    void act (const std::function<void (Engine&)>& f)
    {
        f (fast);
        f (slow);
    }

    void noteOn (int note, int velocity = 100) { act ([=] (Engine& e) { e.handleMidi (0x90, std::uint8_t (note), std::uint8_t (velocity)); }); }
    void noteOff (int note) { act ([=] (Engine& e) { e.handleMidi (0x80, std::uint8_t (note), 0); }); }
    void voice (const pss::VoiceRecord& v) { act ([&] (Engine& e) { e.firmware.setVoice (v); }); }

    // Renders while notes may sound.
    void play (double seconds) { render (samplesOf (seconds)); }
    void playSamples (long samples) { render (samples); }

    // Renders a stretch meant to end in silence; the shortcut's share of it is checked at the end.
    void silence (double seconds) { silenceSamples (samplesOf (seconds)); }
    void silenceSamples (long samples)
    {
        silentChipSamples += double (samples) * kChipRate / hostRate;
        render (samples);
    }

    // The chip samples the fast engine skipped, over those of the silences
    // (the quiet end of a play stretch is skipped too, so it may exceed 1).
    double skippedShare() const { return silentChipSamples > 0.0 ? double (fast.chipSamplesSkipped()) / silentChipSamples : 0.0; }

    // The first difference so far, if any.
    const std::optional<std::string>& failure() const { return firstFailure; }

    Engine fast, slow;

private:
    long samplesOf (double seconds) const { return std::lround (seconds * hostRate); }

    void render (long samples)
    {
        std::vector<float> a ((std::size_t) samples), b ((std::size_t) samples);
        for (long done = 0; done < samples; done += block)
        {
            const int n = int (std::min<long> (block, samples - done));
            fast.render (a.data() + done, n);
            slow.render (b.data() + done, n);
        }
        ++renders;
        if (firstFailure)
            return;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::bit_cast<std::uint32_t> (a[i]) != std::bit_cast<std::uint32_t> (b[i]))
            {
                firstFailure = "render " + std::to_string (renders) + ", sample " + std::to_string (i) + ": "
                             + std::to_string (a[i]) + " with the shortcut, " + std::to_string (b[i]) + " without";
                return;
            }
        if (const auto what = stateDifference (fast, slow); ! what.empty())
            firstFailure = "render " + std::to_string (renders) + ": the " + what + " state differs";
    }

    int block;
    double hostRate = 48000.0;
    double silentChipSamples = 0.0;
    int renders = 0;
    std::optional<std::string> firstFailure;
};

// A short plain note with a fast release, and tremolo and vibrato on both
// operators whenever the vibrato switch is on, so the LFO is heard.
pss::VoiceRecord vibratoVoice (int vibDelay = 0)
{
    pss::voice::VoiceFields f;
    f.op1 = { .mul = 2, .tl = 30, .d1 = 20, .sl = 4, .rr = 12, .am = true };
    f.op2 = { .mul = 1, .tl = 0, .d1 = 10, .sl = 2, .rr = 12, .am = true };
    f.fb = 5;
    f.pms = 6;
    f.ams = 2;
    f.vibDelay = vibDelay;
    return pss::voice::build (f);
}

// A percussive note that decays to silence while held.
pss::VoiceRecord decayingVoice()
{
    pss::voice::VoiceFields f;
    f.op1 = { .mul = 3, .tl = 40, .d1 = 40, .sl = 15, .d2 = 40, .rr = 10 };
    f.op2 = { .mul = 1, .tl = 0, .d1 = 36, .sl = 15, .d2 = 36, .rr = 10 };
    f.pms = 3;
    return pss::voice::build (f);
}

struct Row
{
    const char* what;
    double rate;
    int block;
    bool flushToZero;
    std::function<void (Twin&)> script;
};

// A note, four seconds of silence, and the next note: the script the sample-rate rows share.
void noteSilenceNote (Twin& t)
{
    t.noteOn (70);
    t.play (0.2);
    t.noteOff (70);
    t.silence (4.0);
    t.noteOn (71);
    t.play (0.2);
}

const Row kRows[] = {
    { "a new engine silent for ten seconds, then a note", 48000.0, 480, true,
      [] (Twin& t) {
          t.silence (10.0);
          t.noteOn (60);
          t.play (0.5);
          t.noteOff (60);
          t.play (0.5);
      } },
    { "a FACTORY note released into its reverb tail, then a long silence and the note again", 44100.0, 512, true,
      [] (Twin& t) {
          t.voice (pss::rom::kPresets[7]);
          t.act ([] (Engine& e) { e.firmware.setReverb (true); });
          t.noteOn (57);
          t.play (0.7);
          t.noteOff (57);
          t.silence (16.0);
          t.noteOn (57);
          t.play (1.0);
      } },
    { "silences of odd lengths between short notes with tremolo and vibrato, ending anywhere in the LFO "
      "period and the envelope clock",
      48000.0, 333, true,
      [] (Twin& t) {
          t.voice (vibratoVoice());
          t.act ([] (Engine& e) { e.firmware.setVibrato (true); });
          for (long gap : { 1L, 2L, 3L, 7L, 479L, 4097L, 10231L, 48001L, 96001L, 123457L, 201113L })
          {
              t.noteOn (62);
              t.playSamples (1500);
              t.noteOff (62);
              t.play (0.3);
              t.silenceSamples (gap);
          }
          t.noteOn (62);
          t.play (1.0);
      } },
    { "glide across the silence, and a released note that keeps gliding into it", 48000.0, 256, true,
      [] (Twin& t) {
          t.voice (vibratoVoice());
          t.act ([] (Engine& e) { e.firmware.setPortamento (true); });
          t.noteOn (48);
          t.play (0.1);
          t.noteOff (48);
          t.silence (3.0);
          t.noteOn (72); // glides from 48
          t.play (0.5);
          t.noteOff (72);
          t.noteOn (30); // glides 42 semitones down for 0.9 s, silent after 0.3 s
          t.play (0.05);
          t.noteOff (30);
          t.silence (4.0);
          t.noteOn (100);
          t.play (0.5);
      } },
    { "a vibrato delay that runs out during the silence, and one still running when the next note comes", 48000.0,
      480, true,
      [] (Twin& t) {
          t.voice (vibratoVoice (60)); // 120 ticks, 1.56 s
          t.act ([] (Engine& e) { e.firmware.setVibrato (true); });
          t.noteOn (64);
          t.play (0.2);
          t.noteOff (64);
          t.silence (4.0);
          t.noteOn (64);
          t.play (0.1);
          t.noteOff (64);
          t.silence (1.0);
          t.noteOn (67);
          t.play (2.0);
      } },
    { "pitch bend, tuning, voice and switch changes during the silence", 48000.0, 480, true,
      [] (Twin& t) {
          t.voice (vibratoVoice());
          t.noteOn (60);
          t.noteOn (64);
          t.play (0.3);
          t.noteOff (60);
          t.noteOff (64);
          t.silence (2.0);
          t.act ([] (Engine& e) { e.handleMidi (0xE0, 0x00, 0x70); });
          t.silence (1.3);
          t.act ([] (Engine& e) { e.firmware.setTuning (-11); });
          t.silence (0.7);
          t.voice (pss::rom::kPresets[42]);
          t.silence (1.1);
          t.act ([] (Engine& e) {
              e.firmware.setVibrato (true);
              e.firmware.setSustain (true);
              e.firmware.setReverb (true);
              e.firmware.setBendRange (5);
          });
          t.silence (1.9);
          t.act ([] (Engine& e) { e.handleMidi (0xB0, 64, 127); });
          t.silence (0.4);
          t.noteOn (60);
          t.play (0.5);
          t.noteOff (60);
          t.play (0.5);
      } },
    { "the sub-octave layer one and two octaves down across silences", 48000.0, 480, true,
      [] (Twin& t) {
          t.act ([] (Engine& e) { e.subOctave = 1; e.subLevel = 0.8f; });
          t.noteOn (45);
          t.play (0.4);
          t.noteOff (45);
          t.silence (4.0);
          t.act ([] (Engine& e) { e.subOctave = 2; });
          t.noteOn (50);
          t.play (0.4);
          t.noteOff (50);
          t.silence (4.0);
          t.noteOn (45);
          t.play (0.5);
      } },
    { "the analog stage switched off during a silence and on again in the next", 48000.0, 480, true,
      [] (Twin& t) {
          t.noteOn (55);
          t.play (0.3);
          t.noteOff (55);
          t.act ([] (Engine& e) { e.analog.enabled = false; });
          t.silence (3.0);
          t.noteOn (55);
          t.play (0.3);
          t.noteOff (55);
          t.silence (2.0);
          t.act ([] (Engine& e) { e.analog.enabled = true; });
          t.silence (6.0);
          t.noteOn (55);
          t.play (0.3);
      } },
    { "held notes that decay to silence, held through it, then a note that steals one", 48000.0, 480, true,
      [] (Twin& t) {
          t.voice (decayingVoice());
          t.act ([] (Engine& e) { e.firmware.setVibrato (true); });
          for (int i = 0; i < 12; ++i)
              t.noteOn (40 + 3 * i);
          t.play (0.5);
          t.silence (5.0);
          t.noteOn (90); // steals the oldest channel: key-off, then key-on at the next clock
          t.play (0.5);
          t.act ([] (Engine& e) { e.firmware.allNotesOff(); });
          t.silence (3.0);
      } },
    { "at 22050 Hz, three chip samples per output", 22050.0, 100, true,
      noteSilenceNote },
    { "at 96000 Hz", 96000.0, 64, true,
      noteSilenceNote },
    { "at 192000 Hz, some outputs needing no new chip sample", 192000.0, 1000, true,
      noteSilenceNote },
    { "one sample per render call", 48000.0, 1, true,
      [] (Twin& t) {
          t.noteOn (60);
          t.play (0.1);
          t.noteOff (60);
          t.silence (3.0);
          t.noteOn (61);
          t.play (0.1);
      } },
    { "without flush-to-zero, where the analog stage never comes to rest", 48000.0, 480, false,
      [] (Twin& t) {
          t.voice (vibratoVoice());
          t.act ([] (Engine& e) { e.firmware.setVibrato (true); });
          t.noteOn (60);
          t.play (0.3);
          t.noteOff (60);
          t.silence (4.0);
          t.noteOn (60);
          t.play (0.3);
      } },
};

} // namespace

TEST (SilentRender, theShortcutChangesNoSampleAndNoState)
{
    for (const auto& row : kRows)
    {
        std::optional<ScopedFlushToZero> ftz;
        if (row.flushToZero)
            ftz.emplace();

        auto twin = std::make_unique<Twin> (row.rate, row.block);
        row.script (*twin);
        EXPECT_FALSE (twin->failure().has_value()) << row.what << ": " << twin->failure().value_or ("");
        EXPECT_EQ (twin->slow.chipSamplesSkipped(), 0u) << row.what;

        // The shortcut must have carried much of the silence for the comparison to mean anything.
        EXPECT_GT (twin->skippedShare(), 0.5) << row.what;
    }
}

TEST (SilentRender, aSilentEngineKeepsItsPromiseOfZeros)
{
    // After a note and its release, isSilent() turns true within seconds and
    // from then on every sample is exactly zero until the next note.
    const ScopedFlushToZero ftz;
    for (bool reverb : { false, true })
    {
        Engine engine;
        engine.prepare (48000.0);
        engine.reset();
        engine.firmware.setReverb (reverb);
        EXPECT_FALSE (engine.isSilent()); // the reset's writes still wait for a sample

        engine.handleMidi (0x90, 60, 100);
        std::vector<float> block (480);
        engine.render (block.data(), 480);
        EXPECT_FALSE (engine.isSilent());
        engine.handleMidi (0x80, 60, 0);

        int blocks = 0;
        while (! engine.isSilent() && blocks < 3000)
        {
            engine.render (block.data(), 480);
            ++blocks;
        }
        ASSERT_TRUE (engine.isSilent()) << "reverb " << reverb;
        for (int i = 0; i < 500; ++i)
        {
            engine.render (block.data(), 480);
            ASSERT_TRUE (std::all_of (block.begin(), block.end(), [] (float x) { return x == 0.0f; })) << "reverb " << reverb;
            ASSERT_TRUE (engine.isSilent());
        }
        engine.handleMidi (0x90, 60, 100);
        EXPECT_FALSE (engine.isSilent());
    }
}
