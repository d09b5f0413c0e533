#pragma once

#include "../engine/SignalMeasure.h"
#include "PluginProcessor.h"
#include "UserBank.h"
#include "VoiceHex.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// A processor driven the way a host drives it: prepared, fed MIDI, rendered block by block.
struct ProcessorHarness
{
    explicit ProcessorHarness (double rate = 48000.0, int block = 512, int channels = 2)
        : sampleRate (rate), blockSize (block), numChannels (channels)
    {
        processor.prepareToPlay (sampleRate, blockSize);
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }

    // Sets a parameter to a real value as a host or the editor would.
    void set (const char* id, float value)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float get (const char* id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    // One block; returns channel 0.
    std::vector<float> block (juce::MidiBuffer midi = {}, int n = -1)
    {
        n = n < 0 ? blockSize : n;
        juce::AudioBuffer<float> buffer (numChannels, juce::jmax (1, n));
        buffer.setSize (numChannels, n, false, false, true);
        processor.processBlock (buffer, midi);
        lastBuffer.makeCopyOf (buffer);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
    }

    // total samples in blocks of blockSize, with the given MIDI at absolute sample positions.
    std::vector<float> render (int total, const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
    {
        std::vector<float> out;
        for (int start = 0; start < total; start += blockSize)
        {
            const int n = juce::jmin (blockSize, total - start);
            juce::MidiBuffer midi;
            for (const auto& [pos, message] : events)
                if (pos >= start && pos < start + n)
                    midi.addEvent (message, pos - start);
            auto b = block (midi, n);
            out.insert (out.end(), b.begin(), b.end());
        }
        return out;
    }

    // Runs the message thread's echo of voice loads into the host parameters.
    void echo() { processor.handleAsyncUpdate(); }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    double sampleRate;
    int blockSize;
    int numChannels;
    PluginProcessor processor;
    juce::AudioBuffer<float> lastBuffer;
};

// The state of an instance playing voice v with some of its panel values changed, as a
// musician leaves it: the voice chosen, its values shown, then edited (k varies the edits).
inline juce::MemoryBlock editedVoiceState (ProcessorHarness& source, int v, int k)
{
    source.set ("voice", (float) v);
    source.block();
    source.echo();
    source.set ("attack1", (float) (((int) source.get ("attack1") + 11 + k) % 64));
    source.set ("feedback", (float) (((int) source.get ("feedback") + 3 + k) % 8));
    source.set ("totalLevel", (float) (40 + k % 50));
    source.block();
    return source.state();
}

// The tests' view of the processor's thread handoffs.
struct ProcessorProbe
{
    // Held, it keeps the audio thread from taking a restored voice, as a busy host thread would.
    static juce::SpinLock& stateLock (PluginProcessor& p) { return p.stateLock; }

    // The voice the firmware plays.
    static const pss::VoiceRecord& playedVoice (const PluginProcessor& p) { return p.engine.firmware.currentVoice(); }

    // The host parameter that shows an echo slot.
    static juce::RangedAudioParameter& echoTarget (PluginProcessor& p, int slot) { return p.echoTarget (slot); }

    // The switches in force: vibrato, sustain, reverb, portamento and the sub octave, in the
    // order of the host parameters that show them.
    static std::array<int, 5> playedSwitches (const PluginProcessor& p)
    {
        const auto& fw = p.engine.firmware;
        return { fw.vibrato(), fw.sustain(), fw.reverb(), fw.portamento(), p.engine.subOctave };
    }
};

// The voice a saved state holds (its "editBuffer"); zeros when it holds none.
inline pss::VoiceRecord savedEditBuffer (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    const auto voice = xml != nullptr ? voiceHex::decode (xml->getStringAttribute ("editBuffer")) : std::nullopt;
    return voice ? *voice : pss::VoiceRecord {};
}

inline juce::MidiBuffer midiAt (const juce::MidiMessage& message, int position = 0)
{
    juce::MidiBuffer midi;
    midi.addEvent (message, position);
    return midi;
}
