#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// An audio thread renders blocks with notes while this thread does everything the
// message thread and a host's other threads do at the same time. Run under
// ThreadSanitizer, any unsynchronised access between them is reported.
TEST (Threads, messageThreadWorkWhileTheAudioThreadPlays)
{
    ProcessorHarness h (48000.0, 128);
    juce::MemoryBlock savedState;
    h.processor.getStateInformation (savedState);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        for (int i = 0; ! stop.load(); ++i)
        {
            midi.clear();
            if (i % 7 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (i % 24), (juce::uint8) 100), i % 128);
            if (i % 7 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + ((i - 3) % 24)), 5);
            if (i % 50 == 0)
                midi.addEvent (juce::MidiMessage::programChange (1, i % 100), 64);
            h.processor.processBlock (buffer, midi);
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                if (! std::isfinite (buffer.getSample (0, s)))
                    finite = false;
            ++blocks;
        }
    });

    const auto until = juce::Time::getMillisecondCounter() + 1500;
    for (int i = 0; juce::Time::getMillisecondCounter() < until || blocks.load() < 200; ++i)
    {
        h.processor.pushVoiceEdit (i % 32, (std::uint8_t) (i * 13));
        h.set ("attack2", (float) (i % 64));
        h.set ("filterType", (float) (i % 6));
        h.set ("filterCutoff", 200.0f + (float) (i % 50) * 300.0f);
        h.set ("reverb", (float) (i % 2));
        if (i % 5 == 0)
            h.processor.setCurrentProgram ((i * 37) % 300);
        if (i % 9 == 0)
        {
            juce::MemoryBlock state;
            h.processor.getStateInformation (state);
            h.processor.setStateInformation (savedState.getData(), (int) savedState.getSize());
        }
        if (i % 11 == 0)
        {
            const juce::SpinLock::ScopedLockType sl (h.processor.userBank.lock);
            h.processor.userBank.voices[(size_t) (i % 100)][5] = (std::uint8_t) i;
        }
        if (i % 13 == 0)
            h.processor.reloadRequested = true;
        if (i % 17 == 0)
            h.processor.keyboardState.noteOn (1, 60, 0.8f);
        if (i % 17 == 8)
            h.processor.keyboardState.noteOff (1, 60, 0.0f);
        h.processor.editBufferVoice();
        h.processor.programName (200 + i % 100);
        h.echo();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GE (blocks.load(), 200);
}

namespace
{
    // What the message loop would do for the editor between frames: every timer in its
    // component tree fires once.
    void fireTimers (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component))
            timer->timerCallback();
        for (auto* child : component.getChildren())
            fireTimers (*child);
    }
} // namespace

