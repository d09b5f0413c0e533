/*
 * Model.cpp binds each processor parameter the editor uses to a Bound. A Bound's attachment
 * callback stores the new real value and then fires the Bound's onChange. Model routes every
 * Bound's onChange to its own single onChange, so one handler can repaint every panel.
 */
#include "Model.h"

#include "PanelMapping.h"
#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "VoiceNumber.h"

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
    // Travel is converted to whole steps, with halves rounded away from zero: travel 25 at 10
    // units per step gives 2.5, which rounds to 3, and travel -25 gives -3. The result is then
    // clamped to the range.
    const auto steps = std::round ((float) travel / unitsPerStep);
    attachment.setValueAsPartOfGesture (juce::jlimit (min(), max(), startValue + steps));
}

Model::Model (PluginProcessor& owner) : processor (&owner)
{
    voice = bind (parameterId::voice);
    for (size_t row = 0; row < panel.size(); ++row)
        panel[row] = bind (::panel::kIds[row]);
    vibrato = bind (parameterId::vibrato);
    sustain = bind (parameterId::sustain);
    reverb = bind (parameterId::reverb);
    portamento = bind (parameterId::portamento);
    tuning = bind (parameterId::tuning);
    bendRange = bind (parameterId::bendRange);
    gain = bind (parameterId::gain);
    sub = bind (parameterId::sub);
    subLevel = bind (parameterId::subLevel);
    filterType = bind (parameterId::filterType);
    filterMode = bind (parameterId::filterMode);
    filterCutoff = bind (parameterId::filterCutoff);
    filterResonance = bind (parameterId::filterResonance);
}

// A stored value of 12.6 rounds to 13, and the result is clamped to 0..kCount-1.
int Model::voiceNumber() const { return juce::jlimit (0, voiceNumber::kCount - 1, (int) std::lround (voice->value)); }

std::unique_ptr<Bound> Model::bind (const char* id)
{
    auto* parameter = processor->parameters.getParameter (id);
    jassert (parameter != nullptr); // every bound identifier is in the layout
    auto bound = std::make_unique<Bound> (*parameter);
    // Model owns every Bound, so the captured this outlives the callback.
    bound->onChange = [this]
    {
        if (onChange)
            onChange();
    };
    // This runs after onChange is set, so the initial value goes through the relay.
    // Model::onChange is still empty during construction, which the if in the relay tolerates.
    bound->start();
    return bound;
}

} // namespace editor
