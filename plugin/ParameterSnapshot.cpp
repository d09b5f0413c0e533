/*
 * The constructor records each processor parameter as ranged and seeds its slot with the default's
 * real value. update then copies in the current values that are finite, and real and integer read
 * a slot by host index.
 */
#include "ParameterSnapshot.h"

#include <cmath>

namespace
{
    float realValue (const juce::RangedAudioParameter& parameter, float normalised)
    {
        // A value that is not finite is passed through unconverted, so the caller's isfinite check
        // rejects it.
        return std::isfinite (normalised) ? parameter.convertFrom0to1 (normalised) : normalised;
    }
} // namespace

ParameterSnapshot::ParameterSnapshot (const juce::AudioProcessor& processor)
    : values ((size_t) processor.getParameters().size())
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        jassert (ranged != nullptr);
        parameters.push_back (ranged);
        // The default is stored before the first update, so a parameter that is not finite at
        // construction keeps its default.
        values[parameters.size() - 1].store (ranged->convertFrom0to1 (ranged->getDefaultValue()));
    }
    update();
}

void ParameterSnapshot::update()
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const float value = realValue (*parameters[i], parameters[i]->getValue());
        if (std::isfinite (value))
            values[i].store (value, std::memory_order_relaxed);
    }
}

float ParameterSnapshot::real (const juce::AudioProcessorParameter& parameter) const
{
    // The host index equals the vector position, because both come from getParameters in order.
    return values[(size_t) parameter.getParameterIndex()].load (std::memory_order_relaxed);
}

int ParameterSnapshot::integer (const juce::AudioProcessorParameter& parameter) const
{
    // nearbyint uses the current rounding mode, by default ties to even: 0.5 gives 0 and 1.5 gives
    // 2.
    return (int) std::nearbyint (real (parameter));
}
