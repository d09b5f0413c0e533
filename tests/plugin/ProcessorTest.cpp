#include "FactoryBank.h"
#include "HostEcho.h"
#include "OpuChip.h"
#include "ProcessorHarness.h"
#include "TechnoBank.h"
#include "VoiceBanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    juce::MidiMessage programChange (int program) { return juce::MidiMessage::programChange (1, program); }

    size_t firstNonSilent (const std::vector<float>& x, float threshold = 1e-6f)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (std::abs (x[i]) > threshold)
                return i;
        return x.size();
    }
} // namespace

TEST (Processor, firstBlockLoadsTheVoiceParameterAndPublishesIt)
{
    ProcessorHarness h;
    EXPECT_EQ (h.processor.editBufferVoice(), pss::rom::kPresets[0]);
    h.set ("voice", 41);
    h.block();
    EXPECT_EQ (h.processor.editBufferVoice(), pss::rom::kPresets[41]);
}

TEST (Processor, programChangeSelectsWithinTheCurrentBank)
{
    ProcessorHarness h;
    h.set ("voice", 117);
    h.block();
    h.echo();

    h.block (midiAt (programChange (5)));
    h.block(); // the edit buffer is published before the block's MIDI, so it shows the load one block later
    EXPECT_EQ (h.processor.editBufferVoice(), pss::techno::kPresets[5]);
    h.echo();
    EXPECT_EQ ((int) h.get ("voice"), 105);

    h.block (midiAt (programChange (120)));
    h.echo();
    EXPECT_EQ ((int) h.get ("voice"), 105);
    EXPECT_EQ (h.processor.editBufferVoice(), pss::techno::kPresets[5]);
}

TEST (Processor, programChangeIsNotUndoneBeforeTheHostParameterFollows)
{
    ProcessorHarness h;
    h.set ("voice", 3);
    h.block();
    h.echo();

    // Blocks between the program change and the message thread's echo keep the new voice.
    h.block (midiAt (programChange (41)));
    h.block();
    h.block();
    EXPECT_EQ (h.processor.editBufferVoice(), pss::rom::kPresets[41]);
    h.echo();
    h.block();
    EXPECT_EQ ((int) h.get ("voice"), 41);
    EXPECT_EQ (h.processor.editBufferVoice(), pss::rom::kPresets[41]);
}

// The message thread shows a loaded voice's values on the host parameters a moment later, and
// the audio thread may load the next voice before it does: the parameters can then take the
// earlier voice's values while the new one plays (an echo collected just before the load). Until
// the new voice's own echo has been shown, a value on those parameters is not the musician's edit;
// the echo overwrites it, and the new voice and its switches must not take it meanwhile.
TEST (Processor, anEchoOfTheVoiceBeforeAProgramChangeLeavesTheNewVoiceAlone)
{
    struct Case { int startVoice; int first; int second; };
    const Case cases[] = {
        { 3, 41, 10 },   // FACTORY: the panel values
        { 117, 8, 33 },  // TECHNO: the panel values and the switches
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startVoice);
        ProcessorHarness h;
        h.set ("voice", (float) c.startVoice);
        h.block();
        h.echo();
        const int bank = c.startVoice / 100 * 100;
        h.block (midiAt (programChange (c.first)));
        h.block (midiAt (programChange (c.second)));
        const auto secondVoice = ProcessorProbe::playedVoice (h.processor);
        const auto secondSwitches = ProcessorProbe::playedSwitches (h.processor);

        const auto first = voiceBanks::stored (bank + c.first, h.processor.userBank);
        const auto echoed = HostEcho::valuesOf (bank + c.first, first.record, first.switches);
        ASSERT_NE (first.record, secondVoice);
        for (int slot = HostEcho::panelFirst; slot < HostEcho::count; ++slot)
        {
            auto& parameter = ProcessorProbe::echoTarget (h.processor, slot);
            parameter.setValueNotifyingHost (parameter.convertTo0to1 ((float) echoed[(size_t) slot]));
        }
        h.block();
        EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), secondVoice);
        EXPECT_EQ (ProcessorProbe::playedSwitches (h.processor), secondSwitches);

        h.echo();
        h.block();
        EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), secondVoice);
        EXPECT_EQ (ProcessorProbe::playedSwitches (h.processor), secondSwitches);
        EXPECT_EQ (h.processor.editBufferVoice(), secondVoice);
        const auto shown = HostEcho::valuesOf (bank + c.second, secondVoice, voiceBanks::stored (bank + c.second, h.processor.userBank).switches);
        for (int slot = HostEcho::panelFirst; slot < HostEcho::count; ++slot)
        {
            const auto& parameter = ProcessorProbe::echoTarget (h.processor, slot);
            EXPECT_EQ ((int) parameter.convertFrom0to1 (parameter.getValue()), shown[(size_t) slot]) << parameter.paramID;
        }
    }
}

