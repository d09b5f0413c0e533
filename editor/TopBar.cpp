/*
 * Draws the top strip and turns presses and drags on it into voice changes and edits of the
 * focused PANEL parameter. The seven segment paths are built once in cell units and placed per
 * character by a shear-and-translate transform. mouseDown chooses the drag mode (voiceDragging for
 * the voice display, or dragBound with a begun gesture for the value display), mouseDrag applies
 * travel measured from the press, and mouseUp ends the gesture and clears both. Voice changes go
 * to the voice parameter's attachment as complete gestures; lastMouse drives hover painting and
 * the tooltip.
 */
#include "TopBar.h"

#include "PluginProcessor.h"
#include "Theme.h"
#include "VoiceNumber.h"

#include <cmath>

namespace editor
{
namespace
{

// The seven-segment cell, in units of the bar.
constexpr float kCellWidth = 22.4f;
// Width of a segment across its long axis.
constexpr float kThickness = 4.48f;
// Space left between neighbouring segments at their pointed ends.
constexpr float kGap = 0.8064f;
// Distance from one character cell to the next: 22.4 + 8 = 30.4 units.
constexpr float kPitch = kCellWidth + 8.0f;
constexpr float kSlant = 0.1f;   // x moves right by a tenth of the height
constexpr float kIndent = 3.2f;
constexpr float kLeft = 2.24f;   // x of the left verticals, y of the top horizontal
constexpr float kRight = 20.16f; // x of the right verticals
// Halfway between kLeft and kBottom: (2.24 + 37.76) / 2 = 20, where the g segment sits.
constexpr float kMiddle = 20.0f;
constexpr float kBottom = 37.76f;

const juce::Colour kDisplayFill { 0xff050406 };
const juce::Colour kButtonOutline { 0xff2d3242 };

constexpr float kTuningPadding = 8.0f;     // text inset in the tuning's box
constexpr float kTuningArrowWidth = 12.0f; // the menu mark at its right

// A flat hexagon centred on height h with pointed left and right ends, at x = G + T/2 (about 3.05)
// and W - T/2 - G (about 19.35), reaching half a thickness above and below h.
juce::Path horizontalSegment (float h)
{
    constexpr float W = kCellWidth, T = kThickness, G = kGap;
    juce::Path p;
    p.startNewSubPath (G + T / 2, h);
    p.lineTo (G + T, h - T / 2);
    p.lineTo (W - T - G, h - T / 2);
    p.lineTo (W - T / 2 - G, h);
    p.lineTo (W - T - G, h + T / 2);
    p.lineTo (G + T, h + T / 2);
    p.closeSubPath();
    return p;
}

// An upright hexagon centred on x, pointed at both ends, running from y1 + G to y2 - G, so two
// verticals meeting at kMiddle are kept 2G apart.
juce::Path verticalSegment (float x, float y1, float y2)
{
    constexpr float T = kThickness, G = kGap;
    juce::Path p;
    p.startNewSubPath (x, y1 + G);
    p.lineTo (x + T / 2, y1 + G + T / 2);
    p.lineTo (x + T / 2, y2 - G - T / 2);
    p.lineTo (x, y2 - G);
    p.lineTo (x - T / 2, y2 - G - T / 2);
    p.lineTo (x - T / 2, y1 + G + T / 2);
    p.closeSubPath();
    return p;
}

// Segments a to g.
const std::array<juce::Path, 7>& segments()
{
    // Built once; index 0 to 6 is a to g (top, upper right, lower right, bottom, lower left, upper
    // left, middle), the same letters litSegments returns.
    static const std::array<juce::Path, 7> paths {
        horizontalSegment (kLeft),
        verticalSegment (kRight, kLeft, kMiddle),
        verticalSegment (kRight, kMiddle, kBottom),
        horizontalSegment (kBottom),
        verticalSegment (kLeft, kMiddle, kBottom),
        verticalSegment (kLeft, kLeft, kMiddle),
        horizontalSegment (kMiddle),
    };
    return paths;
}

// The lit segments of a character, as letters a to g.
const char* litSegments (juce::juce_wchar c)
{
    // Any other character, including the space used for padding, lights nothing and shows as an
    // unlit cell.
    switch (c)
    {
        case '0': return "abcdef";
        case '1': return "bc";
        case '2': return "abdeg";
        case '3': return "abcdg";
        case '4': return "bcfg";
        case '5': return "acdfg";
        case '6': return "acdefg";
        case '7': return "abc";
        case '8': return "abcdefg";
        case '9': return "abcdfg";
        case '-': return "g";
        default: return "";
    }
}


// A remainder that is never negative: -1 gives 99 and 250 gives 50.
int mod100 (int n) { return ((n % 100) + 100) % 100; }

} // namespace

// The logo may be an invalid image when its resource is absent; paint() checks before drawing it.
TopBar::TopBar (Model& m) : model (&m), logo (theme::image ("logo.png")) {}

void TopBar::drawSeven (juce::Graphics& g, const juce::String& text, float x, float y)
{
    const auto& paths = segments();
    for (int i = 0; i < text.length(); ++i)
    {
        const juce::String lit (litSegments (text[i]));
        // x' = px - 0.1 py + x + 3.2 + 30.4 i, y' = py + y
        const juce::AffineTransform cell (1.0f, -kSlant, x + kIndent + kPitch * (float) i, 0.0f, 1.0f, y);
        for (int s = 0; s < 7; ++s)
        {
            // All seven segments are filled every time, the unlit ones in ledOff, so the display
            // shows its dark segments behind the lit ones.
            g.setColour (lit.containsChar ((juce::juce_wchar) ('a' + s)) ? theme::led : theme::ledOff);
            g.fillPath (paths[(size_t) s], cell);
        }
    }
}

juce::String TopBar::focusCaption (int row)
{
    // Clamped so kPanelNames and kPanelOp are always indexed within their nine entries.
    row = juce::jlimit (0, 8, row);
    auto caption = juce::String (row) + " " + juce::String (kPanelNames[(size_t) row]).toUpperCase();
    // Only operator parameters get a suffix; kPanelOp of 0 reads OP1, 1 reads OP2.
    if (kPanelOp[(size_t) row] >= 0)
        caption << " OP" << (kPanelOp[(size_t) row] + 1);
    return caption;
}

bool TopBar::voiceExists (int n) { return voiceNumber::isValid (n); }

int TopBar::stepVoice (int d) const
{
    const int current = model->voiceNumber();
    // Splits the number into its bank part and slot: 237 gives base 200 and slot 37, and stepping
    // stays within 200 to 299.
    const int base = current - mod100 (current);
    int slot = mod100 (current);
    // At most 100 tries; once the stepping comes back round to the current slot, an existing
    // current voice is returned unchanged.
    for (int tries = 0; tries < 100; ++tries)
    {
        // Wraps inside the bank: slot 99 plus 1 gives 0, slot 0 minus 1 gives 99.
        slot = mod100 (slot + d);
        if (voiceExists (base + slot))
            return base + slot;
    }
    return current;
}

void TopBar::selectVoice (int n) { model->voice->attachment.setValueAsCompleteGesture ((float) n); }

void TopBar::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    setMouseCursor (voiceBox.contains (e.position) || valueBox.contains (e.position)
                        ? juce::MouseCursor::UpDownResizeCursor
                        : juce::MouseCursor::NormalCursor);
    // Repaints on every move because hover highlights and the pressed colour depend on lastMouse.
    repaint();
}

