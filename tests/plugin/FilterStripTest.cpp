/*
 * Tests the filter strip's mouse handling against a model on a ProcessorHarness: horizontal drags
 * on the cutoff and resonance sliders, double-click resets, the low- and high-pass buttons and the
 * type menu. Filter type 0 is off, and then every control but the type menu ignores input, so
 * tests that drive a control first set a nonzero type. The type menu is checked through its item
 * list and its result handler, without opening a menu window.
 */
#include "EditorHelpers.h"
#include "FilterStrip.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{

using editor::FilterStrip;

// A left-button drag event with Shift held, pressed at down and now at position, with the dragged
// flag set.
juce::MouseEvent withShift (juce::Component& c, juce::Point<float> position, juce::Point<float> down)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, true);
}

struct FilterStripTest : ::testing::Test
{
    // The bounds the editor gives the strip, 960 by 64.
    FilterStripTest() { strip.setBounds (0, 600, 960, 64); }

    void click (juce::Rectangle<float> area)
    {
        const auto p = area.getCentre();
        strip.mouseDown (mouseEvent (strip, p));
        strip.mouseUp (mouseEvent (strip, p));
    }

    // A single drag event dx right of the slider's centre, then release; shift swaps in the
    // Shift-held event.
    void dragSlider (juce::Rectangle<float> area, float dx, bool shift = false)
    {
        const auto start = area.getCentre();
        strip.mouseDown (mouseEvent (strip, start));
        const auto to = start.translated (dx, 0);
        strip.mouseDrag (shift ? withShift (strip, to, start) : mouseEvent (strip, to, start, true));
        strip.mouseUp (mouseEvent (strip, to, start, true));
    }

    // The normalised 0..1 value, so travel is checked apart from the cutoff's frequency scale.
    float normalised (const char* id) { return h.param (id).getValue(); }

    ProcessorHarness h;
    editor::Model model { h.processor };
    FilterStrip strip { model };
};

TEST_F (FilterStripTest, cutoffSweepsItsRangeOverTwoHundredUnitsOrAThousandWithShift)
{
    h.set ("filterType", 1.0f);
    h.set ("filterCutoff", 20.0f);
    // From the bottom, 100 units right covers half the range: a full sweep takes 200 units.
    dragSlider (FilterStrip::cutoffArea, 100.0f);
    EXPECT_NEAR (normalised ("filterCutoff"), 0.5f, 1e-4f);
    // Half the normalised range of a logarithmic 20 Hz .. 20 kHz is their geometric mean.
    EXPECT_NEAR (h.get ("filterCutoff"), std::sqrt (20.0f * 20000.0f), 1.0f);

    // With Shift the same 100 units moves a tenth, 0.5 to 0.6, so a full sweep takes 1000 units.
    dragSlider (FilterStrip::cutoffArea, 100.0f, true);
    EXPECT_NEAR (normalised ("filterCutoff"), 0.6f, 1e-4f);

    dragSlider (FilterStrip::cutoffArea, -1000.0f);
    // The drag would go five ranges below the bottom; the value stops at 0.
    EXPECT_EQ (normalised ("filterCutoff"), 0.0f);
}

TEST_F (FilterStripTest, resonanceDragAndDoubleClickReset)
{
    h.set ("filterType", 2.0f);
    h.set ("filterResonance", 0.0f);
    dragSlider (FilterStrip::resonanceArea, 50.0f);
    // 50 units is a quarter of the 200-unit sweep.
    EXPECT_NEAR (h.get ("filterResonance"), 0.25f, 1e-3f);

    strip.mouseDoubleClick (mouseEvent (strip, FilterStrip::resonanceArea.getCentre()));
    auto& p = h.param ("filterResonance");
    EXPECT_NEAR (h.get ("filterResonance"), p.convertFrom0to1 (p.getDefaultValue()), 1e-6f);

    h.set ("filterCutoff", 500.0f);
    strip.mouseDoubleClick (mouseEvent (strip, FilterStrip::cutoffArea.getCentre()));
    // On the cutoff a double-click resets to 2000 Hz, here from 500.
    EXPECT_NEAR (h.get ("filterCutoff"), 2000.0f, 0.5f);
}

TEST_F (FilterStripTest, modeButtonsSetLowOrHighPass)
{
    // The mode buttons act only with a type chosen.
    h.set ("filterType", 1.0f);
    click (FilterStrip::hpfButton);
    EXPECT_EQ (h.get ("filterMode"), 1.0f);
    click (FilterStrip::lpfButton);
    EXPECT_EQ (h.get ("filterMode"), 0.0f);
}

TEST_F (FilterStripTest, withTheFilterOffOnlyTheTypeMenuWorks)
{
    h.set ("filterType", 0.0f);
    h.set ("filterMode", 0.0f);
    h.set ("filterCutoff", 1000.0f);
    h.set ("filterResonance", 0.5f);

    click (FilterStrip::hpfButton);
    dragSlider (FilterStrip::cutoffArea, 80.0f);
    dragSlider (FilterStrip::resonanceArea, -80.0f);
    strip.mouseDoubleClick (mouseEvent (strip, FilterStrip::cutoffArea.getCentre()));
    strip.mouseDoubleClick (mouseEvent (strip, FilterStrip::resonanceArea.getCentre()));
    EXPECT_EQ (h.get ("filterMode"), 0.0f);
    EXPECT_NEAR (h.get ("filterCutoff"), 1000.0f, 0.01f);
    EXPECT_NEAR (h.get ("filterResonance"), 0.5f, 1e-6f);
    // All five inputs above were ignored with type 0, and no slider is left held (-1).
    EXPECT_EQ (strip.dragSlider, -1);

    // The type menu still offers every type, the current one ticked (opening
    // a real menu window needs a window manager, which the test display lacks).
    const auto menu = strip.typeMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    int count = 0;
    while (items.next())
    {
        const auto& item = items.getItem();
        // IDs run 1 to 6 in kTypes order, one above the type index, leaving 0 for a dismissed
        // menu; only the current type 0 is ticked.
        EXPECT_EQ (item.itemID, count + 1);
        EXPECT_EQ (item.text, FilterStrip::kTypes[(size_t) count]);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_EQ (item.isTicked, count == 0);
        ++count;
    }
    EXPECT_EQ (count, 6);
}

TEST_F (FilterStripTest, choosingATypeSetsItAndLightsTheLamp)
{
    h.set ("filterType", 0.0f);
    // The lamp pixel at (38, 33) shows the off colour while the type is 0.
    EXPECT_TRUE (sameColour (snapshot (strip).getPixelAt (38, 33), theme::ledOff));

    strip.typeMenuResult (0); // dismissed
    EXPECT_EQ (h.get ("filterType"), 0.0f);

    // The result is an item ID, so the type set is one less: 2 gives 1, 6 gives 5.
    strip.typeMenuResult (2); // "MOOG"
    EXPECT_EQ (h.get ("filterType"), 1.0f);
    EXPECT_TRUE (strip.filterOn());
    EXPECT_TRUE (sameColour (snapshot (strip).getPixelAt (38, 33), theme::led));

    strip.typeMenuResult (6); // "MS-20"
    EXPECT_EQ (h.get ("filterType"), 5.0f);
}

} // namespace
