#include "MidiFileReader.h"

#include "MidiFileCheck.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace render
{

std::string readMidiFile (const std::uint8_t* data, std::size_t size, double sampleRate, std::vector<Event>& events)
{
    if (const auto problem = checkStandardMidiFile (data, size); ! problem.empty())
        return "is not a valid MIDI file: " + problem;

    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile midi;
    if (! midi.readFrom (stream, false))
        return "is not a valid MIDI file";
    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);
    merged.sort();

    for (const auto* holder : merged)
    {
        const auto& m = holder->message;
        const auto* raw = m.getRawData();
        const int length = m.getRawDataSize();
        if (length < 2 || length > 3 || raw[0] < 0x80 || raw[0] > 0xEF)
            continue;
        // The framework's reader takes data bytes as they come; where its reading of a damaged
        // track parts from the structural check's, a status byte can land in a data slot.
        if (raw[1] > 0x7F || (length == 3 && raw[2] > 0x7F))
            return "is not a valid MIDI file: a channel message with a data byte above 127";
        const double seconds = m.getTimeStamp();
        if (! std::isfinite (seconds) || seconds < 0.0 || seconds > kMaxSeconds)
            return "has an event beyond " + std::to_string (int (kMaxSeconds)) + " seconds";
        events.push_back ({ std::llround (seconds * sampleRate), raw[0], raw[1], std::uint8_t (length == 3 ? raw[2] : 0) });
    }
    return {};
}

} // namespace render
