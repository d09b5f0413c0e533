/*
 * Tests the effects bar on its own, against a model built on a ProcessorHarness, by feeding mouse
 * events straight to it. Clicks on buttons flip or cycle switch parameters, vertical drags on the
 * readouts step numeric parameters, and mouse moves set the hovered readout. Each check reads the
 * parameter back through the harness, or reads the bar's captions, readout text or pixels.
 */
#include "EditorHelpers.h"
#include "EffectsBar.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using editor::EffectsBar;

struct EffectsBarTest : ::testing::Test
{
    // The bar gets the bounds the editor gives it, 960 by 80.
    EffectsBarTest() { bar.setBounds (0, 520, 960, 80); }

    // Aims 50 units into button i at mid-height; buttons sit kButtonPitch apart from kButtonX.
    static juce::Point<float> button (int i) { return { EffectsBar::kButtonX + EffectsBar::kButtonPitch * (float) i + 50, 40 }; }
    // 30 units into readout k, at the buttons' mid-height.
    static juce::Point<float> knob (int k) { return { EffectsBar::kKnobX[k] + 30, 40 }; }

    void click (juce::Point<float> p)
    {
        bar.mouseDown (mouseEvent (bar, p));
        bar.mouseUp (mouseEvent (bar, p));
    }

    // Drags readout k vertically by each offset in turn (down positive); returns the parameter after each step.
    std::vector<float> drag (int k, const char* id, std::initializer_list<float> offsets)
    {
        const auto start = knob (k);
        bar.mouseDown (mouseEvent (bar, start));
        std::vector<float> values;
        for (float dy : offsets)
        {
            // Each drag event is measured from the same press point, so offsets are absolute
            // distances, not increments: { 6, 18 } means 6 and then 18 units below the press.
            bar.mouseDrag (mouseEvent (bar, start.translated (0, dy), start, true));
            values.push_back (h.get (id));
        }
        // The dragged flag marks the release as the end of a drag rather than a click.
        bar.mouseUp (mouseEvent (bar, start, start, true));
        return values;
    }

    // The model needs the harness's processor and the bar needs the model, and members are built
    // in declaration order.
    ProcessorHarness h;
    editor::Model model { h.processor };
    EffectsBar bar { model };
};

TEST_F (EffectsBarTest, theTogglesFlipTheirParameter)
{
    const char* ids[] { "vibrato", "sustain", "reverb", "portamento" };
    // Each toggle starts off, so one click must turn it on and a second off, whatever its default.
    for (int i = 0; i < 4; ++i)
    {
        h.set (ids[i], 0.0f);
        click (button (i));
        EXPECT_EQ (h.get (ids[i]), 1.0f) << ids[i];
        click (button (i));
        EXPECT_EQ (h.get (ids[i]), 0.0f) << ids[i];
    }
}

TEST_F (EffectsBarTest, subStepsThroughItsThreeChoicesAndSaysSo)
{
    h.set ("sub", 0.0f);
    EXPECT_EQ (bar.buttonCaption (4), "SUB");
    const char* captions[] { "SUB -1", "SUB -2", "SUB" };
    // From 0 each press adds one and wraps after 2 (1, 2, 0), with host text and caption
    // following.
    for (int press = 0; press < 3; ++press)
    {
        click (button (4));
        EXPECT_EQ (juce::roundToInt (h.get ("sub")), (press + 1) % 3);
        EXPECT_EQ (h.param ("sub").getCurrentValueAsText(), (juce::StringArray { "-1 oct", "-2 oct", "Off" })[press]);
        EXPECT_EQ (bar.buttonCaption (4), captions[press]);
    }
}

TEST_F (EffectsBarTest, volumeMovesOneDecibelPerThreeUnitsAndStopsAtItsTop)
{
    h.set ("gain", 0.0f);
    // Up is negative: 30 units up from 0 dB gives 10 dB.
    EXPECT_EQ (drag (3, "gain", { -30.0f }), (std::vector<float> { 10.0f }));
    EXPECT_EQ (bar.knobText (3), "+10.0 dB");
    h.set ("gain", 0.0f);
    // One unit up stays at 0 dB while two already give 1 dB, as if 1/3 rounds down and 2/3 up; 300
    // units would be 100 dB but stop at 12.
    EXPECT_EQ (drag (3, "gain", { -1.0f, -2.0f, -300.0f }), (std::vector<float> { 0.0f, 1.0f, 12.0f }));
    EXPECT_EQ (bar.knobText (3), "+12.0 dB");
}

TEST_F (EffectsBarTest, tuneAndBendMoveOneStepPerSixUnits)
{
    h.set ("tuning", 0.0f);
    // 12 units down is two steps of six, from 0 to -2; positive values show a plus sign, zero
    // shows bare.
    EXPECT_EQ (drag (1, "tuning", { 12.0f }), (std::vector<float> { -2.0f }));
    EXPECT_EQ (bar.knobText (1), "-2");
    h.set ("tuning", 3.0f);
    EXPECT_EQ (bar.knobText (1), "+3");
    h.set ("tuning", 0.0f);
    EXPECT_EQ (bar.knobText (1), "0");

    h.set ("bendRange", 12.0f);
    EXPECT_EQ (bar.knobText (2), juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + "12");
    // From 12: 6 units down gives 11, 18 units down gives 9, both counted from the press.
    EXPECT_EQ (drag (2, "bendRange", { 6.0f, 18.0f }), (std::vector<float> { 11.0f, 9.0f }));
}

TEST_F (EffectsBarTest, subLevelShowsSignedDecibels)
{
    h.set ("subLevel", -6.0f);
    EXPECT_EQ (bar.knobText (0), "-6.0 dB");
    // Three units per decibel as for volume: 3 up from -6 gives -5.
    EXPECT_EQ (drag (0, "subLevel", { -3.0f }), (std::vector<float> { -5.0f }));
}

TEST_F (EffectsBarTest, hoverFollowsTheReadoutBand)
{
    // hoverKnob is the readout under the pointer, or -1 below the band (y 70) or in the gap
    // between readouts (x 722).
    bar.mouseMove (mouseEvent (bar, knob (2)));
    EXPECT_EQ (bar.hoverKnob, 2);
    bar.mouseMove (mouseEvent (bar, { 700, 70 }));
    EXPECT_EQ (bar.hoverKnob, -1);
    bar.mouseMove (mouseEvent (bar, { 722, 40 })); // between two readouts
    EXPECT_EQ (bar.hoverKnob, -1);
}

TEST_F (EffectsBarTest, aLitButtonShowsItsLamp)
{
    h.set ("reverb", 1.0f);
    h.set ("vibrato", 0.0f);
    const auto image = snapshot (bar);
    const float reverbX = EffectsBar::kButtonX + 2 * EffectsBar::kButtonPitch;
    // The lamp pixel sits 54 units into each button at y 28: lit for reverb (button 2), off for
    // vibrato (button 0).
    EXPECT_TRUE (sameColour (image.getPixelAt ((int) reverbX + 54, 28), theme::led));
    EXPECT_TRUE (sameColour (image.getPixelAt ((int) EffectsBar::kButtonX + 54, 28), theme::ledOff));
}

} // namespace
