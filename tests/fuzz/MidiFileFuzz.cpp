// Any bytes as a MIDI file for the renderer. The reader either refuses them with a reason
// or gives channel messages in time order within the renderer's time limit.

#include "FuzzSupport.h"
#include "MidiFileReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    constexpr double kRate = 48000.0;
    std::vector<render::Event> events;
    const auto problem = render::readMidiFile (data, size, kRate, events);
    if (! problem.empty())
        return 0;

    std::int64_t previous = 0;
    for (const auto& e : events)
    {
        if (e.position < previous || e.position > std::llround (render::kMaxSeconds * kRate))
            fuzz::fail ("event at " + std::to_string (e.position) + " after " + std::to_string (previous));
        if (e.status < 0x80 || e.status > 0xEF || e.data1 > 0x7F || e.data2 > 0x7F)
            fuzz::fail ("not a channel message: " + std::to_string (e.status) + " " + std::to_string (e.data1) + " "
                        + std::to_string (e.data2));
        previous = e.position;
    }
    return 0;
}
