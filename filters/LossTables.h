#pragma once

namespace dfl
{
    // Level change in dB that each filter type shows at resonance 0.0, 0.1, ...,
    // 1.0, measured on the models, one row per type (0 Off, 1 Moog, 2 TB-303,
    // 3 SH-101, 4 Wasp, 5 MS-20). The vintage filter divides it out.
    inline constexpr int kLossTypes = 6;
    inline constexpr int kLossSteps = 11;

    inline constexpr float kLossLp[kLossTypes][kLossSteps] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -0.3f, -0.2f, -0.1f, -0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -1.6f, -4.6f, -7.1f, -9.2f, -11.2f, -13.0f, -14.7f, -16.4f, -18.3f, -20.7f, -24.7f },
        { -0.1f, -1.4f, -2.2f, -2.8f, -3.2f, -3.6f, -3.8f, -4.0f, -4.2f, -4.3f, -4.3f },
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -0.1f, -0.1f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
    };

    inline constexpr float kLossHp[kLossTypes][kLossSteps] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f },
        { -0.3f, 2.6f, 4.8f, 6.5f, 7.9f, 9.1f, 10.2f, 11.1f, 11.9f, 12.7f, 13.4f },
        { 0.4f, 0.4f, 0.5f, 0.5f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f, 0.8f, 1.3f },
        { -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f, -0.1f },
        { 5.4f, 5.4f, 5.4f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f, 5.5f },
        { -1.1f, -1.1f, -1.1f, -1.1f, -1.1f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f },
    };

    // Makeup gain that cancels the tabulated loss of a filter type at a smoothed
    // resonance, interpolating linearly between the 0.1 steps, in single
    // precision. A type outside 0..5 gets unity gain.
    float lossMakeupGain (int type, bool highPass, float resonance);
} // namespace dfl
