#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The switches (vibrato, sustain, reverb, portamento, sub) and the sub level,
// tuning, bend range and volume readouts. For now only its background.
class EffectsBar : public juce::Component
{
public:
    explicit EffectsBar (Model&);

    void paint (juce::Graphics&) override;

    Model* model;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsBar)
};

} // namespace editor