void TopBar::mouseExit (const juce::MouseEvent&) { repaint(); }

void TopBar::mouseDown (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    const auto p = e.position;

    if (voiceBox.contains (p))
    {
        voiceDragging = true;
        // The drag counts steps from the press, so the counter starts at zero for each drag.
        voiceDragSteps = 0;
        return;
    }
    // focusRow is clamped so an out-of-range value still picks one of the nine PANEL parameters.
    auto& focused = *model->panel[(size_t) juce::jlimit (0, 8, model->focusRow)];
    if (valueBox.contains (p))
    {
        dragBound = &focused;
        // The value at the press; mouseDrag measures all travel from here rather than
        // accumulating.
        dragStart = focused.value;
        dragStep = 4.0f;
        dragHorizontal = false;
        // Opened here and closed in mouseUp, so the whole drag reaches the host as one gesture.
        focused.attachment.beginGesture();
        return;
    }

    // Buttons act on the press, not on release; only the two displays start drags.
    if (tuningBox.contains (p))
        openTuningMenu();
    else if (voiceDown.contains (p))
        selectVoice (stepVoice (-1));
    else if (voiceUp.contains (p))
        selectVoice (stepVoice (1));
    else if (valueDown.contains (p) || valueUp.contains (p))
        stepFocusedValue (valueUp.contains (p) ? 1 : -1);
    repaint();
}