// The editor opened and closed again and again while the audio thread plays and automates
// parameters in every block, as a wrapper delivers a host's automation (value set, listeners
// told, on the audio thread). The editor lives on this thread: it polls, paints and goes.
TEST (Threads, editorComesAndGoesWhileTheAudioThreadPlays)
{
    ProcessorHarness h (48000.0, 128);
    h.set ("filterType", 3);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sane { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        auto& parameters = h.processor.getParameters();
        for (int i = 0; ! stop.load(); ++i)
        {
            midi.clear();
            if (i % 5 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (i % 24), (juce::uint8) 100), i % 128);
            for (int p = 1; p < parameters.size(); p += 3)
            {
                const float value = (float) ((i * 11 + p * 7) % 100) / 100.0f;
                parameters[p]->setValue (value);
                parameters[p]->sendValueChangedMessageToListeners (value);
            }
            h.processor.processBlock (buffer, midi);
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                if (const float x = buffer.getSample (0, s); ! std::isfinite (x) || std::abs (x) > 1.0f)
                    sane = false;
            ++blocks;
        }
    });

    for (int round = 0; round < 12 || blocks.load() < 200; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (h.processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        for (int frame = 0; frame < 5; ++frame)
        {
            fireTimers (*editor);
            h.echo();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_TRUE (image.isValid());
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    stop = true;
    audio.join();
    EXPECT_TRUE (sane.load());
    EXPECT_GE (blocks.load(), 200);
}

// Restores arrive on the message thread while the audio thread plays notes block after block,
// as when a host reopens or switches sessions during playback. Each state holds another voice
// with edited panel values; after each one the instance saves exactly the block it was given.
TEST (Threads, restoresDuringPlaybackSaveExactlyWhatTheyRestored)
{
    ProcessorHarness source;
    std::vector<juce::MemoryBlock> states;
    for (int v = 0; v < 200; ++v)
        states.push_back (editedVoiceState (source, v, v * 7));

    ProcessorHarness h (48000.0, 64);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (256);
        for (int i = 0; ! stop.load(); ++i)
        {
            midi.clear();
            if (i % 5 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (i % 24), (juce::uint8) 100), i % 64);
            if (i % 5 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + ((i - 3) % 24)), 3);
            h.processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    auto waitForBlocks = [&] (int count)
    {
        const int until = blocks.load() + count;
        while (blocks.load() < until)
        {
            h.echo(); // the message thread's timer keeps collecting meanwhile
            std::this_thread::yield();
        }
    };

    int mismatches = 0;
    for (size_t k = 0; k < states.size(); ++k)
    {
        h.restore (states[k]);
        h.echo();
        waitForBlocks (3);
        h.echo();
        if (h.state() != states[k] && ++mismatches <= 3)
            ADD_FAILURE() << "state " << k << " (voice " << k << ") saved differently from how it was restored";
    }

    stop = true;
    audio.join();
    EXPECT_EQ (mismatches, 0);
}

// A host that chooses a program just after making the instance, while its audio thread
// starts and the message thread's timer collects what the first blocks loaded. Whatever order
// the first blocks, the choice and that collection meet in, the program chosen is the one
// that plays, shows on every parameter and is saved, and nothing reports a later change of a
// parameter away from the program's own value (a host would mark its preset as modified).
TEST (Threads, aProgramChosenAsTheAudioThreadStartsIsTheOneThatStays)
{
    constexpr int kProgram = 99;
    constexpr int kRounds = 200;

    // The program chosen on a quiet instance: every parameter's value and the saved state.
    ProcessorHarness quiet (48000.0, 64);
    quiet.block();
    quiet.processor.setCurrentProgram (kProgram);
    quiet.block();
    quiet.echo();
    quiet.block();
    const auto expectedState = quiet.state();
    std::vector<float> expected;
    for (auto* p : quiet.processor.getParameters())
        expected.push_back (p->getValue());

    // Changes a host would hear of after its choice, to values other than the program's own.
    struct Witness : juce::AudioProcessorListener
    {
        explicit Witness (const std::vector<float>& programValues) : values (programValues) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (armed.load() && index < (int) values.size() && value != values[(size_t) index])
                ++strayChanges;
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        const std::vector<float>& values;
        std::atomic<bool> armed { false };
        std::atomic<int> strayChanges { 0 };
    };

    int wrongRounds = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        ProcessorHarness h (48000.0, 64);
        Witness witness (expected);
        h.processor.addListener (&witness);

        std::atomic<bool> stop { false };
        std::thread audio ([&]
        {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            while (! stop.load())
                h.processor.processBlock (buffer, midi);
        });

        // The choice lands anywhere from before the first block to a few blocks in.
        std::this_thread::sleep_for (std::chrono::microseconds ((round % 20) * 40));
        h.processor.setCurrentProgram (kProgram);
        witness.armed = true;
        for (int i = 0; i < 10; ++i)
        {
            h.echo();
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
        stop = true;
        audio.join();
        h.block();
        h.echo();
        h.processor.removeListener (&witness);

        std::vector<float> values;
        for (auto* p : h.processor.getParameters())
            values.push_back (p->getValue());
        const bool right = h.processor.getCurrentProgram() == kProgram && values == expected
                           && h.state() == expectedState && witness.strayChanges.load() == 0;
        if (! right && ++wrongRounds <= 3)
            ADD_FAILURE() << "round " << round << ": program " << h.processor.getCurrentProgram()
                          << ", stray changes " << witness.strayChanges.load()
                          << (values == expected ? "" : ", parameters differ")
                          << (h.state() == expectedState ? "" : ", state differs");
    }
    EXPECT_EQ (wrongRounds, 0) << "of " << kRounds << " rounds";
}
