#pragma once

#include "FilterCatalogue.h"
#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace editor
{

// The post filter: its power lamp, the type menu, LPF/HPF and the cutoff and
// resonance sliders. Everything but the type menu is inert while the type is OFF.
class FilterStrip : public juce::Component
{
public:
    // Hit areas include their left and top edges, not their right and bottom ones.
    static inline const juce::Rectangle<float> panelBox { 16, 8, 928, 48 };
    static inline const juce::Rectangle<float> typeButton { 196, 16, 132, 32 };
    static inline const juce::Rectangle<float> lpfButton { 348, 16, 54, 32 };
    static inline const juce::Rectangle<float> hpfButton { 404, 16, 54, 32 };
    static inline const juce::Rectangle<float> cutoffArea { 486, 14, 212, 36 };
    static inline const juce::Rectangle<float> resonanceArea { 714, 14, 212, 36 };

    static constexpr float kSweep = 200.0f;      // horizontal travel for the whole range
    static constexpr float kFineSweep = 1000.0f; // the same with Shift held

    // The types as the strip names them, in the order of the host's choices.
    static constexpr std::array<const char*, FilterCatalogue::typeCount> kTypes =
        FilterCatalogue::column (&FilterCatalogue::Entry::stripName);

    explicit FilterStrip (Model&);

    bool filterOn() const;

    // The type menu: items 1, 2, ... for the types in their order, the current one ticked.
    juce::PopupMenu typeMenu() const;

    // What a choice from the type menu does (0: dismissed).
    void typeMenuResult (int result);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    Model* model;
    juce::Point<float> lastMouse;
    int dragSlider = -1; // 0 cutoff, 1 resonance
    float dragStartNorm = 0.0f;

private:
    Bound& sliderBound (int slider) const;
    int sliderAt (juce::Point<float>) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterStrip)
};

} // namespace editor
