// The pieces under the engine's silence shortcut: when the chip is at rest and
// what skipping samples does to it, how long the firmware's timers stay quiet,
// when the resampler's window holds only zeros and when the analog stage is at
// rest. Each shortcut is compared with the sample-by-sample path it replaces.

#include "AnalogStage.h"
#include "ChipSetup.h"
#include "Firmware.h"
#include "OpuChip.h"
#include "Resampler.h"
#include "ScopedFlushToZero.h"
#include "VoiceRecord.h"
#include "ymfm/opu_registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace
{

using pss::Firmware;
using pss::OpuChip;
using namespace chipsetup;

using ChipSetupFn = std::function<void (OpuChip&)>;

// Generates until the chip is at rest, at most `limit` samples.
bool settle (OpuChip& chip, int limit = 1'000'000)
{
    int s = 0;
    for (int i = 0; i < limit && ! chip.isAtRest(); ++i)
        chip.generate (&s, 1);
    return chip.isAtRest();
}

void keyAllCarriers (OpuChip& chip)
{
    for (int k = 0; k < 6; ++k)
        keyPair (chip, k, 0xA);
}

void keyAllOff (OpuChip& chip)
{
    for (int k = 0; k < 6; ++k)
        keyPair (chip, k, 0);
}

// Twelve carriers at different pitches, multiples and LFO depths (every PM
// sensitivity 0-7 and AM sensitivity 0-3 occurs), changed by `tweak`.
void setupTwelve (OpuChip& chip, const std::function<void (CarrierSetup&)>& tweak)
{
    for (int c = 0; c < 12; ++c)
    {
        CarrierSetup s;
        s.fnum = 2394 + 187 * c;
        s.block = c % 8;
        s.multiple = c;
        s.pms = c % 8;
        s.ams = c % 4;
        s.amEnable = 1;
        tweak (s);
        setupCarrier (chip, c, s);
    }
}

// Chips brought to rest in different ways; each leaves the chip at rest.
struct RestingChip
{
    const char* what;
    ChipSetupFn setup;
};

const RestingChip kRestingChips[] = {
    { "a reset chip", [] (OpuChip&) {} },
    { "notes released to silence, every LFO depth",
      [] (OpuChip& chip) {
          setupTwelve (chip, [] (CarrierSetup& s) { s.release = 9; });
          keyAllCarriers (chip);
          render (chip, 3000);
          keyAllOff (chip);
      } },
    { "notes released through the reverb tail",
      [] (OpuChip& chip) {
          setupTwelve (chip, [] (CarrierSetup& s) { s.release = 6; s.reverb = 1; });
          keyAllCarriers (chip);
          render (chip, 3000);
          keyAllOff (chip);
      } },
    { "held notes decayed to silence in Sustain",
      [] (OpuChip& chip) {
          setupTwelve (chip, [] (CarrierSetup& s) { s.decay = 30; s.sustainLevel = 15; s.sustainRate = 40; });
          keyAllCarriers (chip);
      } },
    { "held notes in an attack of rate 0, never louder than silence",
      [] (OpuChip& chip) {
          setupTwelve (chip, [] (CarrierSetup& s) { s.attack = 0; });
          keyAllCarriers (chip);
      } },
};

} // namespace

TEST (ChipAtRest, skippingLandsOnTheStateOfGeneratingTheSameSamples)
{
    // Spans around one and two re-derivation intervals (4097 samples), the
    // LFO period (10230.7 samples), the envelope clock's three samples, and
    // long odd ones; each starts where the previous one ended.
    const std::uint64_t spans[] = { 1, 2, 3, 4095, 4096, 4097, 4098, 8194, 10230, 10231, 10232, 5, 100'003, 1, 333'337 };
    for (const auto& row : kRestingChips)
    {
        OpuChip skipped, generated;
        for (auto* chip : { &skipped, &generated })
        {
            row.setup (*chip);
            ASSERT_TRUE (settle (*chip)) << row.what;
        }
        ASSERT_EQ (skipped.snapshot(), generated.snapshot()) << row.what;

        for (std::uint64_t span : spans)
        {
            ASSERT_TRUE (skipped.skipAtRest (span)) << row.what;
            std::vector<int> out (span);
            generated.generate (out.data(), int (span));
            EXPECT_EQ (std::count (out.begin(), out.end(), 0), std::ptrdiff_t (span)) << row.what << ", span " << span;
            ASSERT_EQ (skipped.snapshot(), generated.snapshot()) << row.what << ", span " << span;
        }

        // Notes keyed afresh sound the same on both.
        for (auto* chip : { &skipped, &generated })
        {
            keyAllOff (*chip);
            render (*chip, 1);
            for (int c = 0; c < 12; ++c)
                chip->write (std::uint8_t (0x80 + ChannelRegs (c).n), 0x3F);
            keyAllCarriers (*chip);
        }
        EXPECT_EQ (render (skipped, 20000), render (generated, 20000)) << row.what;
    }
}

