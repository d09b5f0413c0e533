/*
 * Renders a voice by driving a newly made plug-in processor the way a host would. The voice is
 * chosen either through the "voice" parameter or by loading a record and switch word directly. Two
 * silent blocks run with the asynchronous parameter update between them, then MIDI note-on and
 * note-off events are fed in 512-sample blocks and the left channel is collected. Making and
 * destroying processors go through one global mutex, but rendering runs without it, so callers
 * render on several threads. renderVoice adds a second, separate rendering of a major triad;
 * renderNote gives only the single note.
 */
#include "VoiceRender.h"

#include "PluginProcessor.h"

#include <memory>
#include <mutex>
#include <utility>

namespace voicesheet
{

namespace
{
    // When the total is not a multiple of this, the last block is shorter: 96000 samples are 187
    // full blocks plus one of 256.
    constexpr int kBlockSize = 512;

    // Processors are made and destroyed one at a time (the framework's timers and
    // singletons behind them are not meant for concurrent construction); they render in parallel.
    std::mutex& lifecycleLock()
    {
        static std::mutex m;
        return m;
    }

    struct ProcessorDeleter
    {
        void operator() (PluginProcessor* p) const
        {
            // Destruction takes the same lock as construction, and because the unique_ptr owns the
            // processor, this also happens when a render leaves early.
            const std::scoped_lock lock (lifecycleLock());
            delete p;
        }
    };
    using ProcessorPtr = std::unique_ptr<PluginProcessor, ProcessorDeleter>;

    ProcessorPtr makeProcessor (double rate)
    {
        ProcessorPtr processor;
        {
            const std::scoped_lock lock (lifecycleLock());
            // Only construction is under the lock; prepareToPlay and all rendering below run
            // unlocked.
            processor.reset (new PluginProcessor());
        }
        processor->prepareToPlay (rate, kBlockSize);
        return processor;
    }

    // Loads the voice (two silent blocks, the host parameters following in between as on
    // the message thread), then renders total samples, delivering each (position, message) in its block.
    template <typename Load>
    std::vector<float> play (Load&& load, double rate, int total, const std::vector<std::pair<int, juce::MidiMessage>>& events)
    {
        auto processor = makeProcessor (rate);
        load (*processor);

        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);  // loads the voice and its switches
        processor->handleAsyncUpdate();          // the host parameters follow, as on the message thread
        processor->processBlock (buffer, none);

        std::vector<float> out;
        out.reserve ((size_t) total);
        // Each event goes into the block that contains its position, at an offset from the block's
        // start. A note-off at 57600 lands in the block starting at 57344, at offset 256. An event
        // at or beyond total is never delivered.
        for (int start = 0; start < total; start += kBlockSize)
        {
            const int n = juce::jmin (kBlockSize, total - start);
            juce::MidiBuffer midi;
            for (const auto& [position, message] : events)
                if (position >= start && position < start + n)
                    midi.addEvent (message, position - start);
            buffer.setSize (2, n, false, false, true);
            processor->processBlock (buffer, midi);
            // Only channel 0 is kept, so the result is mono.
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }

    auto bankVoice (int voiceNumber)
    {
        return [voiceNumber] (PluginProcessor& p) {
            auto& voice = *p.parameters.getParameter ("voice");
            // The voice number is mapped into the parameter's normalised 0..1 range before it is
            // set.
            voice.setValueNotifyingHost (voice.convertTo0to1 ((float) voiceNumber));
        };
    }

    auto looseVoice (const LooseVoice& v)
    {
        return [v] (PluginProcessor& p) { p.playVoice (v.record, v.switches); };
    }

    template <typename Load>
    Rendering single (Load&& load, int note, const RenderTimes& times)
    {
        Rendering r;
        r.sampleRate = times.sampleRate;
        // With the defaults, 1.2 s × 48000 puts key-up at sample 57600, and the 0.8 s tail makes
        // 96000 samples in all.
        r.noteOffAt = (int) (times.hold * times.sampleRate);
        const int heldTotal = r.noteOffAt + (int) (times.tail * times.sampleRate);
        r.held = play (load, times.sampleRate, heldTotal,
                       { { 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) times.velocity) },
                         { r.noteOffAt, juce::MidiMessage::noteOff (1, note) } });
        return r;
    }
} // namespace

Rendering renderVoice (int globalVoiceNumber, int note, const RenderTimes& times)
{
    Rendering r = single (bankVoice (globalVoiceNumber), note, times);

    // With the defaults, the chord is released at 0.6 s × 48000 = 28800 samples and rendered for
    // 43200 in all.
    r.chordOffAt = (int) (times.chordHold * times.sampleRate);
    const int chordTotal = r.chordOffAt + (int) (times.chordTail * times.sampleRate);
    std::vector<std::pair<int, juce::MidiMessage>> chord;
    // Root, major third and fifth: note 60 gives 60, 64 and 67, all on channel 1 at the same
    // velocity.
    for (int interval : { 0, 4, 7 })
    {
        chord.push_back ({ 0, juce::MidiMessage::noteOn (1, note + interval, (juce::uint8) times.velocity) });
        chord.push_back ({ r.chordOffAt, juce::MidiMessage::noteOff (1, note + interval) });
    }
    // The chord gets a second, new processor, so nothing left over from the single-note rendering
    // carries into it.
    r.chord = play (bankVoice (globalVoiceNumber), times.sampleRate, chordTotal, chord);
    return r;
}

Rendering renderNote (int globalVoiceNumber, int note, const RenderTimes& times)
{
    return single (bankVoice (globalVoiceNumber), note, times);
}

Rendering renderNote (const LooseVoice& voice, int note, const RenderTimes& times)
{
    return single (looseVoice (voice), note, times);
}

} // namespace voicesheet
