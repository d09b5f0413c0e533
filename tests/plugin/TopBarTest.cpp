/*
 * Drives editor::TopBar with no window: events from the mouseEvent helper go straight to its
 * handlers, and results are read back from the harness's parameters and from the editor::Model the
 * bar edits. Voice steps wrap within hundreds, value edits clamp to the focused parameter's range,
 * and the seven-segment displays are checked by sampling the colour at each segment's centre.
 * Members are built in declaration order, so the harness exists before the model that wraps its
 * processor, and the model before the bar.
 */
#include "EditorHelpers.h"
#include "Model.h"
#include "ProcessorHarness.h"
#include "Theme.h"
#include "TopBar.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using editor::TopBar;

struct TopBarTest : ::testing::Test
{
    // Sets the size of every snapshot; the areas clicked are fixed TopBar constants in the same
    // coordinates.
    TopBarTest() { bar.setBounds (0, 0, 960, 92); }

    // A press and a release at the same point with no drag between them.
    void click (juce::Rectangle<float> area)
    {
        const auto p = area.getCentre();
        bar.mouseDown (mouseEvent (bar, p));
        bar.mouseUp (mouseEvent (bar, p));
    }

    // Presses on `area`, drags by each vertical offset in turn and returns the
    // voice after each step, then releases.
    std::vector<int> dragVoice (std::initializer_list<float> offsets)
    {
        // Each drag position is start plus its offset, so offsets are totals from the press, not
        // increments. The release at the last offset needs at least one offset.
        const auto start = TopBar::voiceBox.getCentre();
        bar.mouseDown (mouseEvent (bar, start));
        std::vector<int> voices;
        for (float dy : offsets)
        {
            bar.mouseDrag (mouseEvent (bar, start.translated (0, dy), start, true));
            voices.push_back (model.voiceNumber());
        }
        bar.mouseUp (mouseEvent (bar, start.translated (0, *(offsets.end() - 1)), start, true));
        return voices;
    }

    int voice() { return juce::roundToInt (h.get ("voice")); }

    ProcessorHarness h;
    editor::Model model { h.processor };
    TopBar bar { model };
};

TEST_F (TopBarTest, theVoiceButtonsStepWithinTheBankAndWrap)
{
    struct Case
    {
        int from;
        bool up;
        int to;
    };
    // Voices wrap inside their own hundred: 100 down gives 199, 299 up gives 200, 0 down gives 99,
    // while 5 and 250 just move by one.
    for (const auto& c : { Case { 100, false, 199 }, Case { 100, true, 101 }, Case { 299, true, 200 },
                           Case { 0, false, 99 }, Case { 99, true, 0 }, Case { 5, true, 6 }, Case { 250, false, 249 } })
    {
        h.set ("voice", (float) c.from);
        click (c.up ? TopBar::voiceUp : TopBar::voiceDown);
        EXPECT_EQ (voice(), c.to) << c.from << (c.up ? " +" : " -");
        EXPECT_EQ (model.voiceNumber(), c.to);
    }
}

TEST_F (TopBarTest, draggingTheVoiceMovesOneVoicePerEightUnits)
{
    h.set ("voice", 5.0f);
    // Upward drag (negative offset) adds one voice per whole 8 units: -4 adds nothing, -12 adds 1
    // and -20 adds 2.
    EXPECT_EQ (dragVoice ({ -4.0f, -8.0f, -12.0f, -16.0f, -20.0f, -24.0f }), (std::vector<int> { 5, 6, 6, 7, 7, 8 }));
    EXPECT_EQ (voice(), 8);

    h.set ("voice", 0.0f);
    // Downward drag lowers the voice and wraps within 0..99: 8 units below 0 is 99, 16 is 98.
    EXPECT_EQ (dragVoice ({ 8.0f, 16.0f }), (std::vector<int> { 99, 98 }));

    // One large step at once lands in the same place.
    h.set ("voice", 0.0f);
    EXPECT_EQ (dragVoice ({ 16.0f }), (std::vector<int> { 98 }));

    h.set ("voice", 210.0f);
    // -80 is ten steps: 210 becomes 220.
    EXPECT_EQ (dragVoice ({ -80.0f }), (std::vector<int> { 220 }));
}

