#pragma once

#include <string>
#include <vector>

// Whether two recordings of a self-oscillating filter sound the same. Once a
// filter oscillates by itself, a change in the last bits moves the phase of
// its oscillation, so comparing sample by sample says nothing; what is heard
// is compared instead, over the whole recording (the caller gives the part
// after the oscillation has settled): the frequency of the strongest partial
// within 0.5 cent, the RMS level within 0.05 dB, each of the first 8
// harmonics of that partial (below the Nyquist frequency) within 0.5 dB, and
// the floor between the harmonics no more than 3 dB higher.
class OscillationJudge
{
public:
    struct Verdict
    {
        bool same = false;
        std::string why;          // what differs, or a summary of the figures
        double frequencyHz = 0.0; // of the reference's strongest partial
        double cents = 0.0;       // the model's frequency against it
        double rmsDb = 0.0;       // the model's RMS against the reference's
        double worstHarmonicDb = 0.0;
        double floorDb = 0.0;     // the model's floor against the reference's
    };

    static constexpr double kCents = 0.5;
    static constexpr double kRmsDb = 0.05;
    static constexpr double kHarmonicDb = 0.5;
    static constexpr double kFloorDb = 3.0;
    static constexpr int kHarmonics = 8;

    static Verdict compare (const std::vector<double>& model, const std::vector<double>& reference, double rate);

    // The frequency of a recording's strongest partial, in Hz.
    static double strongestPartialHz (const std::vector<double>& x, double rate);
};
