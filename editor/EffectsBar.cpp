/*
 * A bar of five toggle buttons and four readouts, each tied to a model parameter through its
 * Bound. Static hit tests turn a point into a button or readout index from the fixed layout
 * constants. mouseDown either toggles a button as one complete gesture or opens a gesture on a
 * readout, mouseDrag moves the readout by vertical travel, and mouseUp closes the gesture. paint
 * reads the bound values afresh each time, so it always shows what the model holds.
 */
#include "EffectsBar.h"

#include "Theme.h"

#include <cmath>

namespace editor
{
namespace
{

const juce::Colour kButtonOutline { 0xff2d3242 };

constexpr const char* kButtonNames[] { "VIBRATO", "SUSTAIN", "REVERB", "PORTAMENTO", "SUB" };
constexpr const char* kKnobNames[] { "SUB LEVEL", "TUNE", "BEND", "VOLUME" };

juce::String decibels (float value)
{
    // Only non-negative values get a "+"; negative ones carry the minus from the number itself, so
    // 0 shows "+0.0 dB" and -6 shows "-6.0 dB".
    return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

} // namespace

EffectsBar::EffectsBar (Model& m) : model (&m) {}

int EffectsBar::buttonAt (juce::Point<float> p)
{
    // The row is checked first, since all buttons share it. Buttons sit kButtonPitch apart but are
    // kButtonWidth wide, so the 8-pixel gaps return -1: x = 126 lies between button 0 (16 to 124)
    // and button 1 (132 to 240).
    if (p.y < kButtonTop || p.y >= kButtonTop + kButtonHeight)
        return -1;
    for (int i = 0; i < 5; ++i)
    {
        const float x = kButtonX + kButtonPitch * (float) i;
        if (p.x >= x && p.x < x + kButtonWidth)
            return i;
    }
    return -1;
}

int EffectsBar::knobAt (juce::Point<float> p)
{
    if (p.y < kKnobTop || p.y >= kKnobTop + kKnobHeight)
        return -1;
    for (int i = 0; i < 4; ++i)
        if (p.x >= kKnobX[i] && p.x < kKnobX[i] + kKnobWidth)
            return i;
    return -1;
}

Bound& EffectsBar::buttonBound (int button) const
{
    switch (button)
    {
        case 0: return *model->vibrato;
        case 1: return *model->sustain;
        case 2: return *model->reverb;
        case 3: return *model->portamento;
        // Any index other than 0 to 3 falls to the sub switch, as any other than 0 to 2 falls to
        // volume in knobBound.
        default: return *model->sub;
    }
}

Bound& EffectsBar::knobBound (int knob) const
{
    switch (knob)
    {
        case 0: return *model->subLevel;
        case 1: return *model->tuning;
        case 2: return *model->bendRange;
        default: return *model->gain;
    }
}

juce::String EffectsBar::knobText (int knob) const
{
    const float v = knobBound (knob).value;
    switch (knob)
    {
        case 1:
        {
            // Tuning shows "+" only above zero, so 0 reads "0" and -5 reads "-5"; bend range gets
            // a "±" before its rounded value.
            const int t = juce::roundToInt (v);
            return (t > 0 ? "+" : "") + juce::String (t);
        }
        case 2: return juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (juce::roundToInt (v));
        default: return decibels (v);
    }
}

juce::String EffectsBar::buttonCaption (int button) const
{
    if (button != 4)
        return kButtonNames[button];
    // Sub holds a choice from 0 to 2; 2 gives "SUB -2", and 0 gives the bare name.
    const int choice = juce::roundToInt (model->sub->value);
    return choice == 0 ? juce::String ("SUB") : "SUB -" + juce::String (choice);
}

void EffectsBar::mouseDown (const juce::MouseEvent& e)
{
    if (const int b = buttonAt (e.position); b >= 0)
    {
        auto& bound = buttonBound (b);
        float next;
        // Sub cycles 0, 1, 2, 0: a value of 2 gives (2 + 1) % 3 = 0. The other switches flip
        // across 0.5, and the result is clamped to the parameter's range before it is sent.
        if (b == 4)
            next = (float) ((juce::roundToInt (bound.value) + 1) % 3);
        else
            next = bound.value > 0.5f ? 0.0f : 1.0f;
        bound.attachment.setValueAsCompleteGesture (juce::jlimit (bound.min(), bound.max(), next));
        repaint();
        return;
    }
    if (const int k = knobAt (e.position); k >= 0)
    {
        dragBound = &knobBound (k);
        // The start value and step are kept so mouseDrag works from the press position each time
        // instead of summing deltas; the gesture begun here is ended in mouseUp.
        dragStart = dragBound->value;
        dragStep = kKnobStep[k];
        dragHorizontal = false;
        dragBound->attachment.beginGesture();
    }
}

void EffectsBar::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBound == nullptr)
        return;
    // Screen y grows downward, so the offset is negated: dragging up 12 pixels passes +12, with
    // the step of the readout that was pressed.
    dragBound->dragBy (dragStart, -juce::roundToInt (e.position.y - e.mouseDownPosition.y), dragStep);
}