TEST_F (TopBarTest, theValueButtonsAndDragEditTheFocusedParameterWithinItsRange)
{
    model.focusRow = 6; // feedback, 0..7
    h.set ("feedback", 7.0f);
    // Already at the top of 0..7, so up leaves 7, and down then gives 6.
    click (TopBar::valueUp);
    EXPECT_EQ (h.get ("feedback"), 7.0f);
    click (TopBar::valueDown);
    EXPECT_EQ (h.get ("feedback"), 6.0f);

    h.set ("feedback", 3.0f);
    const auto start = TopBar::valueBox.getCentre();
    bar.mouseDown (mouseEvent (bar, start));
    bar.mouseDrag (mouseEvent (bar, start.translated (0, -6), start, true)); // 1.5 steps: 2
    EXPECT_EQ (h.get ("feedback"), 5.0f);
    // -100 would be 25 steps above 3 and clamps to the top, 7; +100 clamps to the bottom, 0.
    bar.mouseDrag (mouseEvent (bar, start.translated (0, -100), start, true));
    EXPECT_EQ (h.get ("feedback"), 7.0f);
    bar.mouseDrag (mouseEvent (bar, start.translated (0, 100), start, true));
    EXPECT_EQ (h.get ("feedback"), 0.0f);
    bar.mouseUp (mouseEvent (bar, start.translated (0, 100), start, true));
    EXPECT_EQ (bar.dragBound, nullptr);
}

TEST_F (TopBarTest, theCaptionNamesTheFocusedRow)
{
    // A caption joins the row index, the name in capitals and, on operator rows, OP1 or OP2.
    EXPECT_EQ (TopBar::focusCaption (0), "0 ATTACK OP1");
    EXPECT_EQ (TopBar::focusCaption (5), "5 FREQUENCY OP2");
    EXPECT_EQ (TopBar::focusCaption (7), "7 MOD LEVEL");
    EXPECT_EQ (TopBar::focusCaption (8), "8 TOTAL LEVEL");
}

// The centre of segment `s` (0 a .. 6 g) of character `i` drawn at (x, y).
juce::Point<float> segmentCentre (int s, int i, float x, float y)
{
    const juce::Point<float> centres[] = { { 11.2f, 2.24f },  { 20.16f, 11.12f }, { 20.16f, 28.88f }, { 11.2f, 37.76f },
                                           { 2.24f, 28.88f }, { 2.24f, 11.12f },  { 11.2f, 20.0f } };
    const auto c = centres[s];
    // x is slanted by a tenth of the height, and cells sit 30.4 apart after a 3.2 margin: segment
    // a of cell 1 drawn at (5, 3) is at (11.2 - 0.224 + 5 + 3.2 + 30.4, 2.24 + 3) = (49.576,
    // 5.24).
    return { c.x - 0.1f * c.y + x + 3.2f + 30.4f * (float) i, c.y + y };
}

