/*
 * Fills the fixed 128-key table two ways: twelveToneEqual puts each key on its whole ChipPitch
 * step above pitch zero, while build lays a scale on the keys through a mapping, measuring each
 * key in cents from the mapping's reference note and scaling the reference frequency by that many
 * octaves. Keys skipped keep the default unmapped entry.
 */
#include "TuningTable.h"

#include "ChipPitch.h"
#include "KeyboardMapping.h"
#include "Scale.h"

#include <cmath>

namespace pss
{

TuningTable TuningTable::twelveToneEqual()
{
    TuningTable table;
    for (int note = 0; note < kKeys; ++note)
        table.keys[std::size_t (note)] = { ChipPitch::pitchZeroHz() * std::exp2 (note / 12.0),
                                           std::int64_t (note) * 32 * ChipPitch::kFineStep, true };
    return table;
}

TuningTable TuningTable::build (const Scale& scale, const KeyboardMapping& mapping)
{
    const auto centsAt = [&] (const KeyboardMapping::Position& p) {
        // A position's cents: its repeat count times the cents of the mapping's formal octave
        // degree, plus its own degree's cents.
        return double (p.repeats) * scale.centsOf (mapping.formalOctave (scale.size())) + scale.centsOf (p.degree);
    };
    const double referenceCents = centsAt (*mapping.positionOf (mapping.referenceNote()));

    TuningTable table;
    for (int note = 0; note < kKeys; ++note)
    {
        const auto position = mapping.positionOf (note);
        if (!mapping.plays (note) || !position)
            continue;
        // Example: a key 700 cents above a 440 Hz reference gives 700/1200 octaves, so about
        // 659.26 Hz.
        const double octaves = (centsAt (*position) - referenceCents) / 1200.0;
        const double frequency = mapping.referenceFrequency() * std::exp2 (octaves);
        if (!std::isfinite (frequency) || !(frequency > 0.0))
            continue;
        table.keys[std::size_t (note)] = { frequency, ChipPitch::finePitchOf (frequency), true };
    }
    return table;
}

} // namespace pss
