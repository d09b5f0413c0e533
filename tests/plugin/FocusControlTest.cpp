/*
 * Tests the editor's keyboard-focus and accessibility layer: the FocusControls in the content's
 * list, the tab order through them, what their accessibility handlers report, and how arrow, page,
 * Home, End, Space and Return keys move the parameters behind them. Tests find controls by title,
 * press keys on them and read back through the harness, calling content.poll to apply page changes
 * such as the deep edit page. The content itself handles copy and paste of the current voice as a
 * text line, and letter keys that play notes. One test needs a real desktop window to get focus.
 */
#include "EditorHelpers.h"
#include "FocusControl.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "TestDisplay.h"
#include "VoiceHex.h"
#include "VoiceLine.h"
#include "VoiceSharing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <set>

namespace
{

using editor::FocusControl;
using editor::SynthPanel;

struct FocusTest : ::testing::Test
{
    // First control whose title matches; on a miss the failure is recorded and the first control
    // returned, so the test carries on without a null reference.
    FocusControl& control (const juce::String& title)
    {
        for (auto& c : content.controls)
            if (c->getTitle() == title)
                return *c;
        ADD_FAILURE() << "no control " << title;
        return *content.controls.front();
    }

    // Sends a bare key code and returns whether the control handled it.
    bool key (FocusControl& c, int code) { return c.keyPressed (juce::KeyPress (code)); }

    ProcessorHarness h;
    // Built directly, so the editor's timer runs; tests call poll themselves where a page change
    // must be applied.
    PluginEditor editor { h.processor };
    PluginEditor::Content& content = editor.getContent();
};

TEST_F (FocusTest, tabVisitsEveryShownControlInPanelOrder)
{
    // The traverser also yields components that are not FocusControls; only FocusControls are
    // compared, in order, with the visible entries of content.controls.
    auto traverser = content.createKeyboardFocusTraverser();
    const auto reachable = traverser->getAllComponents (&content);

    std::vector<juce::Component*> expected;
    for (auto& c : content.controls)
        if (c->isVisible())
            expected.push_back (c.get());
    std::vector<juce::Component*> visited;
    for (auto* c : reachable)
        if (dynamic_cast<FocusControl*> (c) != nullptr)
            visited.push_back (c);
    EXPECT_EQ (visited, expected);

    // Tab from the first control walks them all in turn; Shift-Tab walks back.
    juce::Component* at = expected.front();
    // Next from each control reaches the following one, and previous walks the same list back to
    // the first.
    for (size_t i = 1; i < expected.size(); ++i)
    {
        at = traverser->getNextComponent (at);
        ASSERT_EQ (at, expected[i]) << i;
    }
    for (size_t i = expected.size() - 1; i > 0; --i)
    {
        at = traverser->getPreviousComponent (at);
        ASSERT_EQ (at, expected[i - 1]) << i;
    }

    std::set<juce::String> titles;
    for (auto* c : expected)
        titles.insert (c->getTitle());
    // Titles from every area must each appear once among the visible controls.
    for (const auto* t : { "Tuning", "Voice number", "Focused value", "FACTORY bank", "Share", "Save to USER bank", "Voices", "Panel page", "Attack OP1", "Total level",
                           "Vibrato", "Sub octave", "Volume", "Filter type", "Filter mode", "Cutoff", "Resonance", "Keyboard" })
        EXPECT_EQ (titles.count (t), 1u) << t;
}

TEST_F (FocusTest, controlsOfHiddenPagesLeaveTheTabOrder)
{
    EXPECT_TRUE (control ("Attack OP1").isVisible());
    EXPECT_FALSE (control ("Random").isVisible());
    EXPECT_FALSE (control ("Rename").isVisible());

    // Return on the deep edit page control switches page; with bank 2 set, poll applies both,
    // hiding the panel page controls and showing Random and Rename.
    EXPECT_TRUE (key (control ("Deep edit page"), juce::KeyPress::returnKey));
    content.model.chartBank = 2;
    content.poll();
    EXPECT_FALSE (control ("Attack OP1").isVisible());
    EXPECT_TRUE (control ("Random").isVisible());
    EXPECT_TRUE (control ("Rename").isVisible());
}

TEST_F (FocusTest, everyControlReportsRoleTitleAndValue)
{
    // Every control needs a role other than unspecified, a title and a non-empty value string.
    for (auto& c : content.controls)
    {
        const auto made = c->makeAccessibilityHandler();
        auto* handler = made.get();
        ASSERT_NE (handler, nullptr) << c->getTitle();
        EXPECT_NE (handler->getRole(), juce::AccessibilityRole::unspecified) << c->getTitle();
        EXPECT_TRUE (handler->getTitle().isNotEmpty());
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr) << c->getTitle();
        EXPECT_TRUE (value->getCurrentValueAsString().isNotEmpty()) << c->getTitle();
    }

