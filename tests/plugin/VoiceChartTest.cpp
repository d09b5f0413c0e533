/*
 * Drives a VoiceChart placed in a parent component over a ProcessorHarness and its editor Model,
 * both by synthetic clicks at the chart's static layout rectangles and by calling its answer
 * handlers directly with a dialog result, a slot and a name. Each test then reads back the
 * processor's voice parameter, its user bank (under the bank's spin lock), its reload and
 * pending-voice flags, and which alert windows were added to the parent. Voice numbers are bank
 * times 100 plus slot, so the user bank, bank 2, holds 200 to 299.
 */
#include "EditorHelpers.h"
#include "FactoryBank.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "VoiceChart.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using editor::VoiceChart;

struct VoiceChartTest : ::testing::Test
{
    VoiceChartTest()
    {
        parent.setSize (960, 827);
        parent.addAndMakeVisible (chart);
        chart.setBounds (16, 108, 588, 400);
    }

    ~VoiceChartTest() override
    {
        // Deletes any alert window a test left among the parent's children, before the chart and
        // parent are destroyed.
        for (auto* w : dialogs())
            delete w;
    }

    void click (juce::Point<float> p)
    {
        chart.mouseDown (mouseEvent (chart, p));
        chart.mouseUp (mouseEvent (chart, p));
    }

    std::vector<juce::AlertWindow*> dialogs()
    {
        std::vector<juce::AlertWindow*> found;
        for (auto* c : parent.getChildren())
            if (auto* w = dynamic_cast<juce::AlertWindow*> (c))
                found.push_back (w);
        return found;
    }

    // Stores a named voice in a USER slot, in memory and in the file.
    void putUser (int slot, const juce::String& name, std::uint8_t marker)
    {
        auto& bank = h.processor.userBank;
        {
            // Names and voices change only under the bank's lock; the save that writes the file
            // runs after the lock is released.
            const juce::SpinLock::ScopedLockType sl (bank.lock);
            bank.names[(size_t) slot] = name;
            bank.voices[(size_t) slot] = pss::voice::initVoice();
            bank.voices[(size_t) slot][24] = marker;
        }
        bank.save();
    }

    void clearUser()
    {
        auto& bank = h.processor.userBank;
        {
            const juce::SpinLock::ScopedLockType sl (bank.lock);
            // Every slot goes back to the init name and voice with no switches, which the save
            // tests treat as free.
            bank.names.fill (UserBank::kInitName);
            bank.voices.fill (pss::voice::initVoice());
            bank.switches.fill (0);
        }
        bank.save();
    }

    void selectVoice (int n)
    {
        h.set ("voice", (float) n);
        h.block();
        h.echo();
    }

    int voice() { return juce::roundToInt (h.get ("voice")); }

    // Declaration order matters: model takes the harness's processor and chart takes model, and
    // members are built in this order.
    ProcessorHarness h;
    editor::Model model { h.processor };
    juce::Component parent;
    VoiceChart chart { model };
};

TEST_F (VoiceChartTest, aCellSelectsItsVoiceInTheShownBank)
{
    struct Case
    {
        int bank, cell, voice;
    };
    // Each case clicks a bank tab, then a cell; the voice is bank times 100 plus cell, so bank 1
    // cell 7 gives 107.
    for (const auto& c : { Case { 1, 7, 107 }, Case { 2, 0, 200 }, Case { 0, 99, 99 }, Case { 0, 20, 20 } })
    {
        click (VoiceChart::bankTabs[(size_t) c.bank].getCentre());
        EXPECT_EQ (model.chartBank, c.bank);
        click (VoiceChart::cell (c.cell).getCentre());
        EXPECT_EQ (voice(), c.voice);
    }
    // Cells run down each column of twenty.
    EXPECT_EQ (VoiceChart::cellAt ({ 10 + 114.4f + 5, 30 + 16.7f * 3 + 2 }), 23);
    EXPECT_EQ (VoiceChart::cellAt ({ 5, 40 }), -1);
}

