#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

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
