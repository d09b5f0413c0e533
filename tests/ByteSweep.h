#pragma once

#include "VoiceRecord.h"

#include <cstdint>

// Checks one reader and writer of a voice byte against the arithmetic it must follow: the
// byte at `index` of `background` takes each of its 256 values, is read once and written
// with every value from 0 to maxValue. Counts what differs, so that a failing field or
// parameter reports three numbers, not thousands of lines.
struct ByteSweep
{
    int wrongReads = 0;
    int wrongWrites = 0;
    int otherBytesTouched = 0;

    // read (voice) and expectedRead (byte) give ints; write (voice&, value) changes the voice,
    // and expectedWrite (byte, value) gives the byte it must leave.
    template <typename Read, typename Write, typename ExpectedRead, typename ExpectedWrite>
    static ByteSweep run (const pss::VoiceRecord& background, std::size_t index, int maxValue, Read read,
                          Write write, ExpectedRead expectedRead, ExpectedWrite expectedWrite)
    {
        ByteSweep s;
        for (int b = 0; b < 256; ++b)
        {
            auto v = background;
            v[index] = (std::uint8_t) b;
            s.wrongReads += read (v) != expectedRead (b) ? 1 : 0;
            for (int value = 0; value <= maxValue; ++value)
            {
                auto w = v;
                write (w, value);
                s.wrongWrites += w[index] != expectedWrite (b, value) ? 1 : 0;
                w[index] = v[index];
                s.otherBytesTouched += w != v ? 1 : 0;
            }
        }
        return s;
    }
};
