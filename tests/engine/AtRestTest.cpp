// The pieces under the engine's silence shortcut: when the chip is at rest and
// what skipping samples does to it. Each shortcut is compared with the
// sample-by-sample path it replaces.

#include "ChipSetup.h"
#include "OpuChip.h"
#include "ymfm/opu_registers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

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
