#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render
{

// A channel message at a position in host samples.
struct Event
{
    std::int64_t position;
    std::uint8_t status, data1, data2;
};

// Events later than this are refused: a file that claims them is damaged or not meant for rendering.
constexpr double kMaxSeconds = 3600.0;

// Reads a Standard MIDI File held in memory into its channel messages (status 0x80 to 0xEF) at
// host-sample positions, all tracks merged in time order. Returns an empty string on success,
// otherwise what is wrong, phrased to follow the file's name ("is not a valid MIDI file: ...").
std::string readMidiFile (const std::uint8_t* data, std::size_t size, double sampleRate, std::vector<Event>& events);

} // namespace render
