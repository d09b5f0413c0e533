#pragma once

namespace dfl
{
    // Knob-to-potentiometer curve of a circuit model: eleven knots x[] (knob
    // positions, increasing from 0 to 1) and the pot positions y[] they map to.
    struct ResonanceMap
    {
        double x[11];
        double y[11];
    };

    static_assert (sizeof (ResonanceMap) == 176);

    inline constexpr ResonanceMap RESONANCE_MAP_WASP {
        { 0.0, 0.15, 0.3, 0.45, 0.58, 0.7, 0.76, 0.82, 0.88, 0.94, 1.0 },
        { 0.0, 0.0119, 0.1355, 0.2954, 0.4746, 0.6934, 0.8326, 0.9391, 0.9594, 0.9797, 1.0 }
    };

    inline constexpr ResonanceMap RESONANCE_MAP_MS20 {
        { 0.0, 0.15, 0.3, 0.45, 0.58, 0.7, 0.76, 0.82, 0.86, 0.9, 1.0 },
        { 0.0, 0.2239, 0.2993, 0.3846, 0.4668, 0.5566, 0.6155, 0.6695, 0.7037, 0.7271, 1.0 }
    };

    // Shape-preserving (monotone) cubic Hermite interpolation through the map's
    // knots: weighted-harmonic-mean slopes inside, secant slopes at both ends.
    // The knob is clamped to [0, 1] (a NaN knob counts as 0) and so is the result.
    double evalResonanceMap (const ResonanceMap& map, double knob);

    // Logarithmic taper of a resonance pot, log (1 - 0.950213 p) / -3: 0 at 0
    // and, at the end of the travel, a hair above 1 (the circuit models hold it
    // to 1; the TB-303's tables take it as it is). The position is clamped to
    // [0, 1], a NaN one counts as 0.
    double resonancePotTaper (double position);
} // namespace dfl