    // Values follow the parameters.
    h.set ("reverb", 1.0f);
    // The value string is the parameter's own text, read through a fresh handler after the host
    // change.
    EXPECT_EQ (control ("Reverb").makeAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               h.param ("reverb").getCurrentValueAsText());
    EXPECT_EQ (control ("Reverb").makeAccessibilityHandler()->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (control ("Cutoff").makeAccessibilityHandler()->getRole(), juce::AccessibilityRole::slider);
    EXPECT_EQ (control ("Filter type").makeAccessibilityHandler()->getRole(), juce::AccessibilityRole::comboBox);
}

TEST_F (FocusTest, keysOperateTheControls)
{
    auto& reverb = control ("Reverb");
    h.set ("reverb", 0.0f);
    // Space and Return both toggle a switch.
    EXPECT_TRUE (key (reverb, juce::KeyPress::spaceKey));
    EXPECT_EQ (h.get ("reverb"), 1.0f);
    EXPECT_TRUE (key (reverb, juce::KeyPress::returnKey));
    EXPECT_EQ (h.get ("reverb"), 0.0f);

    auto& sub = control ("Sub octave");
    h.set ("sub", 0.0f);
    for (const float expected : { 1.0f, 2.0f, 0.0f })
    {
        key (sub, juce::KeyPress::spaceKey);
        EXPECT_EQ (h.get ("sub"), expected) << "Space cycles the choices";
    }

    auto& attack = control ("Attack OP1");
    h.set ("attack1", 20.0f);
    // Up and Right add one, Down and Left take one, the page keys move ten, End and Home jump to
    // the range's ends.
    const std::pair<int, float> moves[] = {
        { juce::KeyPress::upKey, 21 }, { juce::KeyPress::rightKey, 22 }, { juce::KeyPress::downKey, 21 },
        { juce::KeyPress::leftKey, 20 }, { juce::KeyPress::pageUpKey, 30 }, { juce::KeyPress::pageDownKey, 20 },
        { juce::KeyPress::endKey, h.param ("attack1").getNormalisableRange().end },
        { juce::KeyPress::homeKey, h.param ("attack1").getNormalisableRange().start },
    };
    for (const auto& [code, expected] : moves)
    {
        EXPECT_TRUE (key (attack, code));
        EXPECT_EQ (h.get ("attack1"), expected) << code;
    }

    // Letters are not the control's: they go on to the editor (which plays them) and the host.
    EXPECT_FALSE (attack.keyPressed (juce::KeyPress ('a', {}, 'a')));
    // Tab is not handled either, so focus traversal still receives it.
    EXPECT_FALSE (attack.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
}

TEST_F (FocusTest, theArrowsMoveTheVoiceChartsSelection)
{
    auto& voices = control ("Voices");
    h.set ("voice", 5.0f);
    content.model.chartBank = 0;
    // In bank 0 Up and Down move one voice and Left, Right and Page Down move 20 (5 to 25); End
    // goes to 99, where Down stays, and Up at 0 stays.
    const std::pair<int, float> moves[] = {
        { juce::KeyPress::downKey, 6 }, { juce::KeyPress::upKey, 5 }, { juce::KeyPress::rightKey, 25 },
        { juce::KeyPress::leftKey, 5 }, { juce::KeyPress::pageDownKey, 25 }, { juce::KeyPress::endKey, 99 },
        { juce::KeyPress::downKey, 99 }, { juce::KeyPress::homeKey, 0 }, { juce::KeyPress::upKey, 0 },
    };
    for (const auto& [code, expected] : moves)
    {
        EXPECT_TRUE (key (voices, code));
        EXPECT_EQ (h.get ("voice"), expected) << code;
    }

    // In another bank the first arrow starts at that bank's first voice.
    content.model.chartBank = 1;
    // Voice 5 is outside bank 1, so Down lands on 100 rather than 6.
    key (voices, juce::KeyPress::downKey);
    EXPECT_EQ (h.get ("voice"), 100.0f);
}

// Focus needs a window on the desktop.
TEST_F (FocusTest, aFocusedControlShowsARing)
{
    // Without a display this fails rather than skips, so a missing display never counts as a pass.
    if (! testDisplay::available())
        FAIL() << "no display to put windows on (scripts/test.sh runs the tests under xvfb-run)";
    auto& cutoff = control ("Cutoff");
    const auto before = snapshot (content);

    juce::Component window;
    window.setSize (960, 827);
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    cutoff.grabKeyboardFocus();
    // Some displays give no window focus; that case skips.
    if (! cutoff.hasKeyboardFocus (false))
        GTEST_SKIP() << "the display gives no window the focus";

    const auto after = snapshot (content);
    // One pixel in from the control's left edge at half its height, where the ring is expected.
    const auto ring = cutoff.getBounds().getTopLeft() + juce::Point<int> (1, cutoff.getHeight() / 2);
    EXPECT_NE (after.getPixelAt (ring.x, ring.y), before.getPixelAt (ring.x, ring.y));
    keepPicture (after, "focus-ring");
    window.removeFromDesktop();
}


TEST_F (FocusTest, theEditorCopiesAndPastesWithCtrlCAndVAndPlaysLetters)
{
    h.set ("voice", 17.0f);
    h.block();
    h.echo();
    // commandModifier is Ctrl on Windows and Linux.
    const auto ctrl = juce::ModifierKeys::commandModifier;
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('c', ctrl, 0)));
    // The copied text must parse as a voice line that formats the same as the model's current
    // voice.
    const auto copied = VoiceLine::parse (juce::SystemClipboard::getTextFromClipboard());
    ASSERT_TRUE (copied.line.has_value()) << copied.problem;
    EXPECT_EQ (copied.line->format(), editor::currentVoice (content.model).format());

