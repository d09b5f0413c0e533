#pragma once

#include "Model.h"
#include "TuningMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The strip across the top: the logo, the tuning (a box that opens its menu) and
// two LED displays, the current voice within its bank and the value of the
// focused PANEL parameter, each with a "-" and a "+" button and a vertical drag
// on the display itself.
class TopBar : public juce::Component,
               public juce::TooltipClient
{
public:
    // Hit areas include their left and top edges, not their right and bottom ones.
    static inline const juce::Rectangle<float> voiceBox { 452, 28, 74, 56 };
    static inline const juce::Rectangle<float> valueBox { 660, 28, 104, 56 };
    static inline const juce::Rectangle<float> voiceDown { 560, 34, 34, 30 };
    static inline const juce::Rectangle<float> voiceUp { 598, 34, 34, 30 };
    static inline const juce::Rectangle<float> valueDown { 790, 34, 34, 30 };
    static inline const juce::Rectangle<float> valueUp { 828, 34, 34, 30 };
    static inline const juce::Rectangle<float> tuningBox { 292, 28, 148, 56 };

    static constexpr float kVoiceDragUnits = 8.0f; // vertical travel per voice step

    explicit TopBar (Model&);

    // Draws the characters of `text` as slanted seven-segment digits, the first
    // cell's top-left corner at (x, y): lit segments in `led`, the others in `ledOff`.
    static void drawSeven (juce::Graphics&, const juce::String& text, float x, float y);

    // The focused parameter's caption: "0 ATTACK OP1", "8 TOTAL LEVEL".
    static juce::String focusCaption (int row);

    // True for the numbers that name a voice: FACTORY and USER, and TECHNO/ELECTRO up to its count.
    static bool voiceExists (int n);

    // What the - and + buttons do: the voice d existing voices on within its bank, and the
    // focused PANEL row's value d steps on.
    void stepVoiceBy (int d);
    void stepFocusedValue (int d);

    // The tuning's menu, under its box.
    void openTuningMenu() { tuningMenu.open (tuningBox); }

    // Over the tuning's box: its name and the files it came from.
    juce::String getTooltip() override;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Model* model;
    juce::Image logo;
    juce::Point<float> lastMouse;
    Bound* dragBound = nullptr; // the value being dragged on valueBox
    float dragStart = 0.0f;
    float dragStep = 4.0f; // vertical travel per value step
    bool dragHorizontal = false;
    bool voiceDragging = false;
    int voiceDragSteps = 0;
    TuningMenu tuningMenu { *model, *this };

private:
    // The first existing voice d, 2d, 3d ... steps from the current one within
    // its bank (wrapping), or the current voice when there is none.
    int stepVoice (int d) const;
    void selectVoice (int n);
    void drawButton (juce::Graphics&, juce::Rectangle<float> area, const char* label) const;
    void drawTuning (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBar)
};

} // namespace editor
