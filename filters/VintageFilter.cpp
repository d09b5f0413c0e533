#include "VintageFilter.h"

#include "LossTables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{
    constexpr int kControlInterval = 9; // oversampled samples per model update

    // The DC blocker's corner, 8 Hz, as an angular frequency: its pole sits at 1 - 16 pi / rate.
    constexpr double kDcBlockerRadiansPerSecond = 2.0 * std::numbers::pi * 8.0;

    // The recent input kept for priming the filtered path holds this many latencies: the
    // oversampler's two half-band stages together remember about two.
    constexpr int kPrimeLatencies = 4;

    // A model at rest has a deviation below this (see FilterModelBank::restDeviation),
    // and an output below kQuietLevel for a while: -140 dB, out of reach of the
    // makeup gain's few decibels to the -120 dB the skipped work may change.
    constexpr double kRestDeviation = 1e-8;
    constexpr float kQuietLevel = 1e-7f;

    // One step of the one-pole smoothers of cutoff and resonance.
    inline float smoothed (float value, float target, float coeff) { return value + coeff * (target - value); }
}

VintageFilter::VintageFilter() = default;
VintageFilter::~VintageFilter() = default;

void VintageFilter::prepare (double hostRate, int maxBlockSize)
{
    maxBlock = juce::jmax (1, maxBlockSize);
    oversampler.prepare (oversamplingDesign (hostRate), maxBlock);
    sampleRate = hostRate * (double) oversampler.factor();
    quietSamples = 0;
    resting = false;

    models.prepare (sampleRate);
    applyMode();

    const int kept = kPrimeLatencies * latencySamples() + 1;
    dryDelay.assign ((size_t) kept, 0.0f);
    dryDelayIndex = 0;
    primeScratch.assign ((size_t) juce::jmin (kept, maxBlock), 0.0f);

    logCutoff = std::log (cutoffTarget);
    smoothedResonance = resonanceTarget;
    smoothingCoeff = 1.0f - std::exp (-1.0f / ((float) sampleRate * 0.02f));
    dcCoeff = (float) (-kDcBlockerRadiansPerSecond / hostRate) + 1.0f;
    dcLastInput = dcLastOutput = 0.0f;
    gain = makeupGain();
}

int VintageFilter::latencySamples() const
{
    return (int) std::lround (oversampler.latencySamples()); // 0 before the first prepare
}

std::vector<dfl::HalfBandOversampler::StageDesign> VintageFilter::oversamplingDesign (double hostRate)
{
    const int stageCount = hostRate < 50000.0 ? 2 : (hostRate < 100000.0 ? 1 : 0);
    std::vector<dfl::HalfBandOversampler::StageDesign> designs;
    for (int n = 0; n < stageCount; ++n)
    {
        // The first stage, next to the host rate, has half the transition width of the others.
        const float widthScale = n == 0 ? 0.5f : 1.0f;
        auto up = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.10f * widthScale, -90.0f + 10.0f * (float) n);
        auto down = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (0.12f * widthScale, -75.0f + 10.0f * (float) n);
        auto taps = [] (const juce::dsp::FIR::Coefficients<float>& c)
        {
            const float* raw = c.getRawCoefficients();
            return std::vector<float> (raw, raw + c.getFilterOrder() + 1);
        };
        designs.push_back ({ taps (*up), taps (*down) });
    }
    return designs;
}

void VintageFilter::setUpMode()
{
    activeType = requestedType;
    activeHighPass = requestedHighPass;
    applyMode();
}

// Gives the models the output weights of the active mode and asks for a
// control update on the next filtered sample. Fresh models from a prepare need
// it too: they start in low-pass with their construction coefficients.
void VintageFilter::applyMode()
{
    models.setMode (activeHighPass);
    controlCountdown = 0;
    modelsCurrent = false;
}