void TopBar::stepVoiceBy (int d)
{
    selectVoice (stepVoice (d));
    repaint();
}

void TopBar::stepFocusedValue (int d)
{
    auto& focused = *model->panel[(size_t) juce::jlimit (0, 8, model->focusRow)];
    // Clamped to the parameter's range, so + at the maximum leaves the value as it is.
    focused.attachment.setValueAsCompleteGesture (juce::jlimit (focused.min(), focused.max(), focused.value + (float) d));
    repaint();
}

void TopBar::mouseDrag (const juce::MouseEvent& e)
{
    // Total travel from the press point, rounded to whole units; positive is downward.
    const int travel = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    if (voiceDragging)
    {
        // Upward travel gives positive steps and the division truncates toward zero: 17 units up
        // (-17) gives 2 steps, 7 units up gives 0, 9 units down gives -1.
        const int steps = travel / -(int) kVoiceDragUnits;
        if (steps != voiceDragSteps)
        {
            // Applies only the steps not yet applied, so a fast move of two steps asks stepVoice
            // for d = 2 from the current voice.
            selectVoice (stepVoice (steps - voiceDragSteps));
            voiceDragSteps = steps;
        }
    }
    else if (dragBound != nullptr)
    {
        // The travel is negated so dragging upward raises the value, with dragStep units of travel
        // per step.
        dragBound->dragBy (dragStart, -travel, dragStep);
    }
}

void TopBar::mouseUp (const juce::MouseEvent&)
{
    // Closes the gesture begun when the press landed on the value display.
    if (dragBound != nullptr)
        dragBound->attachment.endGesture();
    dragBound = nullptr;
    voiceDragging = false;
    repaint();
}

void TopBar::drawButton (juce::Graphics& g, juce::Rectangle<float> area, const char* label) const
{
    // lastMouse keeps its last position after the pointer leaves, so isMouseOver() is also
    // required.
    const bool hovered = area.contains (lastMouse) && isMouseOver();
    // A pressed button fills with blue; hovering alone only colours the outline.
    g.setColour (hovered && isMouseButtonDown() ? theme::blue : theme::step3);
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (hovered ? theme::blue : kButtonOutline);
    g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
    g.setColour (theme::text);
    g.setFont (theme::Fonts::get().panel (20.0f, true));
    g.drawText (label, area, juce::Justification::centred, false);
}

juce::String TopBar::getTooltip()
{
    // Empty elsewhere in the bar, so the tooltip appears only over the tuning's box.
    return tuningBox.contains (lastMouse) ? model->processor->tuning().details() : juce::String();
}

