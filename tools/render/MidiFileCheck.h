#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace render
{

// Checks the structure of a Standard MIDI File before it is handed to the
// framework's reader, which skips over some damage silently: the header, every
// chunk's length, and in each track every delta time, status, data byte, meta
// event and system-exclusive block staying inside its chunk. Returns an empty
// string for a well-formed file, otherwise a short description of the first
// fault found. Running status across meta events and a missing end-of-track
// event are accepted, as common writers produce both.
std::string checkStandardMidiFile (const std::uint8_t* data, std::size_t size);

} // namespace render
