/*
 * Drives the synth panel the way a user would, with synthetic mouse-downs, drags and mouse-ups in
 * the panel's own coordinates, and then checks the edit-buffer voice bytes and the processor's
 * parameters that result. The fixture builds a processor harness, a model over its processor and a
 * panel over that model. Most tests reach the deep page through the tab before using deep rows,
 * waveform buttons or the random button. The row table is checked both directly, through each
 * row's get and set on a voice record, and through dragging, where each row has its own distance
 * per step.
 */
#include "EditorHelpers.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "SynthPanel.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using editor::SynthPanel;

// Members are built in declaration order, so h must come before model and model before panel,
// because each one is built from the one before it.
struct SynthPanelTest : ::testing::Test
{
    // The panel gets a fixed size because the panelRow, deepRow and button rectangles the tests
    // click are fixed positions inside it.
    SynthPanelTest() { panel.setBounds (620, 108, 324, 400); }

    void click (juce::Point<float> p)
    {
        panel.mouseDown (mouseEvent (panel, p));
        panel.mouseUp (mouseEvent (panel, p));
    }

    // Sends one drag event straight to the final point and releases there, so the result depends
    // only on the total offset from the start, not on the path taken.
    void drag (juce::Point<float> start, juce::Point<float> offset)
    {
        panel.mouseDown (mouseEvent (panel, start));
        panel.mouseDrag (mouseEvent (panel, start + offset, start, true));
        panel.mouseUp (mouseEvent (panel, start + offset, start, true));
    }

    // Finds a row by label and operator, with -1 meaning a row that belongs to no operator. If
    // nothing matches, the test is marked failed and row 0 is returned so the test can carry on
    // without indexing out of range.
    int rowIndex (const char* label, int op)
    {
        for (size_t i = 0; i < panel.rows.size(); ++i)
            if (panel.rows[i].label == label && panel.rows[i].op == op)
                return (int) i;
        ADD_FAILURE() << label;
        return 0;
    }

    // Switches the panel to its deep page; deep rows, waveform buttons and the random button
    // respond only after this.
    void deep() { click (SynthPanel::deepTab.getCentre()); }

    pss::VoiceRecord voice() { return h.processor.editBufferVoice(); }

    ProcessorHarness h;
    editor::Model model { h.processor };
    SynthPanel panel { model };
};

// Four units per step: 40 units up gives 10 steps, so 20 becomes 30. 400 units would be 100 steps
// but stops at 63, the top of the 6-bit field. 9 units down is 2.25 steps, rounded to 2, so 63
// becomes 61.
TEST_F (SynthPanelTest, aPanelRowMovesOneStepPerFourUnitsUpAndStopsAtItsBound)
{
    h.set ("attack2", 20.0f);
    const auto row = SynthPanel::panelRow (1).getCentre();
    drag (row, { 0, -40 });
    EXPECT_EQ (h.get ("attack2"), 30.0f);
    EXPECT_EQ (model.focusRow, 1);
    drag (row, { 0, -400 });
    EXPECT_EQ (h.get ("attack2"), 63.0f);
    drag (row, { 0, 9 }); // two steps down, rounded
    EXPECT_EQ (h.get ("attack2"), 61.0f);
}

TEST_F (SynthPanelTest, focusingARowRepaintsEveryPanelAndTheGapsHitNothing)
{
    int changes = 0;
    model.onChange = [&] { ++changes; };
    click (SynthPanel::panelRow (6).getCentre());
    EXPECT_EQ (model.focusRow, 6);
    EXPECT_GE (changes, 1);

    // This point lies in the gap between the rectangles of rows 0 and 1, so the focus has to stay
    // on row 6.
    click ({ 100, 61 }); // between rows 0 and 1
    EXPECT_EQ (model.focusRow, 6);
}

TEST_F (SynthPanelTest, theTableHasItsThirtyRowsInOrder)
{
    ASSERT_EQ (panel.rows.size(), 30u);
    EXPECT_EQ (panel.rows[0].label, "Frequency");
    // Frequency appears twice, once for each operator. Row 13 links to panel parameter 5, the
    // operator 1 frequency, while operator 0's row links to 4.
    EXPECT_EQ (panel.rows[13].label, "Frequency");
    EXPECT_EQ (panel.rows[13].link, 5);
    EXPECT_EQ (panel.rows[19].label, "Decay 2");
    EXPECT_EQ (panel.rows[19].link, 3);
    EXPECT_EQ (panel.rows[26].label, "Feedback");
    EXPECT_EQ (panel.rows[29].label, "Vib delay");
    // Both deep rows sit in one column at x 166, and rows 14 and 29 are 288 units apart, which
    // gives a pitch of 19.2 per row for rows 19 units tall.
    EXPECT_EQ (SynthPanel::deepRow (29), juce::Rectangle<float> (166, 357, 148, 19));
    EXPECT_EQ (SynthPanel::deepRow (14), juce::Rectangle<float> (166, 69, 148, 19));
}

