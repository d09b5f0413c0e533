#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The post filter's type, mode, cutoff and resonance. For now only its background.
class FilterStrip : public juce::Component
{
public:
    explicit FilterStrip (Model&);

    void paint (juce::Graphics&) override;

    Model* model;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterStrip)
};

} // namespace editor
