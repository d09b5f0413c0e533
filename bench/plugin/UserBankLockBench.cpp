// How long the audio thread waits for the USER bank's lock when it loads a USER voice in every
// 64-sample block while the message thread saves the bank and renames slots in a loop, and how
// often it gives up and puts the load off to the next block. Counters: the longest wait seen
// in the run (microseconds) and the loads put off per thousand. The audio thread runs at
// real-time priority where the system allows it, as hosts run theirs.

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{
    void userBankLockWait (benchmark::State& state)
    {
        PluginProcessor p;
        p.prepareToPlay (48000.0, 64);
        auto& bank = p.userBank;
        for (int slot = 0; slot < UserBank::kSlots; ++slot)
            bank.store (slot, "SLOT " + juce::String (slot), pss::voice::initVoice(), 0);

        std::atomic<bool> stop { false };
        std::thread messageThread ([&]
        {
            for (int round = 0; ! stop.load(); ++round)
            {
                bank.save();
                bank.rename (round % 100, "SLOT " + juce::String (round % 100));
            }
        });

        sched_param priority {};
        priority.sched_priority = sched_get_priority_min (SCHED_FIFO) + 10;
        sched_param previous {};
        int previousPolicy = 0;
        pthread_getschedparam (pthread_self(), &previousPolicy, &previous);
        const bool realtime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        int loads = 0;
        for (auto _ : state)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::programChange (1, loads % 100), 0);
            p.processBlock (buffer, midi);
            ++loads;
        }

        if (realtime)
            pthread_setschedparam (pthread_self(), previousPolicy, &previous);
        stop = true;
        messageThread.join();
        state.counters["longest_wait_us"] = (double) bank.longestLockWait() / 1000.0;
        state.counters["put_off_per_1000"] = 1000.0 * bank.lockRefusals() / loads;
        state.counters["realtime"] = realtime ? 1.0 : 0.0;
        bank.file().deleteFile();
    }
} // namespace

BENCHMARK (userBankLockWait)->Iterations (20000)->Unit (benchmark::kMicrosecond);
