#pragma once

namespace dfl
{
    // How a multimode circuit model mixes its low-pass, band-pass and high-pass
    // responses for a mode setting: 0 is all low-pass, 1 all high-pass and 0.5
    // all band-pass, with straight-line blends between them. Below 0 stays
    // low-pass and above 1 high-pass; a NaN mode gives the band-pass.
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
