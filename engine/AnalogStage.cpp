/*
 * Derives each section's coefficients from its RC time constant and tells whether the filter
 * states are exactly cleared.
 */
#include "AnalogStage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

namespace pss
{

namespace
{
    // Pre-warped bilinear first-order sections. w = 1 / (2 tau) is pi times the
    // corner frequency 1 / (2 pi tau), so k = tan(pi fc / fs).
    constexpr double kMaxWarp = 0.49 * std::numbers::pi;

    // Worked example: tau 22 us gives w = 22727; at 44100 Hz, tan(0.515) is about 0.566. The 0.49
    // pi cap keeps tan finite for corners at or above Nyquist.
    double warp (double tau, double sampleRate)
    {
        const double w = 1.0 / (2.0 * tau);
        return std::tan (std::min (w / sampleRate, kMaxWarp));
    }

    void setLowPass (AnalogStage::Section& s, double tau, double sampleRate)
    {
        const double k = warp (tau, sampleRate);
        // Both taps equal k/(k+1), which makes the gain at DC exactly 1.
        s.b0 = float (k / (k + 1.0));
        s.b1 = s.b0;
        s.a1 = float ((k - 1.0) / (k + 1.0));
    }

    void setHighPass (AnalogStage::Section& s, double tau, double sampleRate)
    {
        const double k = warp (tau, sampleRate);
        // b1 = -b0 gives zero gain at DC.
        const double b0 = 1.0 / (k + 1.0);
        s.b0 = float (b0);
        s.b1 = float (-b0);
        s.a1 = float ((k - 1.0) / (k + 1.0));
    }
} // namespace

void AnalogStage::prepare (double sampleRate)
{
    // An invalid rate still clears the states below.
    if (std::isfinite (sampleRate) && sampleRate > 0.0)
    {
        setLowPass (lowPass1, 22e-6, sampleRate);
        setHighPass (highPass1, 47e-3, sampleRate);
        setLowPass (lowPass2, 10.34e-6, sampleRate);
        setHighPass (highPass2, 10e-3, sampleRate);
    }
    reset();
}

bool AnalogStage::isAtRest() const
{
    // Comparing bit patterns treats -0 as not at rest, which a float comparison with zero would
    // miss.
    std::uint32_t bits = 0;
    for (const auto* s : { &lowPass1, &highPass1, &lowPass2, &highPass2 })
        bits |= std::bit_cast<std::uint32_t> (s->x1) | std::bit_cast<std::uint32_t> (s->y1);
    return ! enabled || bits == 0;
}

void AnalogStage::reset()
{
    for (auto* s : { &lowPass1, &highPass1, &lowPass2, &highPass2 })
        s->x1 = s->y1 = 0.0f;
}

} // namespace pss
