#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pss
{

// Sample-rate converter from the chip's fixed rate to the host rate: a
// Kaiser-windowed sinc (beta 9, 96 taps, half-width 48 input samples) read
// from a table of 256 points per input sample with linear interpolation.
// Pull mode: ask inputNeeded(), push that many input samples, pull one
// output. The output lags the newest input by 48 input samples. Only setup()
// allocates; push, pull and reset are allocation-free.
class Resampler
{
public:
    static constexpr int kTaps = 96;
    static constexpr int kHalfWidth = 48;              // input samples
    static constexpr int kTableSteps = 256;            // table points per input sample
    static constexpr int kKernelSize = kHalfWidth * kTableSteps + 2;
    static constexpr int kHistorySize = 256;           // input samples, a power of two

    // Designs the kernel for the two rates (Hz) and clears the state. Rates
    // that are not finite and positive, or whose ratio lies outside
    // [1/4096, 4096], are treated as equal rates.
    void setup (double inRate, double outRate);

    // Forgets all input and restarts at input time 0; keeps ratio and kernel.
    void reset();

    // Input samples to push before the next pull().
    long inputNeeded() const;

    void push (float x);
    float pull();

    // Whether the windows of four outputs in a row fit in the history together
    // (true for every ratio up to 32 input samples per output), which
    // inputNeededForFour() and pullFour() need.
    bool fourFit() const { return ratio <= 32.0; }

    // Input samples to push before the next four pull()s, all four at once.
    long inputNeededForFour() const;

    // Four pull()s in a row, with the inputs of all four pushed: the same four
    // samples, computed side by side (each output still adds its products one
    // by one in tap order, but the four sums no longer wait on each other).
    void pullFour (float* out);

    // Whether every input the next pull() reads, of those pushed so far, is
    // exactly zero (of either sign). With its inputs all pushed, that pull()
    // then returns exactly +0.
    bool windowSilent() const;

    // What pull() does when the window is silent and all its inputs are
    // pushed: moves to the next output position and returns +0, without
    // reading the kernel or the history.
    float pullSilent();

    double ratio = 1.0;                                // input samples per output sample
    std::vector<float> kernel;                         // h at distances 0, 1/256, 2/256, ... input samples
    std::array<float, kHistorySize> history {};       // recent inputs, indexed by input count mod 256
    std::int64_t written = 0;                          // input samples pushed since the last clear
    std::int64_t readPos = 0;                          // integer input position of the next output
    double frac = 0.0;                                 // fractional input position of the next output, [0, 1)
    std::int64_t silentInputs = kHistorySize;          // newest inputs known to be zero (the cleared ring counts), at most kHistorySize

private:
    void advance();
    // The position of the output after one at (position, fraction).
    void nextPosition (std::int64_t& position, double& fraction) const
    {
        // t lies in [0, 4097), where truncation is the floor.
        const double t = ratio + fraction;
        const auto whole = (std::int64_t) t;
        position += whole;
        fraction = t - (double) whole;
    }
};

} // namespace pss