TEST (ChipAtRest, skippingAcrossCounterLandmarksMatchesGeneratingAcrossThem)
{
    // Places where the arithmetic has edges: the envelope counter's wrap
    // after 3 * 2^30 samples, the LFO counter landing exactly on 0, and the
    // LFO counter landing exactly on each level where its PM step changes.
    // Both chips skip to a few samples before the landmark; one then skips
    // across it, the other generates across it.
    using Snapshot = OpuChip::Snapshot;
    using Distance = std::function<std::uint64_t (const Snapshot&)>; // samples until the landmark is reached
    constexpr std::uint32_t kLfoStep = 419814;
    const auto lfoSamplesTo = [] (std::uint32_t target) {
        return [=] (const Snapshot& s) {
            // counter + m * step = target (mod 2^32); the step is twice an odd number.
            const std::uint32_t half = kLfoStep / 2;
            std::uint32_t inverse = half; // of half, modulo 2^32, by Newton's iteration
            for (int i = 0; i < 5; ++i)
                inverse *= 2u - half * inverse;
            const std::uint32_t gap = target - s.lfoCounter; // even: both are multiples of 2 here
            return std::uint64_t ((gap / 2) * inverse & 0x7FFFFFFFu);
        };
    };
    struct Landmark
    {
        std::string what;
        Distance distance;
    };
    std::vector<Landmark> landmarks {
        { "the envelope counter's wrap",
          [] (const Snapshot& s) {
              const std::uint64_t position = 3 * std::uint64_t (s.envelopeCounter >> 2) + (s.envelopeCounter & 3);
              return (std::uint64_t (3) << 30) - position;
          } },
        { "the LFO counter at 0", lfoSamplesTo (0) },
    };
    for (std::uint32_t level = 0; level < 1024; ++level)
    {
        const std::uint32_t counter = level << 22;
        if (ymfm::opu_registers::lfo_pm_step (counter) != ymfm::opu_registers::lfo_pm_step (counter - 1))
            landmarks.push_back ({ "the LFO's PM step change at level " + std::to_string (level), lfoSamplesTo (counter) });
    }
    ASSERT_EQ (landmarks.size(), 2u + 28u); // seven steps up, fourteen down, seven up again

    // One pair of chips visits the landmarks one after another.
    OpuChip skipped, generated;
    for (auto* chip : { &skipped, &generated })
    {
        kRestingChips[1].setup (*chip); // every PM sensitivity, so each step change moves phases
        ASSERT_TRUE (settle (*chip));
    }
    for (const auto& landmark : landmarks)
    {
        const std::uint64_t distance = landmark.distance (skipped.snapshot());
        ASSERT_GT (distance, 4u) << landmark.what;
        for (auto* chip : { &skipped, &generated })
            ASSERT_TRUE (chip->skipAtRest (distance - 4));
        ASSERT_EQ (skipped.snapshot(), generated.snapshot()) << landmark.what;
        // Across the landmark in one skip: the sample four on sees it.
        ASSERT_TRUE (skipped.skipAtRest (8));
        render (generated, 8);
        EXPECT_EQ (skipped.snapshot(), generated.snapshot()) << landmark.what;
    }
}

