#include "EditorHelpers.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "VoiceChart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread takes the USER bank's lock when it loads a USER voice. Meanwhile the
// message thread saves the bank, renames slots and paints the chart in a loop: all of that
// allocates, formats and writes files, but only on copies, holding the lock just to copy or
// swap slots in memory. The longest time the audio thread waited for the lock stays far
// below a block's duration. (Run on its own: a timing check shares no cores with other tests.)
TEST (LockWait, theAudioThreadNeverWaitsLongForTheUserBank)
{
    // The slots renamed here must not outlive the test: later tests expect an empty bank.
    struct RemoveBankFile { ~RemoveBankFile() { UserBank::file().deleteFile(); } } removeBankFile;

    ProcessorHarness h (48000.0, 64);
    h.set ("voice", 200.0f);
    h.block();
    h.echo();

    editor::Model model { h.processor };
    juce::Component parent;
    parent.setSize (960, 827);
    editor::VoiceChart chart { model };
    parent.addAndMakeVisible (chart);
    chart.setBounds (16, 108, 588, 400);
    model.chartBank = 2;

    auto& bank = h.processor.userBank;
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        for (int i = 0; ! stop.load(); ++i)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::programChange (1, i % 100), 0);
            h.processor.processBlock (buffer, midi);
            ++loads;
        }
    });

    int rounds = 0;
    const auto until = juce::Time::getMillisecondCounter() + 1500;
    while (juce::Time::getMillisecondCounter() < until || loads.load() < 2000)
    {
        bank.save();
        bank.rename (rounds % 100, "SLOT " + juce::String (rounds));
        snapshot (chart);
        h.echo();
        ++rounds;
    }
    stop = true;
    audio.join();

    const double waitedMicroseconds = (double) bank.longestLockWait() / 1000.0;
    std::printf ("longest wait for the USER bank's lock: %.2f us over %d USER voice loads and %d rounds "
                 "of save, rename and paint\n", waitedMicroseconds, loads.load(), rounds);
    EXPECT_GT (rounds, 10);
#if ! CORVANE_SANITIZED
    EXPECT_LT (waitedMicroseconds, 20.0);
#endif
}
