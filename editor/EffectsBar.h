#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The switches (vibrato, sustain, reverb, portamento, sub) and the sub level,
// tuning, bend range and volume readouts, dragged vertically.
class EffectsBar : public juce::Component
{
public:
    // Hit areas include their left and top edges, not their right and bottom ones.
    static constexpr float kButtonX = 16.0f, kButtonPitch = 116.0f, kButtonWidth = 108.0f;
    static constexpr float kButtonTop = 14.0f, kButtonHeight = 52.0f;
    static constexpr float kKnobX[4] { 652.0f, 726.0f, 800.0f, 874.0f };
    static constexpr float kKnobWidth = 68.0f, kKnobTop = 12.0f, kKnobHeight = 56.0f;
    static constexpr float kKnobStep[4] { 3.0f, 6.0f, 6.0f, 3.0f }; // vertical travel per value step

    explicit EffectsBar (Model&);

    // The button (0..4) or readout (0..3) under a point, or -1.
    static int buttonAt (juce::Point<float>);
    static int knobAt (juce::Point<float>);

    // The readout's value as shown: "+0.0 dB", "-5", "±12".
    juce::String knobText (int knob) const;
    juce::String buttonCaption (int button) const;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    Model* model;
    Bound* dragBound = nullptr;
    float dragStart = 0.0f;
    float dragStep = 3.0f;
    bool dragHorizontal = false;
    int hoverKnob = -1;

private:
    Bound& buttonBound (int button) const;
    Bound& knobBound (int knob) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsBar)
};

} // namespace editor