void VintageFilter::process (float* samples, int n, const Settings& settings)
{
    requestedType = juce::jlimit (0, FilterModelBank::typeCount - 1, settings.type);
    requestedHighPass = settings.highPass;
    // The smoothers would never recover from a target that is not a number.
    if (std::isfinite (settings.cutoff))
        cutoffTarget = juce::jlimit (20.0f, 20000.0f, settings.cutoff);
    if (std::isfinite (settings.resonance))
        resonanceTarget = juce::jlimit (0.0f, 1.0f, settings.resonance);

    if (n <= 0 || maxBlock == 0) // not prepared yet
        return;

    if (requestedType != activeType)
    {
        const bool wasOff = activeType == FilterModelBank::off;
        models.clear();
        quietSamples = 0;
        setUpMode();
        if (wasOff)
        {
            // The priming leaves the oversampler as the recent input would have; a rest from
            // before the filter was switched off must not clear it again.
            resting = false;
            primeFilteredPath();
        }
    }
    else if (requestedHighPass != activeHighPass)
    {
        setUpMode();
    }

    // The oversampler holds buffers for maxBlock samples; a host may send more.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int count = juce::jmin (maxBlock, n - start);
        if (activeType == FilterModelBank::off)
        {
            runDry (samples + start, count);
        }
        else
        {
            keepInput (samples + start, count);
            runFiltered (samples + start, count);
        }
    }
}

void VintageFilter::keepInput (const float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        dryDelay[dryDelayIndex] = samples[i];
        dryDelayIndex = (dryDelayIndex + 1) % dryDelay.size();
    }
}

void VintageFilter::runDry (float* samples, int n)
{
    const size_t size = dryDelay.size();
    const size_t latency = (size_t) latencySamples();
    for (int i = 0; i < n; ++i)
    {
        dryDelay[dryDelayIndex] = samples[i];
        samples[i] = dryDelay[(dryDelayIndex + size - latency) % size];
        dryDelayIndex = (dryDelayIndex + 1) % size;
    }
}

// The oversampler and the DC blocker hold whatever they saw when the filter last ran, which
// may be long ago. They start again from the recent input, run through them unfiltered (the
// models restart cleared anyway), and the output of that run is thrown away.
void VintageFilter::primeFilteredPath()
{
    oversampler.reset();
    const size_t size = dryDelay.size();
    dcLastInput = dryDelay[dryDelayIndex];  // the oldest kept sample: no step into the blocker
    dcLastOutput = 0.0f;

    for (size_t done = 0; done < size;)
    {
        const size_t count = juce::jmin (primeScratch.size(), size - done);
        for (size_t i = 0; i < count; ++i)
            primeScratch[i] = dryDelay[(dryDelayIndex + done + i) % size];

        oversampler.up (primeScratch.data(), (int) count);
        oversampler.down (primeScratch.data(), (int) count);
        for (size_t i = 0; i < count; ++i)
        {
            const float in = primeScratch[i];
            dcLastOutput = (in - dcLastInput) + dcCoeff * dcLastOutput;
            dcLastInput = in;
        }
        done += count;
    }
}

// Whether running the block would give the DC blocker's decay alone (to within far less
// than -120 dB): silent input, the model at rest with a quiet output for longer than the
// oversampler's memory, and settings that stay as they are, so no update would change the
// model and the makeup gain.
bool VintageFilter::canRest (const float* samples, int n) const
{
    if (! restAllowed || quietSamples < (int) dryDelay.size() || ! modelsCurrent)
        return false;
    for (int i = 0; i < n; ++i)
        if (samples[i] != 0.0f)
            return false;

    const float target = std::log (cutoffTarget);
    if (smoothed (logCutoff, target, smoothingCoeff) != logCutoff
        || smoothed (smoothedResonance, resonanceTarget, smoothingCoeff) != smoothedResonance
        || std::exp (logCutoff) != updatedCutoff || smoothedResonance != updatedResonance)
        return false;

    return models.restDeviation (activeType) < kRestDeviation;
}

