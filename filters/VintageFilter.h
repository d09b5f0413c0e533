#pragma once

#include "FilterModelBank.h"
#include "HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// The post filter: one of five analogue filter models, low-pass or high-pass,
// run oversampled on the mono synthesizer signal through the model bank. Cutoff
// and resonance are smoothed at the oversampled rate (the cutoff in the log
// domain), the active model's coefficients follow at a control rate of one
// sample in nine, a makeup gain
// cancels each model's level change with resonance, and a DC blocker runs after
// down-sampling. With the type Off the signal is only delayed by the
// oversampler's latency, so switching the filter never shifts it in time.
//
// A change of type, Off included, crossfades over a few milliseconds: for that
// time both paths run (two models side by side in the oversampled loop, or the
// delayed dry signal beside one model at the host rate) and the output moves
// linearly from the old one to the new one, so a switch never clicks. A switch
// asked for during a fade starts when that fade ends.
//
// Both paths stay current whichever one plays: the recent input is always kept,
// so switching Off continues with the delayed signal of the moment, and switching
// on first runs the oversampler and DC blocker over that recent input as an
// unfiltered signal, so their memories never replay audio from an earlier time.
//
// A filter at rest skips its work: when a block of input is silent, the model
// has come to rest (its states all but zero, or for the circuit models still
// and with a silent output), its output has been all but silent for longer than
// the oversampler remembers, and the smoothed settings no longer move, the block
// is the DC blocker's decay alone, as running everything would have given to
// within far less than -120 dB. The Wasp's output at rest is not silent but the
// decay of its own DC blocker, a known factor per sample: for it, all but
// silent means following that decay, and the skipped block carries it through.
// A self-oscillating model never comes to rest.
class VintageFilter
{
public:
    // The parameter values one block uses.
    struct Settings
    {
        int type = FilterModelBank::off; // filterType choice index
        bool highPass = false;           // filterMode index 1
        float cutoff = 2000.0f;          // Hz
        float resonance = 0.0f;          // 0 to 1
    };

    VintageFilter();
    ~VintageFilter();

    // Builds the oversampler and fresh models for a host rate and maximum block size.
    void prepare (double hostRate, int maxBlockSize);

    // Filters n host-rate samples in place. Before the first prepare, nothing changes.
    void process (float* samples, int n, const Settings& settings);

    // One oversampled sample through the active model.
    float tick (float x, float cutoff, float resonance);

    // The oversampler's latency in host samples, rounded; 0 before the first prepare.
    int latencySamples() const;

    // The oversampler's half-band stages for a host rate: the framework's equiripple
    // design at its highest quality, one stage per doubling (four times below
    // 50 kHz, twice below 100 kHz, none above).
    static std::vector<dfl::HalfBandOversampler::StageDesign> oversamplingDesign (double hostRate);

    // How long a change of type crossfades.
    static constexpr double kFadeSeconds = 0.005;

    // The rate the models run at (the host rate times the oversampling factor).
    double modelRate() const { return sampleRate; }
    int activeFilterType() const { return activeType; }

private:
    friend struct VintageFilterProbe; // read access for the tests

    // The makeup gain cancels each model's level change with resonance: a
    // setting of the instrument that nothing changes.
    static constexpr bool kLossCompensation = true;

    void applyMode();
    void beginFade();
    void runBlock (float* samples, int n);
    void updateModels (float f, float q, int type, int fadingModel);
    float makeupGain (int type) const;
    void keepInput (const float* samples, int n);
    void runDry (float* samples, int n);
    void runFiltered (float* samples, int n, int type, int fadingModel);
    float fadeIn (int hostSample) const;
    static float crossfade (float from, float to, float g);
    void primeFilteredPath();
    bool canRest (const float* samples, int n) const;
    void rest (float* samples, int n);
    void advanceControlCountdown (size_t samples);

    dfl::HalfBandOversampler oversampler;
    FilterModelBank models;

    double sampleRate = 176400.0;  // Hz, oversampled
    int requestedType = FilterModelBank::off, activeType = FilterModelBank::off;
    bool requestedHighPass = false, activeHighPass = false;
    float cutoffTarget = 2000.0f;  // Hz
    float resonanceTarget = 0.0f;
    float logCutoff = 0.0f;        // ln Hz, smoothed
    float smoothedResonance = 0.0f;
    float smoothingCoeff = 0.0f;
    int controlCountdown = 0;      // oversampled samples to the next model update
    float dcLastInput = 0.0f, dcLastOutput = 0.0f;
    float dcCoeff = 0.9997f;       // pole of the DC blocker; prepare sets it for the host rate
    std::vector<float> dryDelay;   // the recent input, a ring; the dry path reads it a latency late
    size_t dryDelayIndex = 0;      // where the next input sample goes
    std::vector<float> primeScratch;

    float gain = 1.0f;             // makeup gain in force
    float fadingGain = 1.0f;       // the same for the model fading out

    // The crossfade of a type change: the type fading out (-1 when none fades) and how far
    // the fade has come, in host samples.
    int fadingType = -1;
    int fadeLength = 1;            // host samples
    int fadeDone = 0;              // host samples
    std::vector<float> fadeScratch; // the dry side of a fade to or from Off
    int maxBlock = 0;              // host samples the oversampler was prepared for; 0 before prepare
    bool modelsCurrent = false;    // the active model holds the settings of the last update
    float updatedCutoff = 0.0f, updatedResonance = 0.0f;

    int quietSamples = 0;          // host samples of silent input and all but silent output just run
    float lastFilteredOutput = 0.0f; // the last oversampled output of the filtered path
    bool resting = false;          // the last block was skipped
    double restLevel = 0.0;        // the DC blocker's input while resting
    bool restAllowed = true;       // off only in tests, for the reference without the skipping

    JUCE_DECLARE_NON_COPYABLE (VintageFilter)
};
