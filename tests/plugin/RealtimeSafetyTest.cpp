/*
 * Checks that the audio thread performs no heap allocations. Every test counts allocations with
 * allocationCounter::ScopedCount around processBlock alone, so buffers, states, tunings and
 * parameter changes are prepared outside the count and only the block's own work is measured. The
 * one exception is the automation callback in the last test, which runs inside the count. A
 * warm-up block is left uncounted because the first block after construction or a prepare loads
 * the voice. The first test shows that the counter does see allocations, so the zero counts in the
 * other tests mean something.
 */
#include "../engine/TuningFixtures.h"
#include "AllocationCounter.h"
#include "FactoryBank.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    // Renders one block with allocation counting on; MIDI buffers are pre-sized as hosts do.
    std::size_t allocationsIn (ProcessorHarness& h, const std::vector<juce::MidiMessage>& messages = {})
    {
        juce::AudioBuffer<float> buffer (2, h.blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (8192);
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position += 7);

        // The MIDI buffer and the audio buffer are built before this point, so their allocations
        // fall outside the count.
        allocationCounter::ScopedCount count;
        h.processor.processBlock (buffer, midi);
        return count.count();
    }
} // namespace

TEST (RealtimeSafety, counterSeesAnAllocation)
{
    if (! allocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";
    std::size_t seen = 0;
    {
        allocationCounter::ScopedCount count;
        std::vector<int> grown;
        grown.resize (100);
        juce::String text ("a string long enough to need the heap");
        text << " and longer";
        seen = count.count();
    }
    // A vector of 100 ints plus a string that then grows should give at least two allocations; if
    // the counter reported fewer here, the zero results below would prove nothing.
    EXPECT_GE (seen, 2u);
}

TEST (RealtimeSafety, processBlockAllocatesNothingOnAnyPath)
{
    if (! allocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    ProcessorHarness h (44100.0, 256);
    // This fills USER slot 3 so that the "USER voice load" step (voice 203) loads a real voice
    // rather than an empty slot.
    h.processor.userBank.voices[3] = pss::rom::kPresets[30];

    // Warm up: the first block loads the voice.
    allocationsIn (h);
    h.echo();

    struct Step
    {
        const char* what;
        std::function<void()> before;
        std::vector<juce::MidiMessage> midi;
    };

    juce::MemoryBlock state;
    // The state is taken here, outside any count, so the "restored state" step measures only the
    // restore and the blocks after it.
    h.processor.getStateInformation (state);

    // A tuning whose notes lie between the ROM's steps, and a state that restores it.
    juce::String problem;
    const auto nineteen = Tuning().withScale ({ "19-edo.scl", tuningfixtures::kNineteenEdoScl }, problem);
    ASSERT_TRUE (nineteen.has_value()) << problem;
    // The tuned state comes from a separate harness, so restoring it changes the tuning of h from
    // whatever the step before left.
    ProcessorHarness tuned;
    tuned.processor.setTuning (*nineteen);
    const auto tunedState = tuned.state();

    const std::vector<Step> steps {
        { "notes", {}, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn (2, 64, (juce::uint8) 90),
                         juce::MidiMessage::noteOn (3, 67, (juce::uint8) 80) } },
        { "controllers and bend", {}, { juce::MidiMessage::controllerEvent (1, 1, 127), juce::MidiMessage::controllerEvent (1, 64, 127),
                                        juce::MidiMessage::pitchWheel (1, 12000), juce::MidiMessage::allNotesOff (1) } },
        { "program change", {}, { juce::MidiMessage::programChange (1, 12) } },
        { "panel edit", [&] { h.set ("attack1", 3); h.set ("feedback", 2); }, {} },
        { "byte edits", [&] { for (int i = 0; i < 40; ++i) h.processor.pushVoiceEdit (i % 32, (std::uint8_t) i); }, {} },
        { "switches", [&] { h.set ("reverb", 1); h.set ("portamento", 1); h.set ("sub", 2); h.set ("tuning", 3);
                            h.set ("bendRange", 2); h.set ("analog", 0); h.set ("gain", -6); h.set ("subLevel", 0); }, {} },
        { "USER voice load", [&] { h.set ("voice", 203); }, { juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127) } },
        { "restored state", [&] { h.processor.setStateInformation (state.getData(), (int) state.getSize()); }, {} },
        { "tuning", [&] { h.processor.setTuning (*nineteen); }, { juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100) } },
        { "12-tone equal", [&] { h.processor.setTuning (Tuning()); }, { juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100) } },
        { "restored tuned state", [&] { h.processor.setStateInformation (tunedState.getData(), (int) tunedState.getSize()); },
          { juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100) } },
        { "on-screen keyboard", [&] { h.processor.keyboardState.noteOn (1, 50, 0.8f); }, {} },
        { "reload of the current voice", [&] { h.processor.reloadRequested = true; }, {} },
    };

    for (const auto& step : steps)
    {
        // The setup runs outside the count. A second block is also checked because some changes,
        // such as a load that waits for an echo, only take effect one block later.
        if (step.before)
            step.before();
        EXPECT_EQ (allocationsIn (h, step.midi), 0u) << step.what;
        EXPECT_EQ (allocationsIn (h), 0u) << step.what << " (following block)";
        // The echo runs between steps, so each step starts with host parameters that follow the
        // voice.
        h.echo();
    }
}

