#pragma once

// A chip driven by its firmware with every register write recorded, for the
// firmware tests.

#include "Firmware.h"
#include "OpuChip.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace firmwarerig
{

struct Write
{
    long sample; // chip samples generated before the write
    int address;
    int data;
    friend bool operator== (const Write& a, const Write& b) = default;
};

struct Recorder
{
    std::vector<Write> writes;
    long samples = 0;

    std::vector<std::pair<int, int>> pairs() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& w : writes)
            out.emplace_back (w.address, w.data);
        return out;
    }
};

// A chip and its firmware, with every write recorded from construction on.
// run() advances both the way the engine does: one chip sample, then one clock.
struct Rig
{
    pss::OpuChip chip;
    Recorder rec;
    bool attached = attach();
    pss::Firmware fw { chip };

    bool attach()
    {
        chip.setWriteObserver ([] (void* ctx, std::uint8_t a, std::uint8_t d) {
            auto* r = static_cast<Recorder*> (ctx);
            r->writes.push_back ({ r->samples, a, d });
        }, &rec);
        return true;
    }

    std::vector<int> run (int n)
    {
        std::vector<int> out (std::size_t (n), 0);
        for (int i = 0; i < n; ++i)
        {
            chip.generate (&out[std::size_t (i)], 1);
            ++rec.samples;
            fw.clockSample();
        }
        return out;
    }

    void clearLog() { rec.writes.clear(); }
};

} // namespace firmwarerig
