#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The voice browser: one bank of 100 voices as a grid of names, and the USER
// bank's buttons. For now only its frame.
class VoiceChart : public juce::Component
{
public:
    explicit VoiceChart (Model&);

    void paint (juce::Graphics&) override;

    Model* model;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceChart)
};

} // namespace editor
