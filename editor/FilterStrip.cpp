#include "FilterStrip.h"

#include "Theme.h"

namespace editor
{

FilterStrip::FilterStrip (Model& m) : model (&m) {}

void FilterStrip::paint (juce::Graphics& g)
{
    g.fillAll (theme::ground);
}

} // namespace editor
