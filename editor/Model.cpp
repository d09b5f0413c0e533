#include "Model.h"

#include "PanelMapping.h"
#include "PluginProcessor.h"

#include <cmath>

namespace editor
{

Bound::Bound (juce::RangedAudioParameter& parameterToBind)
    : parameter (&parameterToBind),
      attachment (parameterToBind,
                  [this] (float newValue)
                  {
                      value = newValue;
                      if (onChange)
                          onChange();
                  },
                  nullptr)
{
}

void Bound::start() { attachment.sendInitialUpdate(); }

void Bound::dragBy (float startValue, int travel, float unitsPerStep)
{
    const auto steps = std::round ((float) travel / unitsPerStep);
    attachment.setValueAsPartOfGesture (juce::jlimit (min(), max(), startValue + steps));
}

Model::Model (PluginProcessor& owner) : processor (&owner)
{
    voice = bind ("voice");
    for (size_t row = 0; row < panel.size(); ++row)
        panel[row] = bind (::panel::kIds[row]);
    vibrato = bind ("vibrato");
    sustain = bind ("sustain");
    reverb = bind ("reverb");
    portamento = bind ("portamento");
    tuning = bind ("tuning");
    bendRange = bind ("bendRange");
    gain = bind ("gain");
    sub = bind ("sub");
    subLevel = bind ("subLevel");
    filterType = bind ("filterType");
    filterMode = bind ("filterMode");
    filterCutoff = bind ("filterCutoff");
    filterResonance = bind ("filterResonance");
}

int Model::voiceNumber() const { return juce::jlimit (0, 299, (int) std::lround (voice->value)); }

std::unique_ptr<Bound> Model::bind (const char* id)
{
    auto* parameter = processor->parameters.getParameter (id);
    jassert (parameter != nullptr); // every bound identifier is in the layout
    auto bound = std::make_unique<Bound> (*parameter);
    bound->onChange = [this]
    {
        if (onChange)
            onChange();
    };
    bound->start();
    return bound;
}

} // namespace editor