// The tuning's box: its name, and the keyboard mapping's file name (or that the keys are laid
// out as usual) beneath it, with a mark that says it opens a menu.
void TopBar::drawTuning (juce::Graphics& g) const
{
    const auto& fonts = theme::Fonts::get();
    const auto tuning = model->processor->tuning();
    const bool hovered = tuningBox.contains (lastMouse) && isMouseOver();

    g.setColour (theme::step2);
    g.fillRoundedRectangle (tuningBox, 3.0f);
    g.setColour (hovered ? theme::blue : theme::rule);
    g.drawRoundedRectangle (tuningBox.reduced (0.5f), 3.0f, 1.0f);

    // The text area: 8 units in from each side and 12 more off the right for the arrow, leaving
    // 148 - 16 - 12 = 120 units.
    const auto inner = tuningBox.reduced (kTuningPadding, 0.0f).withTrimmedRight (kTuningArrowWidth);
    // The name is dimmed while the tuning is 12-tone equal.
    g.setColour (tuning.isTwelveToneEqual() ? theme::textDim : theme::text);
    g.setFont (fonts.panel (15.0f, false));
    g.drawText (tuning.name(), inner.withHeight (tuningBox.getHeight() / 2).translated (0.0f, 6.0f),
                juce::Justification::centredLeft, true);

    const auto& mapping = tuning.mappingSource();
    g.setColour (theme::textFaint);
    g.setFont (fonts.panelSemi (11.0f).withExtraKerningFactor (0.06f));
    // A loaded mapping shows its name; without one a non-equal tuning says it uses the standard
    // keyboard mapping, and 12-tone equal shows nothing.
    g.drawText (mapping ? mapping->name : juce::String (tuning.isTwelveToneEqual() ? "" : "standard keyboard mapping"),
                inner.withTrimmedTop (tuningBox.getHeight() / 2).translated (0.0f, -2.0f), juce::Justification::centredLeft, true);

    // A small downward triangle at the right edge.
    const auto centre = juce::Point<float> (tuningBox.getRight() - kTuningPadding - kTuningArrowWidth / 2, tuningBox.getCentreY());
    juce::Path arrow;
    arrow.addTriangle (centre.x - 4.0f, centre.y - 2.0f, centre.x + 4.0f, centre.y - 2.0f, centre.x, centre.y + 3.0f);
    g.setColour (theme::textDim);
    g.fillPath (arrow);
}

void TopBar::paint (juce::Graphics& g)
{
    const auto& fonts = theme::Fonts::get();

    g.fillAll (theme::ground);
    g.setColour (theme::rule);
    // A one-unit rule along the bottom of the bar, across its 960 units.
    g.fillRect (0, 91, 960, 1);

    if (logo.isValid())
    {
        const float w = (float) logo.getWidth(), h = (float) logo.getHeight();
        // The largest scale that fits 64 units high and 263 wide, never above 1: a 500 by 128 logo
        // gives min(1, 0.5, 0.526) = 0.5.
        const float m = juce::jmin (1.0f, 64.0f / h, 263.0f / w);
        // Placed at x 18 and centred vertically within the 64-unit band that starts at y 14.
        g.drawImageTransformed (logo,
                                juce::AffineTransform::scale (m).translated (18.0f, 14.0f + (64.0f - h * m) / 2.0f));
    }

    g.setColour (theme::textDim);
    g.setFont (fonts.panelSemi (12.0f).withExtraKerningFactor (0.14f));
    g.drawText ("TUNING", juce::Rectangle<float> (tuningBox.getX(), 10, 120, 16), juce::Justification::centredLeft, false);
    g.drawText ("VOICE", juce::Rectangle<float> (452, 10, 120, 16), juce::Justification::centredLeft, false);
    g.drawText (focusCaption (model->focusRow), juce::Rectangle<float> (660, 10, 220, 16),
                juce::Justification::centredLeft, false);

    for (const auto& box : { voiceBox, valueBox })
    {
        g.setColour (kDisplayFill);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (theme::rule);
        g.drawRoundedRectangle (box.reduced (0.5f), 3.0f, 1.0f);
    }

    // Only the slot within the bank is shown: voice 237 reads 37, voice 5 reads 05.
    const auto voiceDigits = juce::String (mod100 (model->voiceNumber())).paddedLeft ('0', 2);
    drawSeven (g, voiceDigits, voiceBox.getX() + 8, voiceBox.getY() + 8);

    const auto& focused = *model->panel[(size_t) juce::jlimit (0, 8, model->focusRow)];
    // Rounded and right-aligned in three cells padded with spaces, so 7 shows as two unlit cells
    // then 7.
    const auto valueDigits = juce::String (juce::roundToInt (focused.value)).paddedLeft (' ', 3);
    drawSeven (g, valueDigits, valueBox.getX() + 6, valueBox.getY() + 8);

    drawTuning (g);
    drawButton (g, voiceDown, "-");
    drawButton (g, voiceUp, "+");
    drawButton (g, valueDown, "-");
    drawButton (g, valueUp, "+");
}

} // namespace editor
