/*
 * Converts between the model's state and voice lines: currentVoice gathers the name, the edit
 * buffer and the switches, and pasteVoice parses a line and hands its voice to the processor.
 */
#include "VoiceSharing.h"

#include "PluginProcessor.h"
#include "VoiceBanks.h"

namespace editor
{

VoiceLine currentVoice (const Model& model)
{
    // A switch counts as on when its value rounds to nonzero, so 0.4 is off and 0.6 is on.
    auto isOn = [] (const Bound& b) { return juce::roundToInt (b.value) != 0; };
    const auto& processor = *model.processor;
    VoiceLine line;
    line.name = voiceBanks::voiceName (model.voiceNumber(), processor.userBank);
    line.voice = processor.editBufferVoice().withSwitches (isOn (*model.vibrato), isOn (*model.sustain));
    line.switches = pss::SwitchWord { isOn (*model.reverb), isOn (*model.portamento), juce::roundToInt (model.sub->value) };
    return line;
}

juce::String pasteVoice (Model& model, const juce::String& text)
{
    const auto parsed = VoiceLine::parse (text);
    if (! parsed.line)
        return parsed.problem;
    model.processor->playVoice (parsed.line->voice, parsed.line->switches);
    return {};
}

} // namespace editor