TEST_F (SynthPanelTest, everyFieldRowEditsExactlyItsBitsAndLinksItsPanelParameter)
{
    // Each field's byte, shift and width within the voice record, and the panel parameter it links
    // to, with -1 meaning no link. For example, Frequency for operator 1 is byte 1, bits 0 to 3,
    // linked to 5. Fine detune is not listed because its value is signed; it has its own test.
    struct Layout { const char* label; int op; int byte; int shift; int width; int link; };
    std::vector<Layout> layouts;
    for (int op = 0; op < 2; ++op)
    {
        const Layout operatorRows[] = {
            { "Frequency", op, 0 + op, 0, 4, 4 + op },
            { "Coarse +600c", op, 8 + op, 6, 1, -1 },
            { "Attack", op, 6 + op, 0, 6, 0 + op },
            { "Decay 1", op, 8 + op, 0, 6, -1 },
            { "Sustain level", op, 12 + op, 4, 4, -1 },
            { "Decay 2", op, 10 + op, 0, 6, 2 + op },
            { "Release", op, 12 + op, 0, 4, -1 },
            { "Sustain rel.", op, 19 + op, 0, 4, -1 },
            { "Rate scaling", op, 6 + op, 6, 2, -1 },
            { "Level scale lo", op, 4 + op, 0, 4, -1 },
            { "Level scale hi", op, 4 + op, 4, 4, -1 },
            { "AM enable", op, 8 + op, 7, 1, -1 },
        };
        layouts.insert (layouts.end(), std::begin (operatorRows), std::end (operatorRows));
    }
    layouts.push_back ({ "Feedback", -1, 14, 3, 3, 6 });
    layouts.push_back ({ "PM sens", -1, 15, 4, 3, -1 });
    layouts.push_back ({ "AM sens", -1, 15, 0, 2, -1 });
    layouts.push_back ({ "Vib delay", -1, 21, 0, 7, -1 });

    // Each byte is filled with a value derived from its index, so a set that touches the wrong
    // byte or the wrong bits shows up as a difference from the expected record.
    pss::VoiceRecord background;
    for (size_t i = 0; i < pss::VoiceRecord::kSize; ++i)
        background[i] = (std::uint8_t) (53 * i + 7);

    for (const auto& l : layouts)
    {
        SCOPED_TRACE (juce::String (l.label) + " op " + juce::String (l.op));
        const auto& row = panel.rows[(size_t) rowIndex (l.label, l.op)];
        const int mask = ((1 << l.width) - 1) << l.shift;
        EXPECT_EQ (row.min, 0);
        EXPECT_EQ (row.max, (1 << l.width) - 1);
        EXPECT_EQ (row.link, l.link);
        EXPECT_EQ (row.get (background), (background[(size_t) l.byte] & mask) >> l.shift);
        // Every value in the row's range is set, and the result must equal the background with
        // only the field's masked bits replaced.
        for (int value = row.min; value <= row.max; ++value)
        {
            auto v = background;
            row.set (v, value);
            auto expected = background;
            expected[(size_t) l.byte] = (std::uint8_t) ((background[(size_t) l.byte] & ~mask) | (value << l.shift));
            ASSERT_EQ (v, expected) << value;
            ASSERT_EQ (row.get (v), value);
        }
    }
}

TEST_F (SynthPanelTest, vibDelayMovesOneStepPerTwoUnitsAndAmEnableOnePerForty)
{
    deep();
    const int vib = rowIndex ("Vib delay", -1);
    h.processor.pushVoiceEdit (21, 10);
    // Two units per step: 80 units right is 40 steps, so 10 becomes 50.
    drag (SynthPanel::deepRow (vib).getCentre(), { 80, 0 });
    EXPECT_EQ (voice()[21] & 0x7F, 50);
    EXPECT_EQ (panel.deepValue (vib), 50);

    const int am = rowIndex ("AM enable", 1);
    // Clears bit 7 of byte 9, operator 1's AM enable, so that a 40-unit drag, one step, turns it
    // on.
    h.processor.pushVoiceEdit (9, (std::uint8_t) (voice()[9] & 0x7F));
    drag (SynthPanel::deepRow (am).getCentre(), { 40, 0 });
    EXPECT_EQ (voice()[9] >> 7, 1);
}

