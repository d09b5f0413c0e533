/*
 * Formats the texts shown for the cutoff and resonance parameters.
 */
#include "ParameterText.h"

#include <cmath>

namespace parameterText
{

juce::String cutoff (float hz)
{
    if (hz < 1000.0f)
        return juce::String ((int) std::lround (hz)) + " Hz";

    const float khz = hz / 1000.0f;
    // The decimals are fixed: 2000 Hz gives "2.00 kHz", and 15000 Hz gives "15.0 kHz".
    return juce::String (khz, hz < 10000.0f ? 2 : 1) + " kHz";
}

juce::String resonance (float amount)
{
    const float percent = amount * 100.0f;
    return juce::String ((int) std::nearbyint (percent)) + "%";
}

} // namespace parameterText
