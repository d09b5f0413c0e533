/*
 * Looks up a filter type's tabulated loss and turns it into a linear makeup gain.
 */
#include "LossTables.h"

#include "FilterCatalogue.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    static_assert (FilterCatalogue::kLossSteps == 11, "the interpolation below reads resonance steps of 0.1");

    float lossMakeupGain (int type, bool highPass, float resonance)
    {
        if (! FilterCatalogue::isType (type))
            return 1.0f;

        const auto& entry = FilterCatalogue::entry (type);
        const float* t = highPass ? entry.highPassLoss.data() : entry.lowPassLoss.data();
        // Resonance is mapped onto the eleven 0.1 steps. For 0.37, r = 3.7, i = 3 and dB = t[3] +
        // 0.7 (t[4] - t[3]). At 1, i stays at 9 and the fraction reaches 1, so t[10] is read.
        const float r = resonance < 0.0f ? 0.0f : std::min (1.0f, resonance) * 10.0f;
        const int i = std::min (9, (int) r);
        const float dB = t[i] + (r - (float) i) * (t[i + 1] - t[i]);
        return dB < 100.0f ? std::pow (10.0f, -0.05f * dB) : 0.0f;
    }
} // namespace dfl