TEST (RealtimeSafety, everyFilterTypeAndModeAndTheirSwitchesAllocateNothing)
{
    if (! allocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    ProcessorHarness h (44100.0, 256);
    allocationsIn (h);
    h.echo();
    std::vector<juce::MidiMessage> chord;
    for (int k = 0; k < 12; ++k)
        chord.push_back (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 110));
    h.set ("sub", 1);
    h.set ("filterResonance", 1.0f);
    EXPECT_EQ (allocationsIn (h, chord), 0u);

    // Every type in both modes, reached by a type change, then a mode change
    // alone, with the cutoff moving; and back through Off.
    for (int type : { 1, 2, 3, 4, 5, 0, 3, 1, 5, 2, 4 })
    {
        for (int mode : { 0, 1 })
        {
            h.set ("filterType", (float) type);
            h.set ("filterMode", (float) mode);
            // The cutoff jumps between 150 and 12000 with each mode change, so it moves on every
            // step.
            h.set ("filterCutoff", mode == 0 ? 150.0f : 12000.0f);
            EXPECT_EQ (allocationsIn (h), 0u) << "type " << type << " mode " << mode;
            EXPECT_EQ (allocationsIn (h), 0u) << "type " << type << " mode " << mode << " (following block)";
        }
    }
}

// What hosts do to the audio thread besides playing: blocks of every size (larger than announced
// too), every sample rate, a block before the first prepare, automation of every parameter in
// every block the way plug-in wrappers deliver it (a value set, then the listeners told, on the
// audio thread), with the editor open and listening.
TEST (RealtimeSafety, hostPathsAllocateNothingWithTheEditorOpen)
{
    if (! allocationCounter::available())
        GTEST_SKIP() << "allocation counting is off under sanitizers";

    constexpr int kLargest = 4096;
    juce::AudioBuffer<float> buffer (2, kLargest);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);

    auto countBlock = [&] (PluginProcessor& processor, int n, const std::function<void()>& alsoOnTheAudioThread = {})
    {
        // setSize with avoidReallocating keeps the 4096-sample storage for any n up to kLargest.
        buffer.setSize (2, n, false, false, true);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + n % 24, (juce::uint8) 100), 0);
        allocationCounter::ScopedCount count;
        // This runs inside the count, so the allocations counted include those caused by setValue
        // and by the editor's listener callbacks.
        if (alsoOnTheAudioThread)
            alsoOnTheAudioThread();
        processor.processBlock (buffer, midi);
        return count.count();
    };

    {
        PluginProcessor unprepared;
        // This checks that a processBlock call that arrives before any prepareToPlay also
        // allocates nothing.
        EXPECT_EQ (countBlock (unprepared, 256), 0u) << "before the first prepare";
    }

    ProcessorHarness h (48000.0, 512);
    // The editor stays open for the rest of the test, so its listeners receive every automation
    // change.
    std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    h.set ("filterType", 2);
    countBlock (h.processor, 512);
    h.echo();

    for (int n : { 1, 7, 64, 512, kLargest, 3, 1000, 17, 2048 })
        EXPECT_EQ (countBlock (h.processor, n), 0u) << "block of " << n << " announced 512";

    for (double rate : { 22050.0, 44100.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        h.processor.prepareToPlay (rate, 512);
        countBlock (h.processor, 512); // first block after a prepare loads the voice again
        EXPECT_EQ (countBlock (h.processor, 512), 0u) << rate << " Hz";
    }

    auto& parameters = h.processor.getParameters();
    for (int block = 0; block < 40; ++block)
    {
        const auto automate = [&]
        {
            for (int i = 0; i < parameters.size(); ++i)
            {
                // Every parameter but the voice number, which a load would follow with the bank echo.
                if (i == 0)
                    continue;
                // Values step through hundredths from 0 to 1; for example, block 0 and parameter 1
                // give 13 % 101 = 13, so the value is 0.13.
                const float value = (float) ((block * 7 + i * 13) % 101) / 100.0f;
                parameters[i]->setValue (value);
                parameters[i]->sendValueChangedMessageToListeners (value);
            }
        };
        EXPECT_EQ (countBlock (h.processor, 64 + block, automate), 0u) << "automation, block " << block;
    }
}
