#include "EditorHelpers.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "VoiceChart.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread takes the USER bank's lock when it loads a USER voice. The message thread
// holds the lock only to copy or swap one slot in memory; should it lose its processor while
// it does, the audio thread spins for a few microseconds at most and then puts the load off
// to the next block rather than wait. (How long the waits are under load is measured by the
// plug-in bench's userBankLockWait.)
namespace
{
    pss::VoiceRecord slotVoice (int slot)
    {
        auto voice = pss::voice::initVoice();
        voice[0] = (std::uint8_t) (0x20 + slot % 16);
        voice[3] = (std::uint8_t) slot;
        return voice;
    }

    void fillBank (UserBank& bank)
    {
        for (int slot = 0; slot < UserBank::kSlots; ++slot)
            bank.store (slot, "SLOT " + juce::String (slot), slotVoice (slot), 0);
    }
} // namespace

TEST (LockWait, aUserVoiceWhoseSlotIsLockedIsPutOffToTheNextBlockNotWaitedFor)
{
    struct RemoveBankFile { ~RemoveBankFile() { UserBank::file().deleteFile(); } } removeBankFile;
    ProcessorHarness h (48000.0, 64);
    fillBank (h.processor.userBank);
    h.block();

    const int refusalsBefore = h.processor.userBank.lockRefusals();
    {
        // As a message thread that lost its processor while it held the lock.
        const juce::SpinLock::ScopedLockType held (h.processor.userBank.lock);
        h.set ("voice", 205.0f);
        h.block(); // returns: the lock is not waited for
        EXPECT_NE (ProcessorProbe::playedVoice (h.processor), slotVoice (5));
    }
    EXPECT_EQ (h.processor.userBank.lockRefusals(), refusalsBefore + 1);
    h.block();
    EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), slotVoice (5));
}

// The audio thread loads a USER voice every block while this thread saves the bank, renames
// slots and paints the chart (all of which allocate, format and write files, on copies): every
// load that was put off is made at a later block, so when the message thread stops, the voice
// of the last program change plays.
TEST (LockWait, userVoicesLoadWhileTheMessageThreadSavesRenamesAndPaints)
{
    struct RemoveBankFile { ~RemoveBankFile() { UserBank::file().deleteFile(); } } removeBankFile;
    ProcessorHarness h (48000.0, 64);
    fillBank (h.processor.userBank);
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
    std::atomic<int> lastProgram { 0 };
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
            lastProgram = i % 100;
            ++loads;
        }
    });

    for (int round = 0; round < 40 || loads.load() < 2000; ++round)
    {
        bank.save();
        bank.rename (round % 100, "SLOT " + juce::String (round % 100)); // the same name again
        snapshot (chart);
        h.echo();
    }
    stop = true;
    audio.join();

    h.block();
    EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), slotVoice (lastProgram.load()));
    std::printf ("%d USER voice loads, %d put off to the next block\n", loads.load(), bank.lockRefusals());
}