// A host may play on while its message thread is held up, and no echo comes: a change made then
// still reaches the voice, a tenth of a second after the voice was loaded.
TEST (Processor, aChangeWhileTheEchoIsHeldUpReachesTheVoiceATenthOfASecondLater)
{
    ProcessorHarness h (48000.0, 480);
    h.set ("voice", 3);
    h.block();
    h.echo();
    h.block (midiAt (programChange (41)));
    h.set ("totalLevel", 12);
    h.set ("reverb", 1);
    const int level = [] (const pss::VoiceRecord& v) { return panel::read (v, panel::totalLevel); } (pss::rom::kPresets[41]);
    ASSERT_NE (level, 12);

    for (int block = 0; block < 9; ++block)
        h.block();
    EXPECT_EQ (panel::read (ProcessorProbe::playedVoice (h.processor), panel::totalLevel), level);
    EXPECT_EQ (ProcessorProbe::playedSwitches (h.processor)[2], 0);

    h.block();
    h.block();
    EXPECT_EQ (panel::read (ProcessorProbe::playedVoice (h.processor), panel::totalLevel), 12);
    EXPECT_EQ (ProcessorProbe::playedSwitches (h.processor)[2], 1);
}

TEST (Processor, loadingAVoiceSetsItsSwitchesAndTheHostFollows)
{
    struct Case { int voice; bool reverb; bool portamento; int sub; };
    const Case cases[] = {
        { 108, false, true, 1 },   // PHASE BASS
        { 133, true, false, 0 },   // SCRAP METAL
        { 41, false, false, 0 },   // a FACTORY voice switches everything off
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("reverb", 1);
        h.set ("portamento", 1);
        h.set ("sub", 2);
        h.block();
        h.echo();
        h.set ("voice", (float) c.voice);
        h.block();
        h.echo();
        EXPECT_EQ (h.get ("reverb") > 0.5f, c.reverb) << c.voice;
        EXPECT_EQ (h.get ("portamento") > 0.5f, c.portamento) << c.voice;
        EXPECT_EQ ((int) h.get ("sub"), c.sub) << c.voice;
    }
}

TEST (Processor, setCurrentProgramShowsOnTheProgramParameter)
{
    ProcessorHarness h;
    h.processor.setCurrentProgram (150);
    h.block();
    h.echo();
    auto& voice = h.param ("voice");
    EXPECT_EQ (voice.getCurrentValueAsText(), "Techno/Electro 50 CRYSTAL");
    EXPECT_EQ (h.processor.editBufferVoice(), pss::techno::kPresets[50]);
}

TEST (Processor, panelParametersWriteTheirBitsIntoTheVoice)
{
    ProcessorHarness h;
    h.block();
    h.echo();
    h.set ("attack2", 12);
    h.set ("totalLevel", 99);
    h.block();
    const auto v = h.processor.editBufferVoice();
    EXPECT_EQ (v[7], (pss::rom::kPresets[0][7] & 0xC0) | 12);
    EXPECT_EQ (v[3] & 0x7F, 0);
}

TEST (Processor, byteEditsApplyInOrderAndOutOfRangeIndicesAreDropped)
{
    ProcessorHarness h;
    h.block();
    h.processor.pushVoiceEdit (31, 0x5A);
    h.processor.pushVoiceEdit (40, 0x11);
    h.processor.pushVoiceEdit (20, 0x01);
    h.processor.pushVoiceEdit (20, 0x02);
    EXPECT_EQ (h.processor.editBufferVoice()[31], 0x5A);
    h.block ({}, 0); // a block of no samples still applies edits

    auto expected = pss::rom::kPresets[0];
    expected[31] = 0x5A;
    expected[20] = 0x02;
    EXPECT_EQ (h.processor.editBufferVoice(), expected);
}

