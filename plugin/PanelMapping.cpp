#include "PanelMapping.h"

#include <algorithm>

namespace panel
{

namespace
{
    // Levels are shown inverted: 99 is loudest, and an attenuation above 99 reads as 0.
    int levelFromAttenuation (std::uint8_t byte) { return std::max (0, 99 - (byte & 0x7F)); }

    std::uint8_t keepBits (std::uint8_t byte, int keepMask, int value)
    {
        return (std::uint8_t) ((byte & keepMask) | value);
    }
} // namespace

int read (const pss::VoiceRecord& v, int index)
{
    switch (index)
    {
        case attack1:    return v[6] & 0x3F;
        case attack2:    return v[7] & 0x3F;
        case decay1:     return v[10] & 0x3F;
        case decay2:     return v[11] & 0x3F;
        case freq1:      return v[0] & 0x0F;
        case freq2:      return v[1] & 0x0F;
        case feedback:   return (v[14] >> 3) & 7;
        case modLevel:   return levelFromAttenuation (v[2]);
        case totalLevel: return levelFromAttenuation (v[3]);
        default:         return 0;
    }
}

void write (pss::VoiceRecord& v, int index, int value)
{
    switch (index)
    {
        case attack1:    v[6] = keepBits (v[6], 0xC0, value & 0x3F); break;
        case attack2:    v[7] = keepBits (v[7], 0xC0, value & 0x3F); break;
        case decay1:     v[10] = keepBits (v[10], 0xC0, value & 0x3F); break;
        case decay2:     v[11] = keepBits (v[11], 0xC0, value & 0x3F); break;
        case freq1:      v[0] = keepBits (v[0], 0xF0, value & 0x0F); break;
        case freq2:      v[1] = keepBits (v[1], 0xF0, value & 0x0F); break;
        case feedback:   v[14] = keepBits (v[14], 0xC7, (value << 3) & 0x38); break;
        case modLevel:   v[2] = keepBits (v[2], 0x80, (99 - value) & 0x7F); break;
        case totalLevel: v[3] = keepBits (v[3], 0x80, (99 - value) & 0x7F); break;
        default:         break;
    }
}

} // namespace panel
