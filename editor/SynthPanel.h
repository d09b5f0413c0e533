#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace editor
{

// The voice editor: the PANEL and DEEP EDIT pages. For now only its frame.
class SynthPanel : public juce::Component
{
public:
    explicit SynthPanel (Model&);

    void paint (juce::Graphics&) override;

    Model* model;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthPanel)
};

} // namespace editor
