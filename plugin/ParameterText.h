#pragma once

#include <juce_core/juce_core.h>

// Display texts of the parameters whose text is not the framework's default.
namespace parameterText
{

// "20 Hz" .. "999 Hz", then "1.00 kHz" .. "9.99 kHz", then "10.0 kHz" .. "20.0 kHz".
juce::String cutoff (float hz);

// The resonance 0..1 as a whole percentage, ties to even: "0%" .. "100%".
juce::String resonance (float amount);

} // namespace parameterText