TEST_F (SynthPanelTest, fineDetuneIsSignAndMagnitudeAndKeepsTheMultiple)
{
    const auto& row = panel.rows[(size_t) rowIndex ("Fine detune", 1)];
    pss::VoiceRecord v;
    v[1] = 0x05;
    row.set (v, -3);
    // Sign and magnitude: 0x05 becomes 0xB5 because bit 7 is the sign, bits 4 to 6 hold the
    // magnitude 3, and the low nibble 5 is kept.
    EXPECT_EQ (v[1], 0xB5);
    EXPECT_EQ (row.get (v), -3);
    v[1] = 0x85;
    // 0x85 has the sign bit set with a magnitude of 0, which reads as 0. 0xF5 has a magnitude of
    // 7, which reads as -7.
    EXPECT_EQ (row.get (v), 0);
    v[1] = 0xF5;
    EXPECT_EQ (row.get (v), -7);

    // By dragging: -3 is three steps of 80 / 15 units to the left.
    deep();
    h.processor.pushVoiceEdit (1, 0x05);
    drag (SynthPanel::deepRow (rowIndex ("Fine detune", 1)).getCentre(), { -16, 0 });
    EXPECT_EQ (voice()[1], 0xB5);
}

TEST_F (SynthPanelTest, linkedDeepRowsDriveTheirPanelParameter)
{
    deep();
    h.set ("freq1", 2.0f);
    const auto before = voice();
    // 15 units at 5 units per step is 3 steps, so the linked parameter freq1 goes from 2 to 5.
    drag (SynthPanel::deepRow (rowIndex ("Frequency", 0)).getCentre(), { 15, 0 }); // 5 units per step
    EXPECT_EQ (h.get ("freq1"), 5.0f);
    EXPECT_EQ (voice(), before); // the processor, not the panel, writes the byte
}

TEST_F (SynthPanelTest, theSustainLevelRowIsShownInverted)
{
    const int i = rowIndex ("Sustain level", 0);
    EXPECT_TRUE (panel.rows[(size_t) i].inverted);
    // Clears the high nibble of byte 12. deepValue is still expected to report 0, so the inverted
    // flag does not change the value it returns.
    h.processor.pushVoiceEdit (12, (std::uint8_t) (voice()[12] & 0x0F));
    EXPECT_EQ (panel.deepValue (i), 0);
}

TEST_F (SynthPanelTest, waveformButtonsChangeOnlyTheWaveformBits)
{
    deep();
    // The top two bits of byte 11 are operator 1's waveform. Choosing waveform 2 turns 0x15 into
    // 0x95 and keeps the low six bits. Operator 0's button then writes byte 10 and must leave byte
    // 11 alone.
    h.processor.pushVoiceEdit (11, 0x15);
    click (SynthPanel::waveButton (1, 2).getCentre());
    EXPECT_EQ (voice()[11], 0x95);
    click (SynthPanel::waveButton (0, 3).getCentre());
    EXPECT_EQ (voice()[10] >> 6, 3);
    EXPECT_EQ (voice()[11], 0x95);
}

TEST_F (SynthPanelTest, randomKeepsTheCarrierAudibleAndLeavesTheOtherBytesAlone)
{
    deep();
    auto start = voice();
    // These bytes get distinct values so the test can prove that random never writes them.
    for (int i : { 16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 })
        h.processor.pushVoiceEdit (i, (std::uint8_t) (0xA0 + i));
    start = voice();

    bool changed = false;
    // 300 presses with bounds checked on each one. Byte 7's low six bits must be at least 28, and
    // byte 3's low seven bits must lie between 8 and 24. The linked parameters must match the new
    // bytes, with totalLevel stored as 99 minus the byte.
    for (int press = 0; press < 300; ++press)
    {
        click (SynthPanel::randomButton.getCentre());
        const auto v = voice();
        ASSERT_GE (v[7] & 0x3F, 28) << press;
        ASSERT_GE (v[3] & 0x7F, 8) << press;
        ASSERT_LE (v[3] & 0x7F, 24) << press;
        for (int i : { 16, 17, 18, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31 })
            ASSERT_EQ (v[(size_t) i], start[(size_t) i]) << press << " byte " << i;
        changed = changed || v != start;

        EXPECT_EQ (h.get ("attack2"), (float) (v[7] & 0x3F));
        EXPECT_EQ (h.get ("freq1"), (float) (v[0] & 0x0F));
        EXPECT_EQ (h.get ("totalLevel"), (float) (99 - (v[3] & 0x7F)));
    }
    EXPECT_TRUE (changed);
}

TEST_F (SynthPanelTest, randomIsOnlyOnTheDeepPage)
{
    const auto before = voice();
    click (SynthPanel::randomButton.getCentre()); // on the PANEL page this is nothing
    EXPECT_EQ (voice(), before);
}

TEST_F (SynthPanelTest, theFocusedRowIsOutlinedInBlue)
{
    model.focusRow = 2;
    const auto image = snapshot (panel);
    const auto row = SynthPanel::panelRow (2);
    // A point on the top edge of the focused row must be blue, while a point at the left inside
    // the row stays orange, each within a tolerance of 40.
    EXPECT_TRUE (sameColour (image.getPixelAt ((int) row.getX() + 100, (int) row.getY()), theme::blue, 40));
    EXPECT_TRUE (sameColour (image.getPixelAt (16, (int) row.getY() + 15), theme::orange, 40));
}

} // namespace
