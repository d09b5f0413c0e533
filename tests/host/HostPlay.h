#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <utility>
#include <vector>

// Plays a loaded plug-in as a host does: total samples in blocks of blockSize with MIDI at absolute
// sample positions, letting the message thread run between blocks as a host's would. Returns
// the first output channel.
inline std::vector<float> playBlocks (juce::AudioPluginInstance& instance, int total, int blockSize,
                                      const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& [pos, message] : events)
            if (pos >= start && pos < start + blockSize)
                midi.addEvent (message, pos - start);
        buffer.clear();
        instance.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    return out;
}

// The plug-in's parameter of that name, as a host lists it; nothing when there is none.
inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

// What the framework's VST3 hosting loads for a bundle: the bundle on Linux; on Windows the module
// inside it, which is what the framework's Windows scan of a VST3 folder finds.
inline juce::String vst3PluginFile (const std::string& bundle)
{
    const auto path = juce::String::fromUTF8 (bundle.c_str());
   #if JUCE_WINDOWS
    const juce::File folder (path);
    if (folder.isDirectory())
        return folder.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (folder.getFileName()).getFullPathName();
   #endif
    return path;
}