TEST (ChipAtRest, atRestMeansSilentWithEnvelopesThatCanNoLongerMove)
{
    struct Row
    {
        const char* what;
        ChipSetupFn setup; // from a new chip
        bool atRest;
    };
    const auto releasedInto = [] (int samplesAfterKeyOff) {
        return [=] (OpuChip& chip) {
            setupTwelve (chip, [] (CarrierSetup& s) { s.release = 6; s.reverb = 1; });
            keyAllCarriers (chip);
            render (chip, 3000);
            keyAllOff (chip);
            render (chip, samplesAfterKeyOff);
        };
    };
    const Row rows[] = {
        { "a new chip, its reset writes waiting for the first sample", [] (OpuChip&) {}, false },
        { "a reset chip whose operators are still in Release at full attenuation", [] (OpuChip& chip) { render (chip, 1); }, false },
        { "a reset chip once its operators turned Reverb", [] (OpuChip& chip) { render (chip, 7000); }, true },
        { "held notes sounding",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup&) {});
              keyAllCarriers (chip);
              render (chip, 3000);
          },
          false },
        { "released notes in the inaudible end of their reverb tail", releasedInto (300'000), false },
        { "released notes at full attenuation", releasedInto (400'000), true },
        { "held notes decayed to full attenuation in Sustain",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup& s) { s.decay = 40; s.sustainLevel = 15; s.sustainRate = 40; });
              keyAllCarriers (chip);
              render (chip, 60000);
          },
          true },
        { "held notes on their way down in Sustain",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup& s) { s.decay = 40; s.sustainLevel = 15; s.sustainRate = 8; });
              keyAllCarriers (chip);
              render (chip, 60000);
          },
          false },
        { "held notes stopped in Decay below the silence threshold by a decay rate of 0",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup& s) { s.decay = 24; s.sustainLevel = 15; });
              keyAllCarriers (chip);
              // Channel 0 decays slowest (lowest key code); wait until it is
              // below the silence threshold.
              render (chip, 1);
              int s = 0;
              while (chip.voiceState (0).level > std::exp2 (-0x3A0 / 64.0))
                  chip.generate (&s, 1);
              for (int c = 0; c < 12; ++c)
                  chip.write (std::uint8_t (0xA0 + ChannelRegs (c).n), 0x80);
              render (chip, 1);
          },
          true },
        { "held notes in an attack of rate 0 from full attenuation",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup& s) { s.attack = 0; });
              keyAllCarriers (chip);
              render (chip, 7000); // the unkeyed modulators turn from Release to Reverb
          },
          true },
        { "held notes in a slow attack from full attenuation",
          [] (OpuChip& chip) {
              setupTwelve (chip, [] (CarrierSetup& s) { s.attack = 2; });
              keyAllCarriers (chip);
              render (chip, 7000);
          },
          false },
        { "a chip at rest with a write waiting for its sample",
          [] (OpuChip& chip) {
              render (chip, 7000);
              chip.write (0x20, 0x40);
          },
          false },
        { "a modulator sounding into a silent carrier (the chip outputs 0)",
          [] (OpuChip& chip) {
              setupCarrier (chip, 0, {});
              chip.write (0x60, 0x00); // modulator at full level
              keyPair (chip, 0, 0x1);
              render (chip, 7000);
          },
          false },
    };

    for (const auto& row : rows)
    {
        OpuChip chip;
        row.setup (chip);
        EXPECT_EQ (chip.isAtRest(), row.atRest) << row.what;

        const auto before = chip.snapshot();
        if (! row.atRest)
        {
            EXPECT_FALSE (chip.skipAtRest (1000)) << row.what;
            EXPECT_EQ (chip.snapshot(), before) << row.what;
            continue;
        }

        // At rest: silent, and the envelopes stay where they are.
        const auto out = render (chip, 50000);
        EXPECT_EQ (std::count (out.begin(), out.end(), 0), 50000) << row.what;
        EXPECT_TRUE (chip.isAtRest()) << row.what;
        const auto after = chip.snapshot();
        for (std::size_t i = 0; i < after.operators.size(); ++i)
        {
            EXPECT_EQ (after.operators[i].attenuation, before.operators[i].attenuation) << row.what << ", operator " << i;
            EXPECT_EQ (after.operators[i].state, before.operators[i].state) << row.what << ", operator " << i;
        }
    }
}

