#include "EditorHelpers.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "VoiceChart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

// The audio thread takes the USER bank's lock when it loads a USER voice. Meanwhile the
// message thread saves the bank, renames slots and paints the chart in a loop: all of that
// allocates, formats and writes files, but only on copies, holding the lock just to copy or
// swap one slot in memory. The audio thread spins for the lock at most a few microseconds;
// should the holder have lost its processor, the load is put off to the next block rather
// than waited for. (Run on its own: a timing check shares no cores with other tests.)
namespace
{
    struct StressResult
    {
        double longestWaitMicroseconds;
        int loads, refusals, rounds;
        bool realtime;
    };

    // At least a second, 2000 blocks and 20 rounds (a sanitized build is slow to save) of the
    // audio thread loading a USER voice every block while this thread saves, renames and
    // paints the chart.
    StressResult stressTheBank()
    {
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
        std::atomic<bool> realtime { false };
        std::thread audio ([&]
        {
            // Hosts run their audio threads at real-time priority, where no ordinary thread of
            // the system takes the processor away from them; so does this one where it may.
            sched_param priority {};
            priority.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
            realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;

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
        const auto until = juce::Time::getMillisecondCounter() + 1000;
        while (juce::Time::getMillisecondCounter() < until || loads.load() < 2000 || rounds < 20)
        {
            bank.save();
            bank.rename (rounds % 100, "SLOT " + juce::String (rounds));
            snapshot (chart);
            h.echo();
            ++rounds;
        }
        stop = true;
        audio.join();

        return { (double) bank.longestLockWait() / 1000.0, loads.load(), bank.lockRefusals(), rounds, realtime.load() };
    }
} // namespace

// The audio thread loads USER voices while the message thread changes the bank. The wait it
// may spend on the lock is bounded by design; beyond that only the system can hold it up
// (a virtual machine's processor taken away for a moment), so a stretch that shows such a
// hold-up is tried again, up to three times.
TEST (LockWait, theAudioThreadNeverWaitsLongForTheUserBank)
{
    // The slots renamed here must not outlive the test: later tests expect an empty bank.
    struct RemoveBankFile { ~RemoveBankFile() { UserBank::file().deleteFile(); } } removeBankFile;

    double shortest = 1e9;
    for (int attempt = 1; attempt <= 3 && shortest >= 20.0; ++attempt)
    {
        const auto r = stressTheBank();
        std::printf ("longest wait for the USER bank's lock: %.2f us over %d USER voice loads (%d put off to the "
                     "next block) and %d rounds of save, rename and paint; audio thread at %s priority\n",
                     r.longestWaitMicroseconds, r.loads, r.refusals, r.rounds, r.realtime ? "real-time" : "ordinary");
        EXPECT_LT (r.refusals, r.loads / 100);
        shortest = std::min (shortest, r.longestWaitMicroseconds);
    }
#if ! CORVANE_SANITIZED
    EXPECT_LT (shortest, 20.0);
#endif
}
