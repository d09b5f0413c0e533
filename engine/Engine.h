#pragma once

#include "AnalogStage.h"
#include "Firmware.h"
#include "OpuChip.h"
#include "Resampler.h"

#include <array>
#include <cstdint>

namespace pss
{

// The sound engine as one object: MIDI bytes in, mono host-rate samples out.
// It runs the firmware and the chip at the chip's own rate, passes the chip's
// output through the analog output stage, adds a sine layer one or two octaves
// below each sounding channel (following its keyed pitch and carrier envelope,
// not its vibrato, multiples or detune) and resamples to the host rate. It has
// no state of its own beyond the layer's phases; it never allocates after
// prepare() and is meant to be called from the audio thread only.
class Engine
{
public:
    static constexpr int kChannels = 12;
    static constexpr long kLookAhead = 48; // chip samples the resampler reads ahead

    Engine();

    // Sets the output rate (Hz). The analog stage always runs at the chip rate.
    // Allocates (the resampler's kernel); touches neither firmware nor chip.
    void prepare (double newHostRate);

    // Releases every note and forgets the analog stage's and resampler's past.
    // The sub-octave phases are kept.
    void reset();

    // The resampler's look-ahead in host samples, rounded.
    long latencySamples() const;

    // One short channel message; data2 is 0 for two-byte messages.
    void handleMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

    // One sample at the chip rate: chip, firmware clock, analog stage, sub-octave layer.
    float nextChipSample();

    // n host-rate samples; nothing happens for n <= 0.
    void render (float* out, int n);

    // float (std::sin (2 pi phase)) for phase in [0, 1), evaluated in double,
    // bit for bit, but without the library call in all but about one case in
    // a million (where a cheaper polynomial cannot decide the float rounding).
    static float sineOfPhase (double phase) noexcept;

    // sineOfPhase() of n phases, two at a time where vector types exist.
    static void sinesOfPhases (const double* phase, float* sine, int n) noexcept;

    OpuChip chip;
    Firmware firmware { chip };
    AnalogStage analog;
    Resampler resampler;
    double hostRate = 48000.0;                  // Hz
    int subOctave = 0;                          // 0: layer off; n >= 1: n octaves down
    float subLevel = 0.5f;                      // linear gain of the layer
    std::array<double, kChannels> subPhase {};  // cycles, in [0, 1)
};

} // namespace pss
