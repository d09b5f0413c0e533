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
//
// While the chip is at rest (every channel silent and settled, see
// OpuChip::isAtRest) and the firmware's timers have nothing to write, render()
// skips the chip and the firmware clock and advances them by arithmetic once
// per stretch; the analog stage still sees the zero samples until it has
// decayed to exactly zero, and the resampler skips its window sum once the
// window holds only zeros. The output and every state are bit for bit those
// of the sample-by-sample path.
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

    // Whether every sample render() produces from here on is exactly zero
    // until the next MIDI message or call into the firmware, or a change of
    // the public settings: the chip is at rest, the firmware's timers will
    // never write, the analog stage is switched off or fully at zero, and the
    // inputs of the resampler's next window that are already pushed are zero.
    bool isSilent() const;

    // Chip samples that render() has produced with the chip at rest and
    // skipped, since construction.
    std::uint64_t chipSamplesSkipped() const { return skippedChipSamples; }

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
    bool skipSilence = true;                    // false: every chip sample the full way, for comparison

private:
    // Chip samples of silence after which render() asks whether the chip is
    // at rest (and again as often while the answer is no).
    static constexpr int kRestCheckInterval = 64;

    // The layer's contribution a (0 for a silent layer) added to the analog
    // stage's output x.
    float mixSubLayer (float a, float x) const { return (a * subLevel) * kSubLayerScale + x; }

    // Scales the layer's sum of carrier-level sines into the chip output's range (about -24 dB).
    static constexpr float kSubLayerScale = 0.06175f;

    // nextChipSample() for a chip at rest, without the chip and the firmware.
    float restChipSample();

    // Host samples while the chip stays at rest and the firmware quiet, at
    // most n; returns how many (0 when not at rest).
    int renderAtRest (float* out, int n);

    int silentChipRun = 0;                  // chip samples of 0 in a row since the last check, at most kRestCheckInterval
    std::uint64_t skippedChipSamples = 0;
};

} // namespace pss
