/*
 * Draws the vintage filter panel and edits its type, mode, cutoff and resonance through their
 * bounds. The type menu always responds; the mode buttons and sliders respond only while filterOn
 * sees a type of 1 or more. A slider drag works in the parameter's 0..1 range from its value at
 * the press, inside a gesture that mouseUp ends. The last mouse position is kept for paint's hover
 * highlights, and paint redraws from the model's current values.
 */
#include "FilterStrip.h"

#include "Theme.h"

namespace editor
{
namespace
{

const juce::Colour kScrew { 0xff2a2f3d };
const juce::Colour kTrackOff { 0xff2d3242 };


// Clamps to the bound's range and sends the value as one whole gesture, for single edits such as a
// menu choice, a mode click or a double-click reset.
void setComplete (Bound& bound, float value)
{
    bound.attachment.setValueAsCompleteGesture (juce::jlimit (bound.min(), bound.max(), value));
}

} // namespace

FilterStrip::FilterStrip (Model& m) : model (&m) {}

// Type 0 means off; the value is rounded, so 0.6 already counts as on.
bool FilterStrip::filterOn() const { return juce::roundToInt (model->filterType->value) >= 1; }

Bound& FilterStrip::sliderBound (int slider) const
{
    return slider == 0 ? *model->filterCutoff : *model->filterResonance;
}

int FilterStrip::sliderAt (juce::Point<float> p) const
{
    // Cutoff is tested first, so it wins wherever the two areas overlap.
    if (cutoffArea.contains (p))
        return 0;
    if (resonanceArea.contains (p))
        return 1;
    return -1;
}

juce::PopupMenu FilterStrip::typeMenu() const
{
    // The current type is clamped into the list so an out-of-range value still ticks an item. Item
    // ids are index plus one, because a result of 0 means the menu was dismissed.
    const int current = juce::jlimit (0, (int) kTypes.size() - 1, juce::roundToInt (model->filterType->value));
    juce::PopupMenu menu;
    // A menu without a parent component draws with its own look, not the one it is opened from.
    menu.setLookAndFeel (&getLookAndFeel());
    for (int i = 0; i < (int) kTypes.size(); ++i)
        menu.addItem (i + 1, kTypes[(size_t) i], true, i == current);
    return menu;
}

void FilterStrip::typeMenuResult (int result)
{
    // Dismissed with no choice; otherwise the id minus one is the type index.
    if (result == 0)
        return;
    setComplete (*model->filterType, (float) (result - 1));
    repaint();
}

void FilterStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (typeButton.contains (p))
    {
        // The menu returns later, so the SafePointer turns the callback into a no-op if the strip
        // has been deleted by then.
        juce::Component::SafePointer<FilterStrip> strip (this);
        typeMenu().showMenuAsync (juce::PopupMenu::Options()
                                .withTargetComponent (this)
                                .withTargetScreenArea (localAreaToGlobal (typeButton).toNearestInt()),
                            [strip] (int result)
                            {
                                if (strip != nullptr)
                                    strip->typeMenuResult (result);
                            });
        return;
    }
    // While the filter is off, only the type button responds.
    if (! filterOn())
        return;

    if (lpfButton.contains (p) || hpfButton.contains (p))
    {
        // LPF writes 0 and HPF 1, the mode index that paint compares against.
        setComplete (*model->filterMode, lpfButton.contains (p) ? 0.0f : 1.0f);
        repaint();
        return;
    }
    if (const int s = sliderAt (p); s >= 0)
    {
        auto& bound = sliderBound (s);
        dragSlider = s;
        // The start is kept in 0..1, so a drag moves linearly through the parameter's normalised
        // range, whatever its skew.
        dragStartNorm = bound.parameter->convertTo0to1 (bound.value);
        bound.attachment.beginGesture();
    }
}

void FilterStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragSlider < 0)
        return;
    auto& bound = sliderBound (dragSlider);
    const float travel = (float) juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    // From a start of 0.5, moving right by a quarter of kSweep pixels gives 0.75; Shift divides by
    // kFineSweep instead. The result is clamped to 0..1 before it is turned back into a parameter
    // value.
    const float n = juce::jlimit (0.0f, 1.0f, dragStartNorm + travel / (e.mods.isShiftDown() ? kFineSweep : kSweep));
    bound.attachment.setValueAsPartOfGesture (bound.parameter->convertFrom0to1 (n));
    repaint();
}

void FilterStrip::mouseUp (const juce::MouseEvent&)
{
    if (dragSlider >= 0)
        sliderBound (dragSlider).attachment.endGesture();
    // The repaint clears the highlight that marked the dragged slider.
    dragSlider = -1;
    repaint();
}

void FilterStrip::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! filterOn())
        return;
    if (const int s = sliderAt (e.position); s >= 0)
    {
        auto& bound = sliderBound (s);
        // getDefaultValue is normalised, so it is mapped back to the parameter's range before
        // setComplete clamps and sends it.
        setComplete (bound, bound.parameter->convertFrom0to1 (bound.parameter->getDefaultValue()));
    }
}

void FilterStrip::mouseMove (const juce::MouseEvent& e)
{
    lastMouse = e.position;
    const bool on = filterOn();
    if (on && sliderAt (e.position) >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (typeButton.contains (e.position) || (on && (lpfButton.contains (e.position) || hpfButton.contains (e.position))))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void FilterStrip::mouseExit (const juce::MouseEvent&)
{
    // paint also requires isMouseOver, so hover highlights go out once the mouse leaves even
    // though the point is only reset to the origin.
    lastMouse = {};
    repaint();
}

void FilterStrip::paint (juce::Graphics& g)
{
    const auto& fonts = theme::Fonts::get();
    const bool on = filterOn();
    const auto faint = theme::textFaint.withAlpha ((juce::uint8) 0x99);

    g.fillAll (theme::ground);
    g.setColour (theme::step1);
    g.fillRoundedRectangle (panelBox, 4.0f);
    g.setColour (theme::rule);
    g.drawRoundedRectangle (panelBox.reduced (0.5f), 4.0f, 1.0f);

    // Two screws, 9 pixels in from each end of the panel, each a dot with a slot across it.
    for (const float cx : { panelBox.getX() + 9.0f, panelBox.getRight() - 9.0f })
    {
        const float cy = panelBox.getCentreY();
        g.setColour (kScrew);
        g.fillEllipse (cx - 3.0f, cy - 3.0f, 6.0f, 6.0f);
        g.setColour (theme::step1);
        g.fillRect (cx - 2.0f, cy - 0.5f, 4.0f, 1.0f);
    }

    if (on)
    {
        g.setColour (theme::led.withAlpha ((juce::uint8) 0x59));
        g.fillEllipse (31, 26, 14, 14);
    }
    g.setColour (on ? theme::led : theme::ledOff);
    g.fillEllipse (34, 29, 8, 8);

    g.setColour (theme::text);
    g.setFont (fonts.panel (14.0f, true).withExtraKerningFactor (0.12f));
    g.drawText ("VINTAGE FILTER", juce::Rectangle<float> (52, 14, 140, 18), juce::Justification::centredLeft, false);
    g.setColour (theme::textFaint);
    g.setFont (fonts.panelSemi (10.5f).withExtraKerningFactor (0.12f));
    g.drawText ("AFTER THE SYNTH", juce::Rectangle<float> (52, 32, 140, 14), juce::Justification::centredLeft, false);

    // Type button.
    const bool typeHovered = typeButton.contains (lastMouse) && isMouseOver();
    g.setColour (typeHovered ? theme::step3 : theme::step2);
    g.fillRoundedRectangle (typeButton, 3.0f);
    // The outline is grey only when the filter is off and the button is not hovered; otherwise it
    // is blue.
    g.setColour (! on && ! typeHovered ? theme::rule : theme::blue);
    g.drawRoundedRectangle (typeButton.reduced (0.5f), 3.0f, 1.0f);
    const auto& b = typeButton;
    g.setColour (theme::textDim);
    g.setFont (fonts.panelSemi (10.5f).withExtraKerningFactor (0.12f));
    g.drawText ("TYPE", juce::Rectangle<float> (b.getX() + 10, b.getY(), 34, b.getHeight()),
                juce::Justification::centredLeft, false);
    g.setColour (theme::text);
    g.setFont (fonts.panel (15.0f, true).withExtraKerningFactor (0.06f));
    // The same clamp as typeMenu, so an out-of-range value still names a type.
    g.drawText (kTypes[(size_t) juce::jlimit (0, (int) kTypes.size() - 1, juce::roundToInt (model->filterType->value))],
                juce::Rectangle<float> (b.getX() + 44, b.getY(), b.getWidth() - 66, b.getHeight()),
                juce::Justification::centredLeft, false);
    {
        const float cx = b.getRight() - 15.0f, cy = b.getCentreY();
        juce::Path triangle;
        triangle.addTriangle (cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 3);
        g.setColour (theme::textDim);
        g.fillPath (triangle);
    }

    // LPF / HPF.
    const int mode = juce::roundToInt (model->filterMode->value);
    for (int m = 0; m < 2; ++m)
    {
        const auto area = m == 0 ? lpfButton : hpfButton;
        const bool current = m == mode;
        // The chosen mode is highlighted only while the filter is on; when off, both buttons look
        // unselected and their text is faint.
        g.setColour (current && on ? theme::blue.withAlpha ((juce::uint8) 0x2e) : theme::step2);
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (current && on ? theme::blue : theme::rule);
        g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (! on ? faint : current ? theme::text : theme::textDim);
        g.setFont (fonts.panel (14.0f, true).withExtraKerningFactor (0.08f));
        g.drawText (m == 0 ? "LPF" : "HPF", area, juce::Justification::centred, false);
    }

    // Sliders.
    for (int k = 0; k < 2; ++k)
    {
        const float x0 = 486.0f + 228.0f * (float) k;
        auto& bound = sliderBound (k);
        const bool hovered = (k == 0 ? cutoffArea : resonanceArea).contains (lastMouse) && isMouseOver();
        // The highlight stays on while the slider is dragged, even after the mouse leaves its
        // area.
        if (on && (hovered || dragSlider == k))
        {
            g.setColour (theme::step2);
            g.fillRoundedRectangle (x0, 14, 212, 36, 3.0f);
        }
        g.setColour (on ? theme::textDim : faint);
        g.setFont (fonts.panelSemi (11.0f).withExtraKerningFactor (0.12f));
        g.drawText (k == 0 ? "CUTOFF" : "RESONANCE", juce::Rectangle<float> (x0 + 8, 14, 204, 18),
                    juce::Justification::centredLeft, false);
        g.setColour (on ? theme::text : faint);
        g.setFont (fonts.panelSemi (15.0f));
        const float n = bound.parameter->convertTo0to1 (bound.value);
        g.drawText (bound.parameter->getText (n, 0), juce::Rectangle<float> (x0, 14, 204, 18),
                    juce::Justification::centredRight, false);
        g.setColour (theme::step3);
        g.fillRoundedRectangle (x0 + 8, 40, 196, 4, 2.0f);
        g.setColour (on ? theme::blue : kTrackOff);
        // The fill width follows the normalised value and is never under 4 pixels, so zero still
        // shows a small stub; n = 0.5 fills 98 of the 196.
        g.fillRoundedRectangle (x0 + 8, 40, juce::jmax (196.0f * n, 4.0f), 4, 2.0f);
    }
}

} // namespace editor
