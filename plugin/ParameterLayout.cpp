/*
 * Builds the host parameter layout, whose order of add calls fixes each parameter's host index.
 * The order is voice, nine panel integers, four switches, three choices, three floats, then bend
 * range, tuning, analog and gain: 24 in all.
 */
#include "ParameterLayout.h"

#include "FactoryBank.h"
#include "FilterCatalogue.h"
#include "PanelMapping.h"
#include "ParameterText.h"
#include "VoiceNumber.h"

#include <cmath>

namespace parameterLayout
{

namespace
{
    // Every identifier carries version hint 1.
    juce::ParameterID id (const char* name) { return { name, 1 }; }

    // The cutoff knob is exponential from 20 Hz to 20 kHz.
    juce::NormalisableRange<float> cutoffRange()
    {
        // The three lambdas convert from 0..1, convert to 0..1 and snap. Normalised 0.5 gives 20 ×
        // 1000^0.5 ≈ 632 Hz. The 2000 Hz default sits at log(100)/log(1000) ≈ 0.667, and snapping
        // only clamps to 20..20000.
        return { 20.0f, 20000.0f,
                 [] (float start, float end, float normalised) { return start * std::pow (end / start, normalised); },
                 [] (float start, float end, float hz) { return std::log (hz / start) / std::log (end / start); },
                 [] (float start, float end, float hz) { return juce::jlimit (start, end, hz); } };
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout create (std::function<juce::String (int)> programName)
{
    using namespace juce;

    const auto& first = pss::rom::kPresets[0];
    // Integer panel parameters run from 0 to the given maximum. Their default is what panel::read
    // gives for the first factory voice, so the two level parameters default to the inverted
    // level, not the stored attenuation.
    auto panelInt = [&first] (int index, const char* name, int max)
    {
        return std::make_unique<AudioParameterInt> (id (panel::kIds[(size_t) index]), name, 0, max, panel::read (first, index));
    };

    // The filter types in the catalogue's order, which saved projects keep.
    const auto filterTypes = FilterCatalogue::column (&FilterCatalogue::Entry::hostName);

    AudioProcessorValueTreeState::ParameterLayout layout;
    // programName is moved into the text lambda, so the parameter owns the callback for its whole
    // life. Values run from 0 to voiceNumber::kCount - 1 and default to 0.
    layout.add (std::make_unique<AudioParameterInt> (
        id (parameterId::voice), "Program", 0, voiceNumber::kCount - 1, 0,
        AudioParameterIntAttributes().withStringFromValueFunction (
            [programName = std::move (programName)] (int v, int) { return programName (v); })));
    // The level maximums of 99 match panel::kLoudestLevel. "Modulation Level" is operator 0's
    // total level, and "Total Level" is operator 1's.
    layout.add (panelInt (panel::attack1, "Attack OP1", 63),
                panelInt (panel::attack2, "Attack OP2", 63),
                panelInt (panel::decay1, "Decay OP1", 63),
                panelInt (panel::decay2, "Decay OP2", 63),
                panelInt (panel::freq1, "Frequency OP1", 15),
                panelInt (panel::freq2, "Frequency OP2", 15),
                panelInt (panel::feedback, "Feedback", 7),
                panelInt (panel::modLevel, "Modulation Level", 99),
                panelInt (panel::totalLevel, "Total Level", 99));
    // Vibrato and sustain default to the first factory voice's own switch bits. Reverb and
    // portamento are not voice fields and default to off.
    layout.add (std::make_unique<AudioParameterBool> (id (parameterId::vibrato), "Vibrato", panel::readVibrato (first)),
                std::make_unique<AudioParameterBool> (id (parameterId::sustain), "Sustain", panel::readSustain (first)),
                std::make_unique<AudioParameterBool> (id (parameterId::reverb), "Reverb", false),
                std::make_unique<AudioParameterBool> (id (parameterId::portamento), "Portamento", false));
    // A choice parameter's value is its index. The filter types therefore keep the catalogue's
    // order, and the sub choices run 0 to 2.
    layout.add (std::make_unique<AudioParameterChoice> (id (parameterId::sub), "Sub", StringArray { "Off", "-1 oct", "-2 oct" }, 0),
                std::make_unique<AudioParameterChoice> (id (parameterId::filterType), "Filter Type",
                                                        StringArray (filterTypes.data(), (int) filterTypes.size()), 0),
                std::make_unique<AudioParameterChoice> (id (parameterId::filterMode), "Filter Mode", StringArray { "LPF", "HPF" }, 0));
    // The cutoff text comes from parameterText::cutoff. The resonance moves in steps of 0.001, and
    // its text is a whole percentage.
    layout.add (std::make_unique<AudioParameterFloat> (
                    id (parameterId::filterCutoff), "Filter Cutoff", cutoffRange(), 2000.0f,
                    AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (
                        [] (float v, int) { return parameterText::cutoff (v); })),
                std::make_unique<AudioParameterFloat> (
                    id (parameterId::filterResonance), "Filter Resonance", NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.0f,
                    AudioParameterFloatAttributes().withStringFromValueFunction (
                        [] (float v, int) { return parameterText::resonance (v); })),
                std::make_unique<AudioParameterFloat> (id (parameterId::subLevel), "Sub Level",
                                                       NormalisableRange<float> (-24.0f, 6.0f, 0.1f), -6.0f,
                                                       AudioParameterFloatAttributes().withLabel ("dB")));
    // The bend range runs 0 to 12 and defaults to 12; the tuning runs -16 to 16 and defaults to 0.
    layout.add (std::make_unique<AudioParameterInt> (id (parameterId::bendRange), "Pitch Bend Range", 0, 12, 12),
                std::make_unique<AudioParameterInt> (id (parameterId::tuning), "Tuning", -16, 16, 0),
                std::make_unique<AudioParameterBool> (id (parameterId::analog), "Analog Output Stage", true),
                std::make_unique<AudioParameterFloat> (id (parameterId::gain), "Output Gain",
                                                       NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
                                                       AudioParameterFloatAttributes().withLabel ("dB")));
    return layout;
}

} // namespace parameterLayout
