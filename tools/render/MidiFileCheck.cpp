/*
 * Walks the bytes of a Standard MIDI File without building any events. It checks the header
 * chunk's length, format, track count and time division, then reads every chunk header, and
 * checkTrack scans each MTrk chunk event by event within that chunk's bounds. Chunks of other
 * types are skipped by their length. The first problem stops the walk and comes back as text
 * naming the track and byte where it was found; an empty string means the whole file passed.
 */
#include "MidiFileCheck.h"

#include <optional>

namespace render
{

namespace
{
    // Reads the bytes as an unsigned big-endian number, so 00 00 01 E0 gives 480; callers read at
    // most four bytes, which fits in 32 bits.
    std::uint32_t bigEndian (const std::uint8_t* p, int bytes)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // A variable-length quantity of at most four bytes starting at pos, or
    // nothing when it runs past end or is longer.
    std::optional<std::uint32_t> readVarLen (const std::uint8_t* data, std::size_t& pos, std::size_t end)
    {
        // Takes seven bits per byte, with the high bit set on every byte but the last: 81 00 gives
        // 128, and a fourth byte with the high bit still set makes the quantity too long. pos is
        // left after the bytes read, also on failure.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (pos >= end)
                return std::nullopt;
            const auto b = data[pos++];
            v = (v << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0)
                return v;
        }
        return std::nullopt;
    }

    std::string hex (unsigned v)
    {
        static const char digits[] = "0123456789ABCDEF";
        // Shows only the low eight bits, which is enough for the single bytes passed in.
        return std::string ("0x") + digits[(v >> 4) & 15] + digits[v & 15];
    }

    // track is the zero-based count of MTrk chunks seen so far and appears only in messages.
    std::string checkTrack (const std::uint8_t* data, std::size_t begin, std::size_t end, int track)
    {
        const auto at = [&] (std::size_t pos) {
            return "track " + std::to_string (track) + ", byte " + std::to_string (pos) + ": ";
        };
        std::size_t pos = begin;
        // Zero means no channel status yet; only channel statuses 0x80-0xEF are stored, so meta
        // and system-exclusive events leave the running status in force.
        unsigned runningStatus = 0;
        while (pos < end)
        {
            if (! readVarLen (data, pos, end))
                return at (pos) + "delta time runs past the end of the track";
            if (pos >= end)
                return at (pos) + "event missing after its delta time";

            const std::size_t eventStart = pos;
            // A byte below 0x80 here is the first data byte under running status, so pos stays on
            // it and the stored status is used.
            unsigned status = data[pos];
            if (status >= 0x80)
                ++pos;
            else if (runningStatus == 0)
                return at (eventStart) + "data byte " + hex (status) + " without a status byte";
            else
                status = runningStatus;

            if (status == 0xFF)
            {
                if (pos >= end)
                    return at (eventStart) + "meta event without a type";
                const unsigned type = data[pos++];
                const auto length = readVarLen (data, pos, end);
                // Comparing the length with end - pos, instead of adding it to pos, keeps a huge
                // length from wrapping around.
                if (! length || *length > end - pos)
                    return at (eventStart) + "meta event runs past the end of the track";
                pos += *length;
                // This is the end-of-track event; anything after it in the chunk is not examined.
                if (type == 0x2F)
                    return {};
            }
            else if (status == 0xF0 || status == 0xF7)
            {
                // Both 0xF0 and the 0xF7 escape carry a length followed by that many bytes.
                const auto length = readVarLen (data, pos, end);
                if (! length || *length > end - pos)
                    return at (eventStart) + "system-exclusive block runs past the end of the track";
                pos += *length;
            }
            else if (status >= 0xF0)
            {
                // System common and real-time statuses 0xF1-0xFE cannot appear in a track.
                return at (eventStart) + "status " + hex (status) + " cannot appear in a MIDI file";
            }
            else
            {
                runningStatus = status;
                // Statuses 0xC0-0xDF (program change and channel pressure) take one data byte and
                // every other channel status takes two; each data byte must be below 0x80.
                const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
                for (int i = 0; i < dataBytes; ++i, ++pos)
                {
                    if (pos >= end)
                        return at (eventStart) + "channel message runs past the end of the track";
                    if (data[pos] >= 0x80)
                        return at (pos) + "data byte expected, found " + hex (data[pos]);
                }
            }
        }
        return {};
    }
} // namespace

std::string checkStandardMidiFile (const std::uint8_t* data, std::size_t size)
{
    // The 14 bytes are the chunk header plus the six-byte body that the fields below are read
    // from.
    if (size < 14 || bigEndian (data, 4) != 0x4D546864) // "MThd"
        return "not a Standard MIDI File (no MThd header)";
    const std::uint32_t headerLength = bigEndian (data + 4, 4);
    // size is at least 14 here, so size - 8 cannot wrap; a longer header is accepted, and its
    // extra bytes are skipped.
    if (headerLength < 6 || headerLength > size - 8)
        return "header chunk has an impossible length (" + std::to_string (headerLength) + ")";

    const std::uint32_t format = bigEndian (data + 8, 2);
    const std::uint32_t tracks = bigEndian (data + 10, 2);
    const std::uint32_t division = bigEndian (data + 12, 2);
    if (format > 2)
        return "unknown file format " + std::to_string (format);
    if (tracks == 0)
        return "the header announces no tracks";
    if (format == 0 && tracks != 1)
        return "a format 0 file must have one track, the header announces " + std::to_string (tracks);
    // With bit 15 set, the high byte is a negative frame rate in two's complement, so 0xE8 gives
    // 256 - 232 = 24 frames per second; the low byte, ticks per frame, must not be zero.
    if ((division & 0x8000) != 0)
    {
        const int framesPerSecond = 256 - int (division >> 8);
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
            || (division & 0xFF) == 0)
            return "invalid SMPTE time division " + std::to_string (division);
    }
    else if (division == 0)
    {
        return "time division of 0 ticks per quarter note";
    }

    std::size_t pos = 8 + headerLength;
    std::uint32_t tracksFound = 0;
    while (pos < size)
    {
        if (size - pos < 8)
            return "truncated chunk header at byte " + std::to_string (pos);
        const std::uint32_t type = bigEndian (data + pos, 4);
        const std::uint32_t length = bigEndian (data + pos + 4, 4);
        pos += 8;
        // Checking against the bytes left, rather than adding, keeps a length near 2^32 from
        // wrapping.
        if (length > size - pos)
            return "chunk at byte " + std::to_string (pos - 8) + " claims " + std::to_string (length)
                 + " bytes but only " + std::to_string (size - pos) + " remain (truncated file?)";
        if (type == 0x4D54726B) // "MTrk"
        {
            if (auto problem = checkTrack (data, pos, pos + length, int (tracksFound)); ! problem.empty())
                return problem;
            ++tracksFound;
        }
        pos += length;
    }
    // Only MTrk chunks count, so a file holding fewer or more tracks than the header announces is
    // refused.
    if (tracksFound != tracks)
        return "the header announces " + std::to_string (tracks) + " tracks, the file holds "
             + std::to_string (tracksFound);
    return {};
}

} // namespace render
