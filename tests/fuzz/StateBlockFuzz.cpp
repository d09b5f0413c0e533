// Any bytes handed to setStateInformation, as a host restoring a project would.
// Whatever they are, the processor keeps playing; a block it accepts survives a
// save and restore unchanged; a block it refuses leaves the state as it was.

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "StateXml.h"

namespace
{
    PluginProcessor* processor = nullptr;
    juce::MemoryBlock defaultState;

    void playOneBlock (const char* where)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 30);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 63);
        processor->processBlock (buffer, midi);
        fuzz::requireSaneOutput (buffer, where);
    }

    std::string xmlText (const juce::MemoryBlock& block)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        return xml == nullptr ? "(no XML)" : xml->toString().toStdString();
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new PluginProcessor();
    processor->prepareToPlay (48000.0, 64);
    processor->getStateInformation (defaultState);
    fuzz::writeSeedIfAsked (defaultState.getData(), defaultState.getSize());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    processor->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    playOneBlock ("default state");

    juce::MemoryBlock before;
    processor->getStateInformation (before);

    processor->setStateInformation (data, (int) size);
    playOneBlock ("after the restore");

    juce::MemoryBlock after;
    processor->getStateInformation (after);

    // A refused block changes nothing.
    if (stateXml::read (data, (int) size) == nullptr && after != before)
        fuzz::fail ("a block that is not a state changed the state");

    // What was accepted saves and restores to itself.
    processor->setStateInformation (after.getData(), (int) after.getSize());
    playOneBlock ("after the round trip");
    juce::MemoryBlock again;
    processor->getStateInformation (again);
    if (again != after)
        fuzz::fail ("a restored state does not save back to itself:\n" + xmlText (after) + "\nsaved again as\n" + xmlText (again));
    return 0;
}
