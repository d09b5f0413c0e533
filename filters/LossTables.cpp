#include "LossTables.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    float lossMakeupGain (int type, bool highPass, float resonance)
    {
        if (type < 0 || type >= kLossTypes)
            return 1.0f;

        const float* t = highPass ? kLossHp[type] : kLossLp[type];
        const float r = resonance < 0.0f ? 0.0f : std::min (1.0f, resonance) * 10.0f;
        const int i = std::min (9, (int) r);
        const float dB = t[i] + (r - (float) i) * (t[i + 1] - t[i]);
        return dB < 100.0f ? std::pow (10.0f, -0.05f * dB) : 0.0f;
    }
} // namespace dfl
