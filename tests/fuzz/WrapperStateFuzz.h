#pragma once

// Saved state as a host hands it back to the built plug-in, through the plug-in
// format's own wrapper: the VST3 component's state stream (Corvane's block
// followed by the wrapper's private-data trailer), or the LV2 state property
// (the block as base64 text, or a program number). The plug-in is loaded from
// its bundle with the framework's hosting, once per process.

#include "FuzzSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>

namespace fuzz
{

enum class WrapperFormat { vst3, lv2 };

class WrapperStateTarget
{
public:
    explicit WrapperStateTarget (WrapperFormat f) : format (f)
    {
        juce::AudioPluginFormat* pluginFormat = nullptr;
        juce::String identifier;
        if (format == WrapperFormat::lv2)
        {
            manager.addFormat (new juce::LV2PluginFormat());
            pluginFormat = manager.getFormat (0);
            pluginFormat->searchPathsForPlugins (juce::FileSearchPath (CORVANE_LV2_DIR), true, false);
            identifier = CORVANE_LV2_URI;
        }
        else
        {
            manager.addFormat (new juce::VST3PluginFormat());
            pluginFormat = manager.getFormat (0);
            identifier = CORVANE_VST3_BUNDLE;
        }

        juce::OwnedArray<juce::PluginDescription> found;
        pluginFormat->findAllTypesForFile (found, identifier);
        if (found.size() != 1)
            fail ("no plug-in found at " + identifier.toStdString());

        juce::String error;
        instance = manager.createPluginInstance (*found[0], kRate, kBlock, error);
        if (instance == nullptr)
            fail ("cannot load the plug-in: " + error.toStdString());
        instance->prepareToPlay (kRate, kBlock);
        instance->getStateInformation (defaultState);

        if (format == WrapperFormat::vst3)
        {
            const auto stream = componentStream();
            writeSeedIfAsked (stream.getData(), stream.getSize());
        }
    }

    void run (ByteReader& in)
    {
        instance->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
        playOneBlock ("default state");

        const auto wrapped = format == WrapperFormat::vst3 ? vst3State (in.rest()) : lv2State (in);
        instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        playOneBlock ("after the restore");
    }

private:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    void playOneBlock (const char* where)
    {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlock);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127), 0);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 200);
        instance->processBlock (buffer, midi);
        requireSaneOutput (buffer, where);
    }

    // The framework's VST3 host keeps the component's stream as base64 in its own XML.
    juce::MemoryBlock componentStream() const
    {
        juce::MemoryBlock stream;
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (defaultState.getData(), (int) defaultState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                stream.fromBase64Encoding (component->getAllSubText());
        return stream;
    }

    juce::MemoryBlock vst3State (std::span<const std::uint8_t> componentStream) const
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (defaultState.getData(), (int) defaultState.getSize());
        if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
            fail ("the host's VST3 state has no component stream");
        auto* component = xml->getChildByName ("IComponent");
        component->deleteAllTextElements();
        component->addTextElement (juce::MemoryBlock (componentStream.data(), componentStream.size()).toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (*xml, wrapped);
        return wrapped;
    }

    // The framework's LV2 host keeps the state as Turtle text. The first byte chooses what the
    // state property holds: the block as base64 (what the wrapper writes), the bytes as they
    // are (text the wrapper must decode as base64 whatever it is), or a program number.
    juce::MemoryBlock lv2State (ByteReader& in) const
    {
        const auto mode = in.next() % 3;
        const auto bytes = in.rest();
        juce::String property;
        if (mode == 0)
            property = stateProperty (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
        else if (mode == 1)
            property = stateProperty (turtleString (bytes));
        else
        {
            std::int32_t program = 0;
            std::memcpy (&program, bytes.data(), std::min (bytes.size(), sizeof (program)));
            property = "<" CORVANE_LV2_URI ":Program> \"" + juce::String (program)
                     + "\"^^<http://www.w3.org/2001/XMLSchema#int>";
        }

        const auto text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                          "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                          "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                          "<urn:corvane:fuzz> a pset:Preset ;\n"
                          "    lv2:appliesTo <" CORVANE_LV2_URI "> ;\n"
                          "    state:state [\n        " + property + "\n    ] .\n";
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    static juce::String stateProperty (const juce::String& quoted)
    {
        return "<" CORVANE_LV2_URI ":StateString> \"" + quoted + "\"";
    }

    // Bytes as the body of a Turtle string: printable ASCII as it is, everything else escaped.
    static juce::String turtleString (std::span<const std::uint8_t> bytes)
    {
        juce::String s;
        for (auto b : bytes)
        {
            if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
                s << (char) b;
            else
                s << "\\u" << juce::String::toHexString ((int) b).paddedLeft ('0', 4);
        }
        return s;
    }

    WrapperFormat format;
    juce::AudioPluginFormatManager manager;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::MemoryBlock defaultState;
};

} // namespace fuzz