TEST (FirmwareQuiet, quietClocksIsExactlyTheClocksBeforeTheNextWriteAndSkippingThemMatchesClocking)
{
    struct Row
    {
        const char* what;
        std::function<void (Firmware&)> setup;
    };
    const auto withDelay = [] (Firmware& f, int delay) {
        auto v = pss::voice::initVoice();
        v[21] = std::uint8_t (delay); // vibrato delay, in units of two ticks
        v[15] = 0x71;
        f.setVoice (v);
    };
    const Row rows[] = {
        { "a new firmware", [] (Firmware&) {} },
        { "a note without vibrato delay", [] (Firmware& f) { f.noteOn (60, 100); } },
        { "a stolen channel owing its key-on",
          [] (Firmware& f) {
              for (int i = 0; i < 13; ++i)
                  f.noteOn (40 + i, 100);
          } },
        { "a note in its vibrato delay", [=] (Firmware& f) { withDelay (f, 3); f.noteOn (60, 100); } },
        { "a released note still in its vibrato delay",
          [=] (Firmware& f) {
              withDelay (f, 2);
              f.noteOn (60, 100);
              f.noteOff (60);
          } },
        { "notes with different delays left",
          [=] (Firmware& f) {
              withDelay (f, 4);
              f.noteOn (60, 100);
              for (int i = 0; i < 3 * 745; ++i)
                  f.clockSample();
              f.noteOn (64, 100);
          } },
        { "a gliding note",
          [] (Firmware& f) {
              f.setPortamento (true);
              f.noteOn (48, 100);
              f.noteOn (72, 100);
          } },
        { "a released note still gliding",
          [] (Firmware& f) {
              f.setPortamento (true);
              f.noteOn (30, 100);
              f.noteOff (30);
              f.noteOn (100, 100);
              f.noteOff (100);
          } },
        { "a gliding note in its vibrato delay",
          [=] (Firmware& f) {
              withDelay (f, 1);
              f.setPortamento (true);
              f.noteOn (48, 100);
              f.noteOn (50, 100);
          } },
    };

    constexpr std::uint64_t kLongest = 300'000;
    for (const auto& row : rows)
        for (int offset : { 0, 317, 744 }) // where the tick counters stand before the set-up
        {
            OpuChip chipA, chipB;
            Firmware skipping (chipA), clocking (chipB);
            for (auto* f : { &skipping, &clocking })
            {
                for (int i = 0; i < offset; ++i)
                    f->clockSample();
                row.setup (*f);
            }
            int writes = 0;
            chipB.setWriteObserver ([] (void* count, std::uint8_t, std::uint8_t) { ++*static_cast<int*> (count); }, &writes);

            const std::uint64_t quiet = skipping.quietClocks();
            const std::uint64_t n = std::min (quiet, kLongest);
            for (std::uint64_t i = 0; i < n; ++i)
                clocking.clockSample();
            EXPECT_EQ (writes, 0) << row.what << ", offset " << offset;
            skipping.skipQuietClocks (quiet == Firmware::kForever ? n : n + 1000); // more than quiet is clamped

            EXPECT_EQ (skipping.delayTickPosition(), clocking.delayTickPosition()) << row.what << ", offset " << offset;
            EXPECT_EQ (skipping.glideTickPosition(), clocking.glideTickPosition()) << row.what << ", offset " << offset;
            for (int c = 0; c < Firmware::kChannels; ++c)
                EXPECT_TRUE (skipping.slot (c) == clocking.slot (c)) << row.what << ", offset " << offset << ", channel " << c;

            if (quiet != Firmware::kForever)
            {
                ASSERT_LT (quiet, kLongest) << row.what;
                clocking.clockSample();
                EXPECT_GT (writes, 0) << row.what << ", offset " << offset << ": the clock after the quiet ones writes";
            }
        }
}

