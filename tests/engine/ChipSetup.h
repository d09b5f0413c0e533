#pragma once

// Register-level helpers for driving pss::OpuChip directly in tests.

#include "OpuChip.h"

#include <cstdint>
#include <vector>

namespace chipsetup
{

using pss::OpuChip;

// Register offsets of channel c: pair, channel-select bit, modulator, carrier.
struct ChannelRegs
{
    explicit ChannelRegs (int c) : k (c >> 1), b ((c & 1) << 7), m ((c >> 1) | ((c & 1) << 4)), n (m | 8) {}
    int k, b, m, n;
};

struct CarrierSetup
{
    int fnum = 4027;
    int block = 4;
    int attack = 63;
    int decay = 0;
    int sustainRate = 0;    // decay 2
    int totalLevel = 0;
    int sustainLevel = 0;
    int release = 15;
    int reverb = 0;         // the total-level register's reverb flag
    int waveform = 0;
    int multiple = 1;
    int coarse = 0;
    int pms = 0;
    int ams = 0;
    int amEnable = 0;
};

inline void writePitch (OpuChip& chip, int c, int fnum, int block)
{
    const ChannelRegs r (c);
    chip.write (std::uint8_t (0x28 + r.k), std::uint8_t (r.b | ((fnum >> 6) & 0x1F)));
    chip.write (std::uint8_t (0x30 + r.k), std::uint8_t (r.b | (fnum & 0x3F)));
    chip.write (std::uint8_t (0x38 + r.k), std::uint8_t (r.b | ((fnum >> 6) & 0x60) | (block << 2)));
}

// A channel whose modulator is silent, so the carrier alone sounds.
inline void setupCarrier (OpuChip& chip, int c, const CarrierSetup& s)
{
    const ChannelRegs r (c);
    chip.write (std::uint8_t (0x60 + r.m), 0x7F);
    chip.write (std::uint8_t (0x80 + r.m), 0x3F);
    chip.write (std::uint8_t (0x40 + r.n), std::uint8_t (s.multiple));
    chip.write (std::uint8_t (0x60 + r.n), std::uint8_t ((s.reverb << 7) | s.totalLevel));
    chip.write (std::uint8_t (0x80 + r.n), std::uint8_t (s.attack));
    chip.write (std::uint8_t (0xA0 + r.n), std::uint8_t ((s.amEnable << 7) | (s.coarse << 6) | s.decay));
    chip.write (std::uint8_t (0xC0 + r.n), std::uint8_t ((s.waveform << 6) | s.sustainRate));
    chip.write (std::uint8_t (0xE0 + r.n), std::uint8_t ((s.sustainLevel << 4) | s.release));
    chip.write (std::uint8_t (0x18 + r.k), std::uint8_t (r.b | (s.pms << 4) | s.ams));
    chip.write (std::uint8_t (0x20 + r.k), std::uint8_t (r.b | 0x40));
    writePitch (chip, c, s.fnum, s.block);
}

// Key bits of a pair: bit 0/1 the even channel's modulator/carrier, 2/3 the odd one's.
inline void keyPair (OpuChip& chip, int k, int bits) { chip.write (0x08, std::uint8_t (k | (bits << 3))); }
inline void keyCarrier (OpuChip& chip, int c) { keyPair (chip, c >> 1, (c & 1) ? 0x8 : 0x2); }

inline std::vector<int> render (OpuChip& chip, int n)
{
    std::vector<int> out (std::size_t (n), 0);
    chip.generate (out.data(), n);
    return out;
}

} // namespace chipsetup
