/*
 * Checks a byte range for well-formed UTF-8 by walking it one sequence at a time; each lead byte
 * fixes how many continuation bytes follow and the range its first continuation byte must lie in.
 */
#include "Utf8Text.h"

#include <cstdint>

namespace utf8Text
{

bool isWellFormed (const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*> (bytes);
    const auto* const end = p + size;

    while (p < end)
    {
        const std::uint8_t lead = *p++;
        if (lead < 0x80)
            continue;

        // The second byte's range depends on the lead byte; it rules out overlong forms,
        // surrogates and code points above U+10FFFF.
        int extra = 0;
        std::uint8_t low = 0x80, high = 0xBF;
        // Lead bytes 0x80 to 0xC1 (stray continuation bytes and overlong two-byte leads) and 0xF5
        // upward reach the final else and fail.
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        }
        else if (lead >= 0xF0 && lead <= 0xF4)
        {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        }
        else
            return false;

        // Checked before any continuation byte is read, so a sequence cut off at the end fails
        // without reading past it.
        if (end - p < extra)
            return false;
        if (*p < low || *p > high)
            return false;
        for (int i = 1; i < extra; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += extra;
    }
    return true;
}

} // namespace utf8Text
