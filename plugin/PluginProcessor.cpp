#include "PluginProcessor.h"

#include "FactoryBank.h"
#include "PanelMapping.h"
#include "ParameterText.h"
#include "TechnoBank.h"
#include "VoiceNumber.h"

#include <cmath>

namespace
{
    const juce::String kStateType { "Corvane" };

    juce::ParameterID id (const char* name) { return { name, 1 }; }

    // The cutoff knob is exponential from 20 Hz to 20 kHz.
    juce::NormalisableRange<float> cutoffRange()
    {
        return { 20.0f, 20000.0f,
                 [] (float start, float end, float normalised) { return start * std::pow (end / start, normalised); },
                 [] (float start, float end, float hz) { return std::log (hz / start) / std::log (end / start); },
                 [] (float start, float end, float hz) { return juce::jlimit (start, end, hz); } };
    }
} // namespace

PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kStateType, createLayout())
{
    voiceParameter = parameters.getParameter ("voice");
}

PluginProcessor::~PluginProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createLayout()
{
    using namespace juce;

    // The panel defaults are those of the first FACTORY voice.
    const auto& first = pss::rom::kPresets[0];
    auto panelInt = [&first] (int index, const char* name, int max)
    {
        return std::make_unique<AudioParameterInt> (id (panel::kIds[(size_t) index]), name, 0, max,
                                                    panel::read (first, index));
    };

    AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<AudioParameterInt> (
        id ("voice"), "Program", 0, voiceNumber::kCount - 1, 0,
        AudioParameterIntAttributes().withStringFromValueFunction ([this] (int v, int) { return programName (v); })));
    layout.add (panelInt (panel::attack1, "Attack OP1", 63),
                panelInt (panel::attack2, "Attack OP2", 63),
                panelInt (panel::decay1, "Decay OP1", 63),
                panelInt (panel::decay2, "Decay OP2", 63),
                panelInt (panel::freq1, "Frequency OP1", 15),
                panelInt (panel::freq2, "Frequency OP2", 15),
                panelInt (panel::feedback, "Feedback", 7),
                panelInt (panel::modLevel, "Modulation Level", 99),
                panelInt (panel::totalLevel, "Total Level", 99));
    layout.add (std::make_unique<AudioParameterBool> (id ("vibrato"), "Vibrato", panel::readVibrato (first)),
                std::make_unique<AudioParameterBool> (id ("sustain"), "Sustain", panel::readSustain (first)),
                std::make_unique<AudioParameterBool> (id ("reverb"), "Reverb", false),
                std::make_unique<AudioParameterBool> (id ("portamento"), "Portamento", false));
    layout.add (std::make_unique<AudioParameterChoice> (id ("sub"), "Sub", StringArray { "Off", "-1 oct", "-2 oct" }, 0),
                std::make_unique<AudioParameterChoice> (id ("filterType"), "Filter Type",
                                                        StringArray { "Off", "Moog", "TB-303", "SH-101", "Wasp", "MS-20" }, 0),
                std::make_unique<AudioParameterChoice> (id ("filterMode"), "Filter Mode", StringArray { "LPF", "HPF" }, 0));
    layout.add (std::make_unique<AudioParameterFloat> (
                    id ("filterCutoff"), "Filter Cutoff", cutoffRange(), 2000.0f,
                    AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (
                        [] (float v, int) { return parameterText::cutoff (v); })),
                std::make_unique<AudioParameterFloat> (
                    id ("filterResonance"), "Filter Resonance", NormalisableRange<float> (0.0f, 1.0f, 0.001f), 0.0f,
                    AudioParameterFloatAttributes().withStringFromValueFunction (
                        [] (float v, int) { return parameterText::resonance (v); })),
                std::make_unique<AudioParameterFloat> (id ("subLevel"), "Sub Level",
                                                       NormalisableRange<float> (-24.0f, 6.0f, 0.1f), -6.0f,
                                                       AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (std::make_unique<AudioParameterInt> (id ("bendRange"), "Pitch Bend Range", 0, 12, 12),
                std::make_unique<AudioParameterInt> (id ("tuning"), "Tuning", -16, 16, 0),
                std::make_unique<AudioParameterBool> (id ("analog"), "Analog Output Stage", true),
                std::make_unique<AudioParameterFloat> (id ("gain"), "Output Gain",
                                                       NormalisableRange<float> (-24.0f, 12.0f, 0.1f), 0.0f,
                                                       AudioParameterFloatAttributes().withLabel ("dB")));
    return layout;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void PluginProcessor::prepareToPlay (double, int) {}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

int PluginProcessor::getNumPrograms()
{
    return voiceNumber::kCount;
}

int PluginProcessor::getCurrentProgram()
{
    return intValue (*voiceParameter);
}

void PluginProcessor::setCurrentProgram (int index)
{
    if (voiceNumber::isValid (index))
        voiceParameter->setValueNotifyingHost (voiceParameter->convertTo0to1 ((float) index));
}

const juce::String PluginProcessor::getProgramName (int index)
{
    return programName (index);
}

juce::String PluginProcessor::programName (int n) const
{
    static const char* const banks[] = { "Factory", "Techno/Electro", "User" };

    juce::String name = "-";
    if (voiceNumber::isValid (n))
    {
        const int slot = voiceNumber::slot (n);
        switch (voiceNumber::bank (n))
        {
            case voiceNumber::kFactory: name = pss::rom::kPresetNames[(size_t) slot]; break;
            case voiceNumber::kTechno:  name = pss::techno::kNames[(size_t) slot]; break;
            default:                    name = "INIT"; break;
        }
    }

    const int bank = juce::jlimit (0, 2, n / 100);
    return juce::String (banks[bank]) + " " + juce::String (n % 100).paddedLeft ('0', 2) + " " + name;
}

void PluginProcessor::getStateInformation (juce::MemoryBlock&) {}

void PluginProcessor::setStateInformation (const void*, int) {}

int PluginProcessor::intValue (const juce::RangedAudioParameter& parameter)
{
    return (int) std::nearbyint (parameter.convertFrom0to1 (parameter.getValue()));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
