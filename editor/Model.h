#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class PluginProcessor;

// The editor's classes are shared between several files, so they live in the
// named namespace `editor` rather than in anonymous ones.
namespace editor
{

// One processor parameter as the editor sees it: its current value in real
// units, kept up to date on the message thread by the attachment, and the
// attachment through which panels write it (gestures for drags, complete
// gestures for one-shot edits).
struct Bound
{
    explicit Bound (juce::RangedAudioParameter& parameterToBind);

    // Starts listening and stores the parameter's current value.
    void start();

    float min() const { return parameter->getNormalisableRange().start; }
    float max() const { return parameter->getNormalisableRange().end; }

    // A drag step: the value at mouse-down moved by travel / unitsPerStep whole steps (halves
    // away from zero), clamped to the range, sent as part of the gesture.
    void dragBy (float startValue, int travel, float unitsPerStep);

    juce::RangedAudioParameter* parameter;
    std::function<void()> onChange; // after every value change
    float value = 0.0f;             // real (denormalised) units
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (Bound)
};

// The PANEL rows: captions (drawn upper-case) and the operator each row belongs
// to (0 OP1, 1 OP2, -1 none), in the order of Model::panel.
inline constexpr std::array<const char*, 9> kPanelNames {
    "Attack", "Attack", "Decay", "Decay", "Frequency", "Frequency", "Feedback", "Mod level", "Total level"
};
inline constexpr std::array<int, 9> kPanelOp { 0, 1, 0, 1, 0, 1, -1, -1, -1 };

// The processor's parameters bound for the panels, plus the little view state
// the panels share. Every panel holds a pointer to the one Model; any bound
// parameter's change calls onChange.
class Model
{
public:
    explicit Model (PluginProcessor&);

    // The current voice number, rounded (0..299).
    int voiceNumber() const;

    PluginProcessor* processor;
    std::function<void()> onChange;

    std::unique_ptr<Bound> voice;
    std::unique_ptr<Bound> vibrato, sustain, reverb, portamento, tuning, bendRange, gain, sub, subLevel;
    std::unique_ptr<Bound> filterType, filterMode, filterCutoff, filterResonance;
    std::array<std::unique_ptr<Bound>, 9> panel; // "attack1" .. "totalLevel"; the index is the PANEL row

    int focusRow = 0;      // PANEL row last clicked
    bool deepPage = false; // false PANEL, true DEEP EDIT
    int chartBank = 0;     // 0 FACTORY, 1 TECHNO/ELECTRO, 2 USER

private:
    std::unique_ptr<Bound> bind (const char* id);

    JUCE_DECLARE_NON_COPYABLE (Model)
};

} // namespace editor
