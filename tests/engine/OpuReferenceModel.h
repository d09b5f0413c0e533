/*
 * Model holds a 512-byte register image. write() stores bytes there, folding channel registers
 * 0x18–0x3F into 0x100–0x14F by their data bit 7, and turns key writes into each operator's
 * requested key. sample() first re-applies key edges and rebuilds the active-channel mask whenever
 * a write has happened, or after 4096 samples without one. It then steps the envelope counter and
 * the LFO, clocks every operator's envelope and phase, and only afterwards computes outputs, so
 * each output uses the phase already advanced for that sample. Feedback comes from the modulator
 * outputs of the two previous samples.
 */
#pragma once

// A deliberately plain second model of the FM chip, used only to check the
// optimised engine sample for sample. It reads every parameter from the raw
// register file on every sample, computes PM phase steps on the fly and keeps
// the clock and the output as separate passes; nothing is cached.

#include "ymfm/fm_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace opu_reference
{

class Model
{
public:
    Model()
    {
        for (int i = 0; i < 1024; ++i)
        {
            // ~i & 0xFF equals 255 - (i & 0xFF), which mirrors the second quarter.
            const int q = (i & 0x100) ? (~i & 0xFF) : (i & 0xFF);
            const int s = ymfm::sin_table[q];
            const int sign = (i & 0x200) ? 0x8000 : 0;
            wave[0][i] = std::uint16_t (s | sign);
            wave[1][i] = std::uint16_t (std::min (2 * s, 2137) | sign);
            wave[2][i] = i < 512 ? wave[0][i] : 2137;
            wave[3][i] = i < 512 ? wave[1][i] : 2137;
        }
        modified = true;
    }

    void write (std::uint8_t a, std::uint8_t d)
    {
        if (a == 0x08)
        {
            // k is the channel pair. Pairs 6 and 7 don't exist and are ignored.
            const int k = d & 7;
            if (k >= 6)
                return;
            op[chOp (2 * k, 0)].live = (d >> 3) & 1;
            op[chOp (2 * k, 1)].live = (d >> 4) & 1;
            op[chOp (2 * k + 1, 0)].live = (d >> 5) & 1;
            op[chOp (2 * k + 1, 1)].live = (d >> 6) & 1;
        }
        else if (a >= 0x18 && a < 0x40)
        {
            // The bank is (a - 0x18) >> 3, in steps of 16 from 0x100. For example, 0x20 with 0x40
            // stores 0x40 at 0x110, and 0x18 with 0xC3 stores 0x43 at 0x101.
            if ((a & 7) < 6)
                R[0x100 + 16 * ((a - 0x18) >> 3) + 2 * (a & 7) + (d >> 7)] = d & 0x7F;
        }
        else
        {
            R[a] = d;
        }
        modified = true;
    }

    int sample()
    {
        if (modified || prepareCount++ >= 4096)
        {
            active = 0;
            for (int c = 0; c < 12; ++c)
            {
                bool act = false;
                for (int j = 0; j < 2; ++j)
                {
                    Op& o = op[chOp (c, j)];
                    const bool key = o.live != 0;
                    // Only a change of key acts. A key-on restarts an operator unless it is
                    // already attacking: it zeroes the phase and jumps to full level if the attack
                    // rate is 62 or more. A key-off moves attack, decay and sustain to release.
                    if (key != o.key)
                    {
                        o.key = key;
                        if (key)
                        {
                            if (o.state != 1)
                            {
                                o.state = 1;
                                o.phase = 0;
                                if (rate (c, opOffset (c, j), 1) >= 62)
                                    o.att = 0;
                            }
                        }
                        else if (o.state <= 3)
                        {
                            o.state = 4;
                        }
                    }
                    // A channel is skipped only when both operators have passed the reverb point
                    // and are at 896 or more, where compute would return 0 anyway.
                    if (!(o.state == 5 && o.att >= 896))
                        act = true;
                }
                if (act)
                    active |= 1 << c;
            }
            modified = false;
            prepareCount = 0;
        }

        envCounter += 1;
        // Skipping every value of 3 mod 4 makes (envCounter & 3) == 0 occur on every third sample:
        // 1, 2, 3→4, 5, 6, 7→8.
        if ((envCounter & 3) == 3)
            envCounter += 1;

        // The LFO wraps after 2^32 / 419814 ≈ 10230.7 samples. lfoAm is the top seven bits,
        // mirrored in the upper half, forming a 0–127 triangle.
        lfo += 419814u;
        lfoAm = (lfo & 0x80000000u) ? ((lfo >> 25) ^ 0x7F) : (lfo >> 25);
        const int p = int (lfo >> 22);
        // lfo >> 22 runs from 0 to 1023, so raw is a triangle that rises from 0 to 255, falls to
        // -256, then climbs back to -1.
        const int raw = lfo < 0x40000000u ? p : (lfo <= 0xBFFFFFFFu ? 512 - p : p - 1024);
        // 7 × raw fits in 16 bits. Dividing by 256 truncates toward zero, so pm ranges from -7 to
        // 7.
        const int pm = std::int16_t (7 * raw) / 256;

        for (int c = 0; c < 12; ++c)
        {
            // fbIn holds the previous sample's modulator output, so after the shift fb0 and fb1
            // are the two samples before this one.
            fb0[c] = fb1[c];
            fb1[c] = fbIn[c];
            for (int j = 0; j < 2; ++j)
                clockOp (c, j, pm);
        }

        std::int32_t acc = 0;
        for (int c = 0; c < 12; ++c)
        {
            if (!(active & (1 << c)))
                continue;
            const int ams = R[0x100 + c] & 3;
            const int am = ams == 0 ? 0 : lfoAm << (ams - 1);
            const int f = (R[0x110 + c] >> 3) & 7;
            // Feedback levels 1–7 scale the summed history by a right shift of 10 - f. For
            // example, f = 7 gives >> 3.
            const int mod = f == 0 ? 0 : (fb0[c] + fb1[c]) >> (10 - f);
            const Op& m = op[chOp (c, 0)];
            // phase >> 10 is the table index, masked to 10 bits inside compute. The modulator's
            // output is saved for feedback even if the carrier is disabled.
            const int modOut = compute (m, opOffset (c, 0), int (m.phase >> 10) + mod, am);
            fbIn[c] = std::int16_t (modOut);
            if (!(R[0x110 + c] & 0x40))
                continue;
            const Op& n = op[chOp (c, 1)];
            acc += compute (n, opOffset (c, 1), int (n.phase >> 10) + (modOut >> 1), am);
        }
        return std::clamp (acc, -32768, 32767);
    }

private:
    // The states run from 1 (attack) through 2 (decay) and 3 (second decay) to 4 (release), and 5
    // marks a release past attenuation 192, where reverb may take over. att runs from 0 (loudest)
    // to 1023. live is the key requested by the last write, and key is the one applied at the last
    // re-derivation.
    struct Op
    {
        std::uint32_t phase = 0;
        int att = 1023;
        int state = 4;
        bool key = false;
        int live = 0;
    };

    // The low bits hold the pair, +16 marks the odd channel, and +8 marks the second operator. For
    // example, channel 3's operator 1 is 1 | 16 | 8 = 25.
    static int opOffset (int c, int j) { return ((c >> 1) | ((c & 1) << 4)) | (j << 3); }
    static int chOp (int c, int j) { return 2 * c + j; }

    // Assembles a 13-bit fnum from three registers: 0x120 gives bits 6–10, 0x140 gives bits 11–12
    // and 0x130 gives bits 0–5.
    int fnum (int c) const { return (R[0x120 + c] & 0x1F) << 6 | (R[0x140 + c] & 0x60) << 6 | (R[0x130 + c] & 0x3F); }
    int block (int c) const { return (R[0x140 + c] >> 2) & 7; }

    // Four key codes per block, chosen by fnum thresholds. For example, 4027 at block 4 exceeds
    // 3587, giving 18.
    int keyCode (int c) const
    {
        const int f = fnum (c), b = block (c);
        if (f > 4266) return 4 * b + 3;
        if (f > 3587) return 4 * b + 2;
        if (f > 3016) return 4 * b + 1;
        if (f > 2535) return 4 * b;
        return b == 0 ? 0 : 4 * b - 1;
    }

    int rate (int c, int o, int state) const
    {
        // The top two bits of the attack byte set how much of the key code is added. A zero rate
        // stays 0, and every rate is capped at 63.
        const int ks = keyCode (c) >> (3 - (R[0x80 + o] >> 6));
        const auto eff = [ks] (int r) { return r == 0 ? 0 : std::min (r + ks, 63); };
        const int release = std::min (ks + 4 * (R[0xE0 + o] & 0x0F) + 2, 63);
        switch (state)
        {
            case 1: return eff (R[0x80 + o] & 0x3F);
            case 2: return eff (R[0xA0 + o] & 0x3F);
            case 3: return eff (R[0xC0 + o] & 0x3F);
            case 4: return release;
            default: return (R[0x60 + o] & 0x80) ? 20 : release;
        }
    }

    void clockOp (int c, int j, int pm)
    {
        Op& o = op[chOp (c, j)];
        const int off = opOffset (c, j);
        if ((envCounter & 3) == 0)
        {
            const std::uint32_t e = envCounter >> 2;
            if (o.state == 1 && o.att == 0)
                o.state = 2;
            const int sl = R[0xE0 + off] >> 4;
            if (o.state == 2 && o.att >= (sl == 15 ? 992 : sl * 32))
                o.state = 3;
            const int r = rate (c, off, o.state);
            const int shift = r >> 2;
            // Shifting by rate / 4 lets higher rates pass the low-11-bit test more often. Rates 48
            // and up select the nibble from higher bits.
            const std::uint32_t t = e << shift;
            if ((t & 0x7FF) == 0)
            {
                const int sel = int ((t >> (r < 48 ? 11 : shift)) & 7);
                const int inc = int ((ymfm::inc_table[r] >> (4 * sel)) & 0xF);
                if (o.state == 1)
                {
                    if (r <= 61)
                        o.att += ((-o.att - 1) * inc) >> 4;
                }
                else
                {
                    // Decay and release add linearly up to 1023. A release crossing 192 switches
                    // to state 5, which uses rate 20 if the reverb bit is set.
                    o.att = std::min (o.att + inc, 1023);
                    if (o.state == 4 && o.att >= 192)
                        o.state = 5;
                }
            }
        }

        int f = fnum (c);
        const int b = block (c);
        const int pms = (R[0x100 + c] >> 4) & 7;
        if (pms != 0)
        {
            const int top = f >> 6;
            const int sh = ymfm::pms_table[pms][(pm < 0 ? -pm : pm) & 7];
            int adj = (top >> (sh & 15)) + (top >> (sh >> 4));
            if (pms > 5)
                adj <<= pms - 5;
            adj >>= 2;
            if (pm < 0)
                adj = -adj;
            // Only the 13-bit fnum is kept. The block is applied separately below.
            f = ((b << 13 | f) + 4 * adj) & 0x1FFF;
        }
        const int kc = keyCode (c);
        const int d = (R[0x40 + off] >> 4) & 7;
        // Detune values 3–5 add column 3 to the column for d % 3. Bit 7 negates the result.
        int det = ymfm::detune_table[kc][d % 3] + ymfm::detune_table[kc][3] * (d / 3);
        if (R[0x40 + off] & 0x80)
            det = -det;
        // For example, 4027 at block 4 gives (4027 << 4) >> 3 = 8054 before detune, floored at 0.
        int s = int ((std::uint32_t (f) << b) >> 3) + det;
        s = std::max (s, 0);
        if (R[0xA0 + off] & 0x40)
            s = (s * 181) >> 7;
        // Multiple 0 counts as 1, and any other m as 2m. The product is halved when added, so 0
        // gives half speed.
        const int mul = (R[0x40 + off] & 15) == 0 ? 1 : 2 * (R[0x40 + off] & 15);
        o.phase += std::uint32_t (s * mul) >> 1;
    }

    int compute (const Op& o, int off, int x, int am) const
    {
        // Operators quieter than 896 contribute nothing.
        if (o.att > 896)
            return 0;
        const int w = wave[R[0xC0 + off] >> 6][x & 0x3FF];
        // The envelope is att plus the total level times 8, plus the AM value if bit 7 of the
        // decay byte is set, capped at 1023. At w = 0 and env = 0, v = 0 gives pow_table[0] >> 0 =
        // 8168.
        const int env = std::min (o.att + ((R[0x60 + off] & 0x7F) << 3) + ((R[0xA0 + off] & 0x80) ? am : 0), 1023);
        const int v = (w & 0x7FFF) + 4 * env;
        const int vol = ymfm::pow_table[v & 0xFF] >> (v >> 8);
        return (w & 0x8000) ? -vol : vol;
    }

    std::array<std::uint8_t, 512> R {};
    std::uint16_t wave[4][1024] {};
    Op op[24];
    std::int16_t fb0[12] {}, fb1[12] {}, fbIn[12] {};
    std::uint32_t envCounter = 0;
    std::uint32_t lfo = 0;
    int lfoAm = 0;
    std::uint32_t prepareCount = 0;
    std::uint32_t active = 0;
    bool modified = true;
};

} // namespace opu_reference
