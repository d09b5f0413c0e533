#include "EffectsBar.h"

#include "Theme.h"

namespace editor
{

EffectsBar::EffectsBar (Model& m) : model (&m) {}

void EffectsBar::paint (juce::Graphics& g)
{
    g.fillAll (theme::ground);
}

} // namespace editor