// A host that stops calling the audio thread while a track is idle, and a long drag or a few
// RANDOM presses meanwhile: however many edits arrive before the next block, the last value of
// every byte is what the editor shows, what a saved state holds (also before that block) and,
// after it, what plays.
TEST (Processor, everyByteEditReachesTheVoiceHoweverManyArriveBetweenBlocks)
{
    ProcessorHarness h;
    h.block();
    auto expected = h.processor.editBufferVoice();
    for (int i = 0; i < 1000; ++i)
    {
        const int index = (i * 7) % 32;
        const auto value = (std::uint8_t) (i * 13 + 5);
        h.processor.pushVoiceEdit (index, value);
        expected[(size_t) index] = value;
    }
    EXPECT_EQ (h.processor.editBufferVoice(), expected);
    EXPECT_EQ (savedEditBuffer (h.state()), expected) << "a state saved before the next block";

    h.block();
    EXPECT_EQ (h.processor.editBufferVoice(), expected);
    EXPECT_EQ (savedEditBuffer (h.state()), expected);
    EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), expected);
}

// A restore or a pasted voice replaces the sound the waiting edits were made on: they are
// dropped, and the new voice plays exactly; an edit made after it applies on top.
TEST (Processor, editsWaitingWhenAStateIsRestoredDoNotLandOnTheRestoredVoice)
{
    ProcessorHarness source;
    source.set ("voice", 41);
    source.block();
    const auto state = source.state();
    const auto restoredVoice = source.processor.editBufferVoice();

    ProcessorHarness h;
    h.block();
    h.processor.pushVoiceEdit (3, 0x11);
    h.processor.pushVoiceEdit (9, 0x22);
    h.restore (state);
    h.processor.pushVoiceEdit (12, 0x33);
    h.block();

    auto expected = restoredVoice;
    expected[12] = 0x33;
    EXPECT_EQ (h.processor.editBufferVoice(), expected);
    EXPECT_EQ (savedEditBuffer (h.state()), expected);
    EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), expected);
}

// The chip runs on its own clock, so an event reaches it at the next chip sample:
// the onset moves with the event's offset to within one chip period.
TEST (Processor, noteAtOffsetKSoundsKSamplesLaterToWithinOneChipSample)
{
    auto onsetFor = [] (int offset)
    {
        ProcessorHarness h (48000.0, 256);
        h.set ("voice", 200); // an empty USER slot plays the INIT voice: an instant sine
        h.block();
        const auto out = h.render (2048, { { 512 + offset, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 40) } });
        float peak = 0;
        for (float x : out)
            peak = std::max (peak, std::abs (x));
        // Interpolated time at which the rising sine first reaches a tenth of its peak.
        for (size_t i = 1; i < out.size(); ++i)
            if (std::abs (out[i]) >= 0.1f * peak)
                return (double) i - 1.0 + (0.1 * peak - std::abs (out[i - 1])) / (std::abs (out[i]) - std::abs (out[i - 1]));
        return -1.0;
    };
    const double chipPeriod = 48000.0 / pss::OpuChip::sampleRate();
    const double base = onsetFor (0);
    ASSERT_GT (base, 512.0);
    for (int k : { 1, 2, 17, 100, 255, 700 })
        EXPECT_NEAR (onsetFor (k) - base, (double) k, chipPeriod) << k;
}

TEST (Processor, initVoiceNote69PlaysAt440Hz)
{
    ProcessorHarness h (48000.0, 480);
    h.set ("voice", 200);
    h.block();
    const auto out = h.render (48000, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127) } });
    EXPECT_NEAR (measureFrequency (out, 4800, 48000.0), 440.05, 0.02);
}

TEST (Processor, monoAndStereoOutputsCarryTheSameSignal)
{
    ProcessorHarness stereo (48000.0, 512, 2);
    ProcessorHarness mono (48000.0, 512, 1);
    const std::vector<std::pair<int, juce::MidiMessage>> notes { { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } };
    const auto a = stereo.render (4096, notes);
    const auto b = mono.render (4096, notes);
    EXPECT_EQ (a, b);
    for (int i = 0; i < stereo.lastBuffer.getNumSamples(); ++i)
        ASSERT_EQ (stereo.lastBuffer.getSample (0, i), stereo.lastBuffer.getSample (1, i));
}

