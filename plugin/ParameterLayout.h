#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The identifiers of the host parameters: the keys of the saved state and the
// names the editor binds its controls to. The nine panel parameters' identifiers
// are the panel mapping's (panel::kIds).
namespace parameterId
{
inline constexpr const char* voice = "voice";
inline constexpr const char* vibrato = "vibrato";
inline constexpr const char* sustain = "sustain";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* portamento = "portamento";
inline constexpr const char* sub = "sub";
inline constexpr const char* filterType = "filterType";
inline constexpr const char* filterMode = "filterMode";
inline constexpr const char* filterCutoff = "filterCutoff";
inline constexpr const char* filterResonance = "filterResonance";
inline constexpr const char* subLevel = "subLevel";
inline constexpr const char* bendRange = "bendRange";
inline constexpr const char* tuning = "tuning";
inline constexpr const char* analog = "analog";
inline constexpr const char* gain = "gain";
} // namespace parameterId

// The 24 host parameters in host order: identifiers, names, ranges, defaults and
// value texts. The panel parameters' defaults and the vibrato and sustain defaults
// are those of the first FACTORY voice; the "voice" parameter's text is the name
// of the program it selects.
namespace parameterLayout
{

juce::AudioProcessorValueTreeState::ParameterLayout create (std::function<juce::String (int)> programName);

} // namespace parameterLayout