void EffectsBar::mouseUp (const juce::MouseEvent&)
{
    if (dragBound != nullptr)
        dragBound->attachment.endGesture();
    // Cleared even when no drag was running, so a drag that follows a button press changes
    // nothing.
    dragBound = nullptr;
}

void EffectsBar::mouseMove (const juce::MouseEvent& e)
{
    const int k = knobAt (e.position);
    // The cursor and repaint change only when the hovered readout changes, not on every move.
    if (k != hoverKnob)
    {
        hoverKnob = k;
        setMouseCursor (k >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void EffectsBar::mouseExit (const juce::MouseEvent&)
{
    hoverKnob = -1;
    repaint();
}

void EffectsBar::paint (juce::Graphics& g)
{
    const auto& fonts = theme::Fonts::get();

    g.fillAll (theme::ground);
    g.setColour (theme::rule);
    g.fillRect (0, 0, 960, 1);

    for (int i = 0; i < 5; ++i)
    {
        const float x = kButtonX + kButtonPitch * (float) i;
        // Sub is lit for any non-zero choice; the others above 0.5, the same threshold mouseDown
        // toggles across.
        const bool on = i == 4 ? juce::roundToInt (model->sub->value) != 0 : buttonBound (i).value > 0.5f;
        const juce::Rectangle<float> area (x, kButtonTop, kButtonWidth, kButtonHeight);
        g.setColour (theme::step3);
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (on ? theme::blue : kButtonOutline);
        g.drawRoundedRectangle (area.reduced (0.5f), 3.0f, 1.0f);
        if (on)
        {
            g.setColour (theme::led.withAlpha ((juce::uint8) 0x59));
            g.fillRoundedRectangle (x + 40, 23, 28, 11, 3.0f);
        }
        g.setColour (on ? theme::led : theme::ledOff);
        g.fillRoundedRectangle (x + 43, 26, 22, 5, 1.0f);
        g.setColour (theme::text);
        g.setFont (fonts.panel (14.0f, true).withExtraKerningFactor (0.1f));
        g.drawText (buttonCaption (i), juce::Rectangle<float> (x, 34, 108, 32), juce::Justification::centred, false);
    }

    for (int k = 0; k < 4; ++k)
    {
        const float x = kKnobX[k];
        if (k == hoverKnob)
        {
            g.setColour (theme::step2);
            g.fillRoundedRectangle (x, kKnobTop, kKnobWidth, kKnobHeight, 3.0f);
        }
        g.setColour (theme::textDim);
        g.setFont (fonts.panelSemi (12.0f).withExtraKerningFactor (0.14f));
        g.drawText (kKnobNames[k], juce::Rectangle<float> (x, 12, 68, 22), juce::Justification::centred, false);
        g.setColour (theme::text);
        g.setFont (fonts.panelSemi (19.0f));
        g.drawText (knobText (k), juce::Rectangle<float> (x, 34, 68, 34), juce::Justification::centred, false);
    }
}

} // namespace editor