TEST (ResamplerSilence, theWindowIsSilentExactlyWhenTheLastNonZeroInputHasLeftIt)
{
    // Bursts of noise between runs of zeros of both signs, at rates below,
    // at and above the chip rate. Wherever the window is silent, pullSilent()
    // must do what pull() does, bit for bit.
    constexpr double kChipRate = 171875.0 / 3.0;
    for (double rate : { 44100.0, 48000.0, kChipRate, 96000.0, 192000.0 })
    {
        pss::Resampler silent, reference;
        silent.setup (kChipRate, rate);
        reference.setup (kChipRate, rate);
        EXPECT_TRUE (silent.windowSilent()) << rate;

        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        std::int64_t lastNonZero = -1;
        int silentPulls = 0;
        for (int i = 0; i < 20000; ++i)
        {
            for (long k = reference.inputNeeded(); k > 0; --k)
            {
                const std::int64_t index = reference.written;
                const bool loud = (index / 500) % 3 == 0 && index % 7 != 0; // bursts with zeros inside
                const float x = loud ? noise (random) : (index % 2 == 0 ? 0.0f : -0.0f);
                lastNonZero = x != 0.0f ? index : lastNonZero;
                silent.push (x);
                reference.push (x);
            }
            const bool expected = lastNonZero < std::max<std::int64_t> (reference.readPos - 47, 0);
            ASSERT_EQ (silent.windowSilent(), expected) << rate << " Hz, output " << i;

            const float want = reference.pull();
            const float got = expected ? silent.pullSilent() : silent.pull();
            silentPulls += expected ? 1 : 0;
            ASSERT_EQ (std::bit_cast<std::uint32_t> (got), std::bit_cast<std::uint32_t> (want)) << rate << " Hz, output " << i;
            ASSERT_EQ (silent.readPos, reference.readPos);
            ASSERT_EQ (silent.frac, reference.frac);
        }
        EXPECT_GT (silentPulls, 2000) << rate;
    }
}

TEST (AnalogAtRest, atRestMeansAZeroInChangesNothing)
{
    const ScopedFlushToZero ftz;
    struct Row
    {
        const char* what;
        bool enabled;
        std::function<void (pss::AnalogStage&)> setup; // after prepare
        bool atRest;
    };
    const Row rows[] = {
        { "a cleared stage", true, [] (pss::AnalogStage&) {}, true },
        { "a cleared stage switched off", false, [] (pss::AnalogStage&) {}, true },
        { "a stage whose second high-pass holds a tiny output", true, [] (pss::AnalogStage& a) { a.highPass2.y1 = 1e-30f; }, false },
        { "the same stage switched off", false, [] (pss::AnalogStage& a) { a.highPass2.y1 = 1e-30f; }, true },
        { "a stage whose first low-pass remembers an input of -0", true, [] (pss::AnalogStage& a) { a.lowPass1.x1 = -0.0f; }, false },
        { "a stage that has decayed after a burst", true,
          [] (pss::AnalogStage& a) {
              for (int i = 0; i < 1000; ++i)
                  a.process (i % 50 < 25 ? 0.8f : -0.3f);
              for (int i = 0; i < 60 * 57292 && ! a.isAtRest(); ++i)
                  a.process (0.0f);
          },
          true },
    };
    for (const auto& row : rows)
    {
        pss::AnalogStage stage;
        stage.prepare (171875.0 / 3.0);
        stage.enabled = row.enabled;
        row.setup (stage);
        EXPECT_EQ (stage.isAtRest(), row.atRest) << row.what;

        // At rest, a zero gives a zero (inverted when on) and every state
        // stays bit for bit; otherwise a zero reaches the state.
        const pss::AnalogStage before = stage;
        const float y = stage.process (0.0f);
        bool unchanged = true;
        for (auto section : { &pss::AnalogStage::lowPass1, &pss::AnalogStage::highPass1, &pss::AnalogStage::lowPass2,
                              &pss::AnalogStage::highPass2 })
            unchanged = unchanged && std::memcmp (&(before.*section), &(stage.*section), sizeof (pss::AnalogStage::Section)) == 0;
        if (row.atRest)
        {
            EXPECT_TRUE (unchanged) << row.what;
            EXPECT_EQ (std::bit_cast<std::uint32_t> (y), std::bit_cast<std::uint32_t> (row.enabled ? -0.0f : 0.0f)) << row.what;
        }
        else
        {
            EXPECT_FALSE (unchanged) << row.what;
        }
    }
}
