#include "VoiceRender.h"

#include "PluginProcessor.h"

#include <memory>
#include <utility>

namespace voicesheet
{

namespace
{
    constexpr int kBlockSize = 512;

    // Renders total samples, delivering each (position, message) in its block.
    std::vector<float> play (int voiceNumber, double rate, int total,
                             const std::vector<std::pair<int, juce::MidiMessage>>& events)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, kBlockSize);

        auto& voice = *processor->parameters.getParameter ("voice");
        voice.setValueNotifyingHost (voice.convertTo0to1 ((float) voiceNumber));

        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);  // loads the voice and its switches
        processor->handleAsyncUpdate();          // the host parameters follow, as on the message thread
        processor->processBlock (buffer, none);

        std::vector<float> out;
        out.reserve ((size_t) total);
        for (int start = 0; start < total; start += kBlockSize)
        {
            const int n = juce::jmin (kBlockSize, total - start);
            juce::MidiBuffer midi;
            for (const auto& [position, message] : events)
                if (position >= start && position < start + n)
                    midi.addEvent (message, position - start);
            buffer.setSize (2, n, false, false, true);
            processor->processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }
} // namespace

Rendering renderVoice (int globalVoiceNumber, int note, const RenderTimes& times)
{
    Rendering r;
    r.sampleRate = times.sampleRate;
    const auto velocity = (juce::uint8) times.velocity;

    r.noteOffAt = (int) (times.hold * times.sampleRate);
    const int heldTotal = r.noteOffAt + (int) (times.tail * times.sampleRate);
    r.held = play (globalVoiceNumber, times.sampleRate, heldTotal,
                   { { 0, juce::MidiMessage::noteOn (1, note, velocity) },
                     { r.noteOffAt, juce::MidiMessage::noteOff (1, note) } });

    r.chordOffAt = (int) (times.chordHold * times.sampleRate);
    const int chordTotal = r.chordOffAt + (int) (times.chordTail * times.sampleRate);
    std::vector<std::pair<int, juce::MidiMessage>> chord;
    for (int interval : { 0, 4, 7 })
    {
        chord.push_back ({ 0, juce::MidiMessage::noteOn (1, note + interval, velocity) });
        chord.push_back ({ r.chordOffAt, juce::MidiMessage::noteOff (1, note + interval) });
    }
    r.chord = play (globalVoiceNumber, times.sampleRate, chordTotal, chord);
    return r;
}

} // namespace voicesheet
