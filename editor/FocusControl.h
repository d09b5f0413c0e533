#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace editor
{

class TopBar;
class VoiceChart;
class SynthPanel;
class EffectsBar;
class FilterStrip;
class KeyboardView;

// One control of a custom-painted panel as the keyboard and assistive software see
// it: a transparent component over the control's area that takes the keyboard
// focus (drawing a ring while it has it), turns keys into the control's actions
// and describes the control by role, title and value. The mouse passes through
// it to the panel below.
//
// Keys: Up and Right step up (Down and Left down), or move through a grid when
// the control has one; Page Up and Page Down take ten steps; Home and End go to
// either end; Space and Return press. Keys it has no action for are passed on.
class FocusControl : public juce::Component
{
public:
    struct Actions
    {
        juce::AccessibilityRole role = juce::AccessibilityRole::button;
        std::function<juce::String()> value;     // the value as text
        std::function<void (int steps)> step;    // +1 up, -1 down
        std::function<void (int steps)> across;  // Left and Right, when they differ from step
        bool upStepsDown = false;                // Up takes a step down (a list numbered downwards)
        int pageSteps = 10;
        std::function<void (bool end)> jump;     // Home (false) and End (true)
        std::function<void()> press;
        std::function<bool()> shown;             // whether the control is on screen now
    };

    FocusControl (const juce::String& title, Actions);

    // The actions of a bound parameter: a switch toggles, a choice steps and cycles, a value steps
    // by its interval (a hundredth of its range when it has none).
    static Actions forParameter (Bound&);

    const Actions actions;

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

    // Shows or hides the control with what its panel shows.
    void update();

    static constexpr float kRingThickness = 2.0f;

    // The description assistive software gets (through createAccessibilityHandler, once the
    // control is in a window).
    std::unique_ptr<juce::AccessibilityHandler> makeAccessibilityHandler();

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override { return makeAccessibilityHandler(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusControl)
};

// Every control of the editor's panels, placed over its area in the parent of the panels (whose
// coordinates the panels' bounds are in), in reading order.
std::vector<std::unique_ptr<FocusControl>> makeFocusControls (Model&, TopBar&, VoiceChart&, SynthPanel&, EffectsBar&,
                                                              FilterStrip&, KeyboardView&);

} // namespace editor
