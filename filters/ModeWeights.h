#pragma once

namespace dfl
{
    // How a multimode circuit model mixes its low-pass, band-pass and high-pass
    // responses for a mode setting: 0 is all low-pass, 1 all high-pass and 0.5
    // all band-pass, with straight-line blends between them; a NaN mode gives
    // the band-pass. Outside 0 to 1 the lines carry on (the band-pass weight
    // goes negative): the models are never set there.
    struct ModeWeights
    {
        double lo, bp, hi;

        static ModeWeights of (double mode)
        {
            const double hi = 2.0 * mode - 1.0 > 0.0 ? 2.0 * mode - 1.0 : 0.0;
            const double lo = 1.0 - 2.0 * mode > 0.0 ? 1.0 - 2.0 * mode : 0.0;
            return { lo, 1.0 - lo - hi, hi };
        }
    };
} // namespace dfl
