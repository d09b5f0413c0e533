#pragma once

namespace dfl
{
    // Makeup gain that cancels the tabulated loss of a filter type (its row in
    // the filter catalogue) at a smoothed resonance, interpolating linearly
    // between the 0.1 steps, in single precision. A value that names no type
    // gets unity gain.
    float lossMakeupGain (int type, bool highPass, float resonance);
} // namespace dfl