TEST (SevenSegment, eachCharacterLightsItsSegments)
{
    // Segments a..g as 1 (lit) or 0, per character.
    const std::pair<char, const char*> patterns[] = {
        { '0', "1111110" }, { '1', "0110000" }, { '2', "1101101" }, { '3', "1111001" }, { '4', "0110011" },
        { '5', "1011011" }, { '6', "1011111" }, { '7', "1110000" }, { '8', "1111111" }, { '9', "1111011" },
        { '-', "0000001" }, { ' ', "0000000" },
    };
    constexpr float scale = 4.0f, x = 5.0f, y = 3.0f;
    juce::String text;
    for (const auto& p : patterns)
        text += juce::String::charToString ((juce::juce_wchar) p.first);

    // A cleared image of 380 by 44 units at that scale; twelve cells end near 5 + 3.2 + 12 × 30.4
    // = 373 units, inside it.
    juce::Image image (juce::Image::ARGB, (int) (380 * scale), (int) (44 * scale), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        TopBar::drawSeven (g, text, x, y);
    }
    for (int i = 0; i < (int) std::size (patterns); ++i)
        for (int s = 0; s < 7; ++s)
        {
            const auto c = segmentCentre (s, i, x, y) * scale;
            // Unlit segments must show theme::ledOff, so they are drawn dim rather than left out.
            const auto expected = patterns[i].second[s] == '1' ? theme::led : theme::ledOff;
            EXPECT_TRUE (sameColour (image.getPixelAt ((int) c.x, (int) c.y), expected))
                << "'" << patterns[i].first << "' segment " << (char) ('a' + s);
        }
    // Between the cells nothing is drawn.
    EXPECT_EQ (image.getPixelAt ((int) ((x + 3.2f + 26.4f) * scale), (int) ((y + 20) * scale)).getAlpha(), 0);
}

TEST_F (TopBarTest, theDisplaysShowTheVoiceAndTheFocusedValue)
{
    // Voice 207 shows as 07, its place within its hundred, and the value shows as 7 right-aligned
    // in three cells.
    h.set ("voice", 207.0f);
    model.focusRow = 6;
    h.set ("feedback", 7.0f);
    click (TopBar::valueUp); // already at the top: stays 7

    constexpr float scale = 2.0f;
    const auto picture = snapshot (bar, scale);
    const auto lit = [&] (int s, int i, float x, float y)
    {
        const auto c = segmentCentre (s, i, x, y) * scale;
        return picture.getPixelAt ((int) c.x, (int) c.y);
    };
    enum { a, b, c, d, e, f, g };

    // Voice "07".
    const float vx = TopBar::voiceBox.getX() + 8, vy = TopBar::voiceBox.getY() + 8;
    // A 0 lights a but not g; a 7 lights a but not f.
    EXPECT_TRUE (sameColour (lit (g, 0, vx, vy), theme::ledOff));
    EXPECT_TRUE (sameColour (lit (a, 0, vx, vy), theme::led));
    EXPECT_TRUE (sameColour (lit (a, 1, vx, vy), theme::led));
    EXPECT_TRUE (sameColour (lit (f, 1, vx, vy), theme::ledOff));

    // Value "  7": two dark cells, then a lit 7.
    const float x = TopBar::valueBox.getX() + 6, y = TopBar::valueBox.getY() + 8;
    for (int s = a; s <= g; ++s)
    {
        EXPECT_TRUE (sameColour (lit (s, 0, x, y), theme::ledOff)) << s;
        EXPECT_TRUE (sameColour (lit (s, 1, x, y), theme::ledOff)) << s;
        EXPECT_TRUE (sameColour (lit (s, 2, x, y), (s <= c) ? theme::led : theme::ledOff)) << s;
    }
}

TEST_F (TopBarTest, aMissingLogoLeavesItsAreaEmpty)
{
    // Counts pixels in the logo's area, 263 by 64 from (18, 14), that differ from the ground
    // colour.
    const auto countNonGround = [] (const juce::Image& picture)
    {
        int count = 0;
        for (int y = 14; y < 78; ++y)
            for (int x = 18; x < 18 + 263; ++x)
                count += sameColour (picture.getPixelAt (x, y), theme::ground) ? 0 : 1;
        return count;
    };
    // With a logo more than 500 pixels are drawn there; with the logo emptied none are, so nothing
    // else paints in that area.
    EXPECT_GT (countNonGround (snapshot (bar)), 500);
    bar.logo = {};
    EXPECT_EQ (countNonGround (snapshot (bar)), 0);
}

} // namespace