    // 32 repeats of a two-character pair give 64 hex digits, matching the length voiceHex::encode
    // produces; after the paste and a block, the edit buffer encodes back to the same text.
    const juce::String hex (juce::String::repeatedString ("7e", 32));
    juce::SystemClipboard::copyTextToClipboard ("corvane-voice/1 " + hex + " 02 FROM A FRIEND");
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('v', ctrl, 0)));
    h.block();
    EXPECT_EQ (voiceHex::encode (h.processor.editBufferVoice()), hex);

    // 'a' plays note 60 on channel 1 and is reported handled; 'q' and F5 go on unhandled.
    EXPECT_TRUE (content.keyPressed (juce::KeyPress ('a', {}, 'a')));
    EXPECT_TRUE (h.processor.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (content.keyPressed (juce::KeyPress ('q', {}, 'q')));
    EXPECT_FALSE (content.keyPressed (juce::KeyPress (juce::KeyPress::F5Key)));
}


TEST_F (FocusTest, deepEditRowsAndWaveformsStepTheVoice)
{
    content.model.deepPage = true;
    // The deep page's row controls become visible only after poll.
    content.poll();

    auto& synth = content.synthPanel;
    for (int i = 0; i < (int) synth.rows.size(); ++i)
    {
        const auto& row = synth.rows[(size_t) i];
        // The label, plus " OP" and the one-based operator number when op is zero or more.
        const auto title = row.label + (row.op >= 0 ? " OP" + juce::String (row.op + 1) : juce::String());
        FocusControl* found = nullptr;
        for (auto& c : content.controls)
            if (c->getTitle() == title && c->isVisible() && c->getBounds() == SynthPanel::deepRow (i).translated (620, 108).getSmallestIntegerContainer())
                found = c.get();
        ASSERT_NE (found, nullptr) << title;

        // Each key is followed by a block so the edit buffer has changed before deepValue reads
        // it.
        key (*found, juce::KeyPress::homeKey);
        h.block();
        const int lowest = synth.deepValue (i);
        key (*found, juce::KeyPress::endKey);
        h.block();
        const int highest = synth.deepValue (i);
        EXPECT_EQ (std::minmax (lowest, highest), std::minmax (row.min, row.max)) << title;
        // On an inverted row End lands on row.min instead of row.max.
        EXPECT_EQ (highest, row.inverted ? row.min : row.max) << title << ": End shows the highest value";
    }

    auto& wave = control ("Waveform OP2");
    key (wave, juce::KeyPress::homeKey);
    key (wave, juce::KeyPress::upKey);
    key (wave, juce::KeyPress::upKey);
    h.block();
    // Home then two Ups give waveform 2; waveform takes a zero-based operator index, so OP2 is 1.
    EXPECT_EQ (h.processor.editBufferVoice().waveform (1), 2);
}


TEST_F (FocusTest, theTopBarStepsTheVoiceAndTheFocusedValue)
{
    h.set ("voice", 10.0f);
    auto& voice = control ("Voice number");
    // Up adds one and Page Down takes ten: 10, 11, 1.
    key (voice, juce::KeyPress::upKey);
    EXPECT_EQ (h.get ("voice"), 11.0f);
    key (voice, juce::KeyPress::pageDownKey);
    EXPECT_EQ (h.get ("voice"), 1.0f);

    // The focused value control steps whatever parameter the focused row holds; row 6 is feedback,
    // 3 to 4, and its value text names it.
    content.model.focusRow = 6; // feedback
    h.set ("feedback", 3.0f);
    auto& value = control ("Focused value");
    key (value, juce::KeyPress::upKey);
    EXPECT_EQ (h.get ("feedback"), 4.0f);
    EXPECT_TRUE (value.makeAccessibilityHandler()->getValueInterface()->getCurrentValueAsString().containsIgnoreCase ("feedback"));
}

} // namespace
