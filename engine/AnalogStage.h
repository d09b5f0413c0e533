#pragma once

namespace pss
{

// The keyboard's analog output circuit after the chip's converter: two RC
// low-passes and two RC high-passes (first order, bilinear, pre-warped at
// their corners) and the inverting output amplifier. Runs at the chip rate.
// Component tolerances, converter nonlinearity and amplifier clipping are
// left out. With `enabled` false samples pass unchanged and the filter
// states are kept for when it is switched back on.
class AnalogStage
{
public:
    // One first-order section: y = (b0 x + b1 x1) - a1 y1.
    struct Section
    {
        float b0 = 1.0f;
        float b1 = 0.0f;
        float a1 = 0.0f;
        float x1 = 0.0f;    // previous input
        float y1 = 0.0f;    // previous output

        float process (float x)
        {
            const float y = (b0 * x + b1 * x1) - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    // Computes the coefficients for the sample rate (Hz) and clears the
    // states. A rate that is not finite and positive keeps the previous
    // coefficients; corners at or above the rate's Nyquist frequency are held
    // just below it so that every section stays stable.
    void prepare (double sampleRate);

    // Clears the states of all sections; coefficients and `enabled` stay.
    void reset();

    // Whether processing a zero leaves the stage exactly as it is (and gives
    // a zero): switched off, or every section's state exactly +0. A state
    // that has decayed to -0 turns +0 at the next zero.
    bool isAtRest() const;

    float process (float x)
    {
        if (! enabled)
            return x;
        const float y = highPass2.process (lowPass2.process (highPass1.process (lowPass1.process (x))));
        return -y;
    }

    Section lowPass1;       // tau 22 us, corner 7234.32 Hz
    Section highPass1;      // tau 47 ms, corner 3.386 Hz
    Section lowPass2;       // tau 10.34 us, corner 15392.16 Hz
    Section highPass2;      // tau 10 ms, corner 15.915 Hz
    bool enabled = true;
};

} // namespace pss