TEST_F (VoiceChartTest, saveProposesTheNameAndTheFirstEmptySlotAndStoresTheVoiceWithItsSwitches)
{
    clearUser();
    // Slot 0 is taken and every other slot is INIT, so slot 1 is the first free one.
    putUser (0, "TAKEN", 1);
    selectVoice (12);
    h.set ("vibrato", 1.0f);
    h.set ("sustain", 0.0f);
    h.set ("reverb", 1.0f);
    h.set ("portamento", 0.0f);
    h.set ("sub", 2.0f);

    // What the dialog offers. (The dialog itself is a desktop-capable window,
    // which the window-manager-less test display cannot create.)
    EXPECT_EQ (chart.proposedName(), juce::String (pss::rom::kPresetNames[12]).toUpperCase());
    EXPECT_EQ (chart.proposedSlot(), 1);
    const auto items = chart.slotItems();
    ASSERT_EQ (items.size(), 100);
    EXPECT_EQ (items[0], "00  TAKEN");
    EXPECT_EQ (items[1], "01  INIT");

    const auto edited = h.processor.editBufferVoice();
    chart.answerSave (0, 5, "ignored"); // CANCEL
    EXPECT_EQ (voice(), 12);

    chart.answerSave (1, 5, "my voice");
    auto& bank = h.processor.userBank;
    {
        const juce::SpinLock::ScopedLockType sl (bank.lock);
        EXPECT_EQ (bank.names[5], "MY VOICE");
        auto expected = edited;
        // Only byte 23 differs from the edit buffer: its low six bits are kept and its top two
        // bits become 1 and 0.
        expected[23] = (std::uint8_t) ((edited[23] & 0x3F) | 0x80);
        EXPECT_EQ (bank.voices[5], expected);
        // The expected switch word for the settings above is 1 + 4 × 2 = 9.
        EXPECT_EQ (bank.switches[5], 1u + 4u * 2u);
    }
    // The voice follows to user slot 5, the chart shows the user bank, and no reload is asked for.
    EXPECT_EQ (voice(), 205);
    EXPECT_EQ (model.chartBank, 2);
    EXPECT_FALSE (h.processor.reloadRequested.load());

    // It is in the file too.
    UserBank reread;
    reread.reload();
    EXPECT_EQ (reread.names[5], "MY VOICE");
}

TEST_F (VoiceChartTest, savingOverTheCurrentUserSlotKeepsItsNumberAndReloadsIt)
{
    clearUser();
    putUser (7, "OLD", 3);
    selectVoice (207);
    EXPECT_EQ (chart.proposedName(), "OLD");
    EXPECT_EQ (chart.proposedSlot(), 7);
    h.processor.reloadRequested = false;
    // Saving over the slot the current voice came from keeps voice 207 and asks for a reload.
    chart.answerSave (1, 7, "new");
    EXPECT_TRUE (h.processor.reloadRequested.load());
    EXPECT_EQ (voice(), 207);
}

TEST_F (VoiceChartTest, deleteOnAnEmptySlotDoesNothingAndOnANamedOneEmptiesIt)
{
    clearUser();
    putUser (3, "DOOMED", 9);
    model.chartBank = 2;

    selectVoice (204);
    // Voice 204 is user slot 4, which is empty, so DELETE opens no dialog.
    click (VoiceChart::deleteButton.getCentre());
    EXPECT_TRUE (dialogs().empty());

    chart.answerDelete (0, 3); // CANCEL
    EXPECT_EQ (h.processor.userBank.names[3], "DOOMED");

    h.processor.reloadRequested = false;
    // Confirming empties slot 3 back to the init name and voice and asks for a reload.
    chart.answerDelete (1, 3);
    const juce::SpinLock::ScopedLockType sl (h.processor.userBank.lock);
    EXPECT_EQ (h.processor.userBank.names[3], UserBank::kInitName);
    EXPECT_EQ (h.processor.userBank.voices[3], pss::voice::initVoice());
    EXPECT_TRUE (h.processor.reloadRequested.load());
}

