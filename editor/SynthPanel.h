#pragma once

#include "Model.h"
#include "VoiceRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace editor
{

// The voice editor, on two pages. PANEL: the nine PANEL parameters as rows
// dragged vertically, with an envelope preview of both operators. DEEP EDIT:
// thirty rows over the fields of the edit-buffer voice, dragged horizontally,
// the waveform buttons of each operator and RANDOM.
class SynthPanel : public juce::Component
{
public:
    // One DEEP EDIT row: a field of the voice, or (link >= 0) the PANEL
    // parameter that stands for that field.
    struct DeepRow
    {
        juce::String label;
        int op = -1; // 0 OP1, 1 OP2, -1 common
        int min = 0, max = 0;
        int link = -1; // index into Model::panel, or -1
        std::function<int (const pss::VoiceRecord&)> get;
        std::function<void (pss::VoiceRecord&, int)> set;
        bool inverted = false; // shown as 15 - value
    };

    // The 13 rows of OP1, the same 13 of OP2, then the 4 common rows.
    static std::vector<DeepRow> deepRows();

    // Hit areas include their left and top edges, not their right and bottom ones.
    static inline const juce::Rectangle<float> panelTab { 200, 4, 50, 20 };
    static inline const juce::Rectangle<float> deepTab { 252, 4, 64, 20 };
    static inline const juce::Rectangle<float> randomButton { 246, 316, 68, 17 };

    static constexpr int kOperatorRows = 13;
    static constexpr float kPanelStep = 4.0f;   // vertical travel per PANEL step
    static constexpr float kDeepSweep = 80.0f;  // horizontal travel over a deep row's range
    static constexpr float kDeepMinStep = 2.0f; // at least this much travel per deep step

    static juce::Rectangle<float> panelRow (int r);
    static juce::Rectangle<float> deepRow (int i);
    static juce::Rectangle<float> waveButton (int op, int w);

    static int panelRowAt (juce::Point<float>);
    static int deepRowAt (juce::Point<float>);

    explicit SynthPanel (Model&);

    // The value a deep row shows (before inversion): the linked parameter or the voice's field.
    int deepValue (int i) const;

    // Sets deep row i (clamped to its range) as a drag would: the linked parameter, or the
    // voice's field through the edit ring.
    void setDeepValue (int i, int value);

    // Sets an operator's waveform (0 to 3), as a click on its button does.
    void setWaveform (int op, int waveform);

    // Replaces the voice-sourced bytes with bytes of random stock voices, keeps
    // the carrier audible and updates the PANEL parameters to match.
    void randomise();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    Model* model;
    std::vector<DeepRow> rows;
    int hoverRow = -1;
    int hoverDeep = -1;
    int dragRow = -1;
    Bound* dragBound = nullptr;
    float dragStart = 0.0f;
    float dragStep = kPanelStep;
    bool dragHorizontal = false;
    int dragStartValue = 0;
    juce::Point<float> lastMouse;

private:
    static float deepStep (const DeepRow&);
    void pushChanges (const pss::VoiceRecord& changed);
    void paintPanelPage (juce::Graphics&, const pss::VoiceRecord&);
    void paintDeepPage (juce::Graphics&, const pss::VoiceRecord&);

    juce::Random random;
    bool randomSeeded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPanel)
};

} // namespace editor
