#pragma once

// State of the four-pole ladder of saturating transconductance stages with a
// saturating resonance feedback, solved sample by sample without delay. The
// ladder has no class of its own: the vintage filter owns this record and runs
// sh101Step on it with the cutoff and resonance of each sample. Single
// precision throughout.
struct Sh101State
{
    float u = 0;                            // first-stage input after feedback, last sample
    float y1 = 0, y2 = 0, y3 = 0, y4 = 0;   // stage outputs, last sample
    float z1 = 0, z2 = 0, z3 = 0, z4 = 0;   // trapezoidal integrator states
    float d1 = 0, d2 = 0, d3 = 0, d4 = 0;   // last input-minus-output of each stage
    float yLast = 0;                        // last output of stage four

    // Silences the ladder: integrators, stage differences and the last output.
    void clear();

    // How far the ladder is from rest: the largest magnitude among its fields
    // (all zero at rest, whatever the settings).
    float restDeviation() const;
};

// One sample through the ladder: x in, cutoff in Hz, resonance 0 to 1, the
// working rate in Hz; returns the low-pass or the high-pass output.
float sh101Step (Sh101State& s, float x, float cutoffHz, float resonance, float sampleRate, bool highPass);