TEST_F (VoiceChartTest, renameChangesOnlyTheName)
{
    clearUser();
    putUser (2, "BEFORE", 5);
    selectVoice (202);
    // The new name is trimmed and upper-cased; the marker byte and the selected voice stay as they
    // were.
    chart.answerRename (1, 2, " after ");
    const juce::SpinLock::ScopedLockType sl (h.processor.userBank.lock);
    EXPECT_EQ (h.processor.userBank.names[2], "AFTER");
    EXPECT_EQ (h.processor.userBank.voices[2][24], 5);
    EXPECT_EQ (voice(), 202);
}

// Records the processor's pendingVoice at the moment the voice parameter changes.
struct PendingAtChange : juce::AudioProcessorParameter::Listener
{
    explicit PendingAtChange (PluginProcessor& p) : processor (p) {}
    // Reading pendingVoice inside the callback shows what it held when the voice parameter
    // changed, so a value of 204 means it was set before the parameter moved.
    void parameterValueChanged (int, float) override { seen.push_back (processor.pendingVoice.load()); }
    void parameterGestureChanged (int, bool) override {}
    PluginProcessor& processor;
    std::vector<int> seen;
};

TEST_F (VoiceChartTest, moveFollowsTheVoiceWithoutReloadingIt)
{
    clearUser();
    putUser (3, "MOVER", 42);
    putUser (4, "NEIGHBOUR", 43);
    selectVoice (203);
    model.chartBank = 2;
    h.processor.pendingVoice = -1;
    h.processor.reloadRequested = false;

    PendingAtChange listener (h.processor);
    h.param ("voice").addListener (&listener);
    click (VoiceChart::moveDownButton.getCentre());
    h.param ("voice").removeListener (&listener);

    EXPECT_EQ (voice(), 204);
    // Exactly one parameter change, and pendingVoice already named the new slot at that moment.
    EXPECT_EQ (listener.seen, (std::vector<int> { 204 }));
    EXPECT_FALSE (h.processor.reloadRequested.load());
    {
        const juce::SpinLock::ScopedLockType sl (h.processor.userBank.lock);
        EXPECT_EQ (h.processor.userBank.names[4], "MOVER");
        EXPECT_EQ (h.processor.userBank.names[3], "NEIGHBOUR");
    }

    // MOVE UP from slot 0 goes nowhere.
    selectVoice (200);
    h.processor.pendingVoice = -1;
    click (VoiceChart::moveUpButton.getCentre());
    EXPECT_EQ (voice(), 200);
    EXPECT_EQ (h.processor.pendingVoice.load(), -1);
}

TEST_F (VoiceChartTest, userButtonsActOnlyOnTheUserBankWithAUserVoice)
{
    clearUser();
    putUser (1, "NAMED", 1);
    selectVoice (5);
    model.chartBank = 2;
    // Voice 5 is a factory voice, so RENAME on the user tab opens no dialog.
    click (VoiceChart::renameButton.getCentre());
    EXPECT_TRUE (dialogs().empty());

    selectVoice (201);
    model.chartBank = 0;
    click (VoiceChart::renameButton.getCentre());
    EXPECT_TRUE (dialogs().empty());
}

TEST_F (VoiceChartTest, namesLoseTheirBankAndNumber)
{
    clearUser();
    putUser (9, "LEAD", 0);
    EXPECT_EQ (chart.cellName (209), "LEAD");
    EXPECT_EQ (chart.cellName (12), juce::String (pss::rom::kPresetNames[12]).toUpperCase());
    EXPECT_EQ (chart.cellName (300), "-");
}

TEST (VoiceChartAlone, aChartWithoutAParentOpensNoDialog)
{
    ProcessorHarness h;
    editor::Model model { h.processor };
    VoiceChart chart { model };
    EXPECT_EQ (chart.openSaveDialog(), nullptr);
}

} // namespace
