#pragma once

#include <vector>

namespace dfl
{
    // Oversampling by powers of two through a chain of half-band FIR stages,
    // each doubling the rate on the way up and halving it on the way down, as
    // the equiripple oversampler of the plug-in framework does; with the same
    // coefficients it gives the same samples, bit for bit. Every stage's sums
    // run over four outputs at once, each output adding its products in tap
    // order, and the stage histories are kept in place rather than shifted
    // sample by sample. A one-pole allpass after the last stage down rounds the
    // latency up to a whole number of host samples.
    //
    // prepare() allocates; reset(), up() and down() do not.
    class HalfBandOversampler
    {
    public:
        // One stage's two filters, each an odd-length half-band FIR whose
        // centre tap is the middle one (every other tap from it is zero).
        struct StageDesign
        {
            std::vector<float> up, down;
        };

        // Sets up the chain (the first stage next to the host rate) for blocks of
        // at most maxBlock host samples and clears it. No stages: no oversampling.
        void prepare (const std::vector<StageDesign>& designs, int maxBlock);

        // Clears every history and the allpass.
        void reset();

        // Fills the down-sampling histories and the allpass as if the
        // oversampled signal had for ever been a geometric sequence whose next
        // sample is next and that grows by ratio each sample.
        void holdDown (double next, double ratio);

        int factor() const { return 1 << (int) stages.size(); }

        // The delay from input to output of up() then down(), in host samples: whole.
        float latencySamples() const { return latency + fractionalDelay; }

        // Up-samples n host samples (n <= maxBlock). The n * factor() samples stay
        // valid, and may be changed in place, until the next call to down().
        // Without stages they are the input itself.
        float* up (float* in, int n);

        // Down-samples the n * factor() samples up() returned into n host samples.
        void down (float* out, int n);

    private:
        struct Stage
        {
            // Up: output 2i is the sum over m of taps[m] (x[i - C + m] + x[i - m]),
            // output 2i + 1 is centre x[i - (C - 1) / 2], with x the input times two.
            std::vector<float> upTaps;
            float upCentre = 0.0f;
            int upSpan = 0;               // C, the centre tap's index
            std::vector<float> upInput;   // the last C inputs, then the block

            // Down: output i is the sum over m of taps[m] (e[i - C + m] + e[i - m])
            // plus centre o[i - (C + 1) / 2], with e and o the even and odd inputs.
            std::vector<float> downTaps;
            float downCentre = 0.0f;
            int downSpan = 0;
            std::vector<float> evens, odds; // the histories, then the block

            std::vector<float> output;    // 2 * the stage's largest input block
        };

        static void upStage (Stage& s, const float* in, int n);
        static void downStage (Stage& s, const float* in, float* out, int n);
        void runAllpass (float* samples, int n);

        std::vector<Stage> stages;
        int maxBlock = 0;
        float latency = 0.0f;          // of the stages alone, host samples
        float fractionalDelay = 0.0f;  // of the allpass; 0 when the stages' latency is whole
        float allpassCoeff = 0.0f;
        float allpassLastInput = 0.0f, allpassLastOutput = 0.0f;
    };
} // namespace dfl
