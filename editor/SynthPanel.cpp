#include "SynthPanel.h"

#include "Theme.h"

namespace editor
{

SynthPanel::SynthPanel (Model& m) : model (&m) {}

void SynthPanel::paint (juce::Graphics& g)
{
    const auto frame = getLocalBounds().toFloat();
    g.setColour (theme::step2);
    g.fillRoundedRectangle (frame, 4.0f);
    g.setColour (theme::rule);
    g.drawRoundedRectangle (frame.reduced (0.5f), 4.0f, 1.0f);
}

} // namespace editor