TEST (Processor, gainRampsLinearlyOverTwentyMilliseconds)
{
    // A sustained sine, then the gain moves from 0 dB to -6 dB.
    ProcessorHarness h (48000.0, 960);
    h.set ("voice", 200);
    h.block();
    // Velocity 40 keeps the sine below the soft clip at both gains.
    h.render (4800, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 40) } });
    const auto before = h.block();
    h.set ("gain", -6.0f);
    const auto ramp = h.block();

    // The ramp covers floor(0.02 * 48000) = 960 samples: the block's envelope falls from 1 to 10^(-6/20).
    auto peakOf = [] (const std::vector<float>& x, size_t from, size_t to)
    {
        float p = 0;
        for (size_t i = from; i < to; ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    };
    const float full = peakOf (before, 0, before.size());
    const float target = std::pow (10.0f, -0.3f);
    // Each window spans one period of the sine; the gain falls by about 0.03 across it.
    EXPECT_NEAR (peakOf (ramp, 0, 110) / full, 1.0f, 0.03f);
    EXPECT_NEAR (peakOf (ramp, 430, 540) / full, 0.5f * (1.0f + target), 0.03f);
    const auto after = h.block();
    EXPECT_NEAR (peakOf (after, 0, after.size()) / full, target, 0.01f);
}

TEST (Processor, softClipLeavesUpTo0_7AloneAndApproachesOne)
{
    EXPECT_EQ (PluginProcessor::softClip (0.7f), 0.7f);
    EXPECT_EQ (PluginProcessor::softClip (-0.5f), -0.5f);
    EXPECT_FLOAT_EQ (PluginProcessor::softClip (2.0f), 0.7f + 0.3f * std::tanh (13.0f / 3.0f));
    EXPECT_NEAR (PluginProcessor::softClip (2.0f), 0.99990f, 1e-5f);
    EXPECT_FLOAT_EQ (PluginProcessor::softClip (-2.0f), -PluginProcessor::softClip (2.0f));
}

TEST (Processor, reportsTheEngineLatencyPlusTheFiltersOversampler)
{
    struct Case { double rate; int engineLatency; };
    for (auto c : { Case { 44100.0, 37 }, Case { 48000.0, 40 }, Case { 96000.0, 80 }, Case { 192000.0, 161 } })
    {
        VintageFilter filter;
        filter.prepare (c.rate, 512);
        ProcessorHarness h (c.rate);
        EXPECT_EQ (h.processor.getLatencySamples(), c.engineLatency + filter.latencySamples()) << c.rate;
    }
}

TEST (Processor, eventsBeyondTheBlockAreHandledAfterTheWholeBlock)
{
    ProcessorHarness h (48000.0, 256);
    h.set ("voice", 200);
    h.block();
    const auto first = h.block (midiAt (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 1000));
    for (float x : first)
        ASSERT_EQ (x, 0.0f);
    const auto second = h.block();
    EXPECT_LT (firstNonSilent (second), second.size());
}

// The audio thread never waits for the USER bank: a USER voice whose slot is being changed on
// the message thread at that moment (its lock held) plays from the next block on instead.
TEST (Processor, aUserVoiceWhoseSlotIsBusyLoadsAtTheNextBlock)
{
    ProcessorHarness h;
    auto marked = pss::voice::initVoice();
    marked[24] = 0x5A;
    h.processor.userBank.store (7, "BUSY", marked, 0);
    h.block();
    const auto before = h.processor.editBufferVoice();

    struct Case
    {
        const char* name;
        std::function<void (ProcessorHarness&)> choose;
    };
    const Case cases[] = {
        { "the voice parameter", [] (ProcessorHarness& p) { p.set ("voice", 207.0f); p.block(); } },
        { "a MIDI program change", [] (ProcessorHarness& p)
          { p.set ("voice", 250.0f); p.block(); p.echo(); p.block (midiAt (juce::MidiMessage::programChange (1, 7), 100)); } },
    };
    for (const auto& c : cases)
    {
        h.set ("voice", 0.0f);
        h.block();
        h.echo();
        {
            const juce::SpinLock::ScopedLockType busy (h.processor.userBank.lock);
            c.choose (h);
            EXPECT_NE (h.processor.editBufferVoice(), marked) << c.name;
        }
        h.block();
        EXPECT_EQ (h.processor.editBufferVoice(), marked) << c.name;
    }
    EXPECT_NE (before, marked);
    h.processor.userBank.erase (7); // later tests in this process expect an empty bank
}