// The block as canRest found it: the oversampler and the model would have seen nothing but
// silence in and all but silence out, so only the DC blocker's memory decays. The control
// countdown keeps its phase; its updates would have repeated the settings in force.
void VintageFilter::rest (float* samples, int n)
{
    resting = true;
    advanceControlCountdown ((size_t) n * (size_t) oversampler.factor());
    if (dcLastInput == 0.0f && dcLastOutput == 0.0f)
        return; // the input is all zeros, and so is the output

    for (int i = 0; i < n; ++i)
    {
        const float y = -dcLastInput + dcCoeff * dcLastOutput;
        dcLastOutput = y;
        dcLastInput = 0.0f;
        samples[i] = y;
    }
}

// Where the control countdown of the filtered loop stands after that many samples.
void VintageFilter::advanceControlCountdown (size_t samples)
{
    const auto current = (size_t) juce::jmax (0, controlCountdown);
    if (samples <= current)
    {
        controlCountdown = (int) (current - samples);
        return;
    }
    const size_t afterUpdate = samples - current - 1;
    controlCountdown = kControlInterval - 1 - (int) (afterUpdate % kControlInterval);
}

void VintageFilter::runFiltered (float* samples, int n)
{
    if (canRest (samples, n))
    {
        rest (samples, n);
        return;
    }
    if (resting)
    {
        // The oversampler's memory would hold silence in and all but silence out.
        oversampler.reset();
        resting = false;
    }

    bool silentInput = true;
    for (int i = 0; i < n; ++i)
        silentInput = silentInput && samples[i] == 0.0f;

    float* x = oversampler.up (samples, n);
    const auto count = (size_t) n * (size_t) oversampler.factor();

    const float target = std::log (cutoffTarget);
    gain = makeupGain();

    float loudest = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        logCutoff = smoothed (logCutoff, target, smoothingCoeff);
        smoothedResonance = smoothed (smoothedResonance, resonanceTarget, smoothingCoeff);
        const float f = std::exp (logCutoff);

        if (controlCountdown-- <= 0)
        {
            controlCountdown = kControlInterval - 1;
            updateModels (f, smoothedResonance);
        }

        // The Moog's makeup goes in before its nonlinear ladder; the others' after the model.
        float y = activeType == FilterModelBank::moogLadder ? tick (x[i] * gain, f, smoothedResonance)
                                           : tick (x[i], f, smoothedResonance) * gain;
        x[i] = std::isfinite (y) ? y : 0.0f;
        loudest = std::max (loudest, std::abs (x[i]));
    }

    if (silentInput && loudest < kQuietLevel)
        quietSamples = juce::jmin (quietSamples + n, std::numeric_limits<int>::max() / 2);
    else
        quietSamples = 0;

    oversampler.down (samples, n);

    for (int i = 0; i < n; ++i)
    {
        const float in = samples[i];
        const float y = (in - dcLastInput) + dcCoeff * dcLastOutput;
        dcLastOutput = y;
        dcLastInput = in;
        samples[i] = y;
    }
}

float VintageFilter::tick (float x, float cutoff, float resonance)
{
    return models.tick (activeType, x, cutoff, resonance);
}

void VintageFilter::updateModels (float f, float q)
{
    // A model's settings are a pure function of f and q: with both unchanged
    // since the active model's last update, it would recompute the same state.
    // Every set-up asks for a fresh update (and with it a fresh makeup gain).
    if (modelsCurrent && f == updatedCutoff && q == updatedResonance)
        return;
    modelsCurrent = true;
    updatedCutoff = f;
    updatedResonance = q;

    models.update (activeType, f, q);
    gain = makeupGain();
}

float VintageFilter::makeupGain() const
{
    return kLossCompensation ? dfl::lossMakeupGain (activeType, activeHighPass, smoothedResonance) : 1.0f;
}
