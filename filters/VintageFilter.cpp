#include "VintageFilter.h"

#include "FilterCatalogue.h"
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
    lastFilteredOutput = 0.0f;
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
    gain = makeupGain (activeType);
    fadingGain = 1.0f;

    fadingType = -1;
    fadeDone = 0;
    fadeLength = juce::jmax (1, (int) std::lround (kFadeSeconds * hostRate));
    fadeScratch.assign ((size_t) maxBlock, 0.0f);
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

    if (fadingType < 0 && requestedType != activeType)
    {
        beginFade();
    }
    else if (requestedHighPass != activeHighPass)
    {
        activeHighPass = requestedHighPass;
        applyMode();
    }

    // The oversampler holds buffers for maxBlock samples; a host may send more.
    for (int start = 0; start < n; start += maxBlock)
        runBlock (samples + start, juce::jmin (maxBlock, n - start));
}

// The requested type starts to fade in, from a cleared model, and the active one to fade out.
// Switching on, the filtered path first starts again from the recent input; a rest from
// before the filter was switched off must not clear the oversampler again after that.
void VintageFilter::beginFade()
{
    fadingType = activeType;
    fadeDone = 0;
    quietSamples = 0;
    if (activeType == FilterModelBank::off)
    {
        resting = false;
        primeFilteredPath();
    }

    activeType = requestedType;
    activeHighPass = requestedHighPass;
    models.clear (activeType);
    applyMode();
}

void VintageFilter::runBlock (float* samples, int n)
{
    if (fadingType < 0)
    {
        if (activeType == FilterModelBank::off)
        {
            runDry (samples, n);
        }
        else
        {
            keepInput (samples, n);
            runFiltered (samples, n, activeType, -1);
        }
        return;
    }

    if (activeType != FilterModelBank::off && fadingType != FilterModelBank::off)
    {
        // Two models side by side; the fade happens in the oversampled loop.
        keepInput (samples, n);
        runFiltered (samples, n, activeType, fadingType);
    }
    else
    {
        // The delayed dry signal on one side, the filtered path on the other. Inside that path
        // the model fades against its own input as well, so the step a cleared model takes
        // when it starts never reaches the oversampler's output whole.
        const bool fadingOff = activeType == FilterModelBank::off;
        float* dry = fadeScratch.data();
        std::copy_n (samples, n, dry);
        runDry (dry, n);
        runFiltered (samples, n, activeType, fadingType);
        for (int i = 0; i < n; ++i)
        {
            const float from = fadingOff ? samples[i] : dry[i];
            const float to = fadingOff ? dry[i] : samples[i];
            samples[i] = crossfade (from, to, fadeIn (i));
        }
    }

    fadeDone += n;
    if (fadeDone >= fadeLength)
        fadingType = -1;
}

// How far the fade has come at a host sample of the block being run: 0 is all the old path,
// 1 all the new one.
float VintageFilter::fadeIn (int hostSample) const
{
    return juce::jmin (1.0f, (float) (fadeDone + hostSample + 1) / (float) fadeLength);
}

// Where a fade at g puts the output between the old path and the new one; at 1, the new one exactly.
float VintageFilter::crossfade (float from, float to, float g)
{
    return g < 1.0f ? from + g * (to - from) : to;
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
    lastFilteredOutput = 0.0f;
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
    if (! restAllowed || fadingType >= 0 || quietSamples < (int) dryDelay.size() || ! modelsCurrent)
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
// silence in and, out, all but silence or the model's decay at rest, so only the DC
// blocker's memory and that decay move; the model is advanced over the block in closed
// form. The control countdown keeps its phase; its updates would have repeated the
// settings in force.
void VintageFilter::rest (float* samples, int n)
{
    if (! resting)
        restLevel = dcLastInput;
    resting = true;
    const auto factor = (size_t) oversampler.factor();
    advanceControlCountdown ((size_t) n * factor);
    models.skipRest (activeType, (double) ((size_t) n * factor));
    if (dcLastInput == 0.0f && dcLastOutput == 0.0f)
        return; // the input is all zeros, and so is the output

    // Down-sampled, the model's decay shrinks by its factor per sample to the oversampling's
    // power (kept in double: the factor rounded to a float would drift over seconds).
    const double decay = std::pow (models.restDecay (activeType), (double) factor);
    for (int i = 0; i < n; ++i)
    {
        restLevel *= decay;
        const float in = (float) restLevel;
        const float y = (in - dcLastInput) + dcCoeff * dcLastOutput;
        dcLastOutput = y;
        dcLastInput = in;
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

// The filtered path with the model of a type; with a fading type beside it (-1 for none), the
// output moves from that type's to this one's as the fade goes on. Off stands for the model's
// input itself there.
void VintageFilter::runFiltered (float* samples, int n, int type, int fadingModel)
{
    if (canRest (samples, n))
    {
        rest (samples, n);
        return;
    }
    if (resting)
    {
        // The oversampler's memory would hold silence in and, out, all but silence or the
        // rested model's decay, at the level it has come to (with the makeup gain it rested with).
        const int rested = fadingModel >= 0 ? fadingModel : type;
        const double level = (double) gain * models.restOutput (rested);
        oversampler.reset();
        lastFilteredOutput = 0.0f;
        if (level != 0.0)
        {
            const double decay = models.restDecay (rested);
            oversampler.holdDown (level, decay);
            lastFilteredOutput = (float) (level / decay);
        }
        resting = false;
    }

    bool silentInput = true;
    for (int i = 0; i < n; ++i)
        silentInput = silentInput && samples[i] == 0.0f;

    float* x = oversampler.up (samples, n);
    const auto factor = (size_t) oversampler.factor();
    const auto count = (size_t) n * factor;

    const float target = std::log (cutoffTarget);
    gain = makeupGain (type);
    fadingGain = fadingModel >= 0 ? makeupGain (fadingModel) : 1.0f;

    // Each type's makeup goes where the catalogue puts it, on the model's input or on its output.
    auto withMakeup = [this] (int model, bool onInput, float in, float makeup, float f, float q)
    {
        return onInput ? models.tick (model, in * makeup, f, q) : models.tick (model, in, f, q) * makeup;
    };
    auto makeupOnInput = [] (int model)
    {
        return FilterCatalogue::entry (model).makeup == FilterCatalogue::Makeup::beforeModel;
    };
    const bool gainOnInput = makeupOnInput (type), fadingGainOnInput = makeupOnInput (fadingModel);

    // The fade's progress counts oversampled samples, so it is the same however the host splits blocks.
    const auto fadeStart = (size_t) fadeDone * factor;
    const auto fadeSpan = (float) ((size_t) fadeLength * factor);

    // How far the output strays from the model's decay at rest (from silence, for all
    // but the Wasp): at rest it would follow that decay to the last bits.
    const float decay = (float) models.restDecay (type);
    float departure = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        logCutoff = smoothed (logCutoff, target, smoothingCoeff);
        smoothedResonance = smoothed (smoothedResonance, resonanceTarget, smoothingCoeff);
        const float f = std::exp (logCutoff);

        if (controlCountdown-- <= 0)
        {
            controlCountdown = kControlInterval - 1;
            updateModels (f, smoothedResonance, type, fadingModel);
        }

        float y = withMakeup (type, gainOnInput, x[i], gain, f, smoothedResonance);
        if (fadingModel >= 0)
        {
            const float old = withMakeup (fadingModel, fadingGainOnInput, x[i], fadingGain, f, smoothedResonance);
            y = crossfade (old, y, std::min (1.0f, (float) (fadeStart + i + 1) / fadeSpan));
        }
        x[i] = std::isfinite (y) ? y : 0.0f;
        departure = std::max (departure, std::abs (x[i] - decay * lastFilteredOutput));
        lastFilteredOutput = x[i];
    }

    if (silentInput && departure < kQuietLevel)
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

void VintageFilter::updateModels (float f, float q, int type, int fadingModel)
{
    // A model's settings are a pure function of f and q: with both unchanged
    // since the running models' last update, it would recompute the same state.
    // Every set-up asks for a fresh update (and with it a fresh makeup gain).
    if (modelsCurrent && f == updatedCutoff && q == updatedResonance)
        return;
    modelsCurrent = true;
    updatedCutoff = f;
    updatedResonance = q;

    models.update (type, f, q);
    gain = makeupGain (type);
    if (fadingModel >= 0)
    {
        models.update (fadingModel, f, q);
        fadingGain = makeupGain (fadingModel);
    }
}

float VintageFilter::makeupGain (int type) const
{
    return kLossCompensation ? dfl::lossMakeupGain (type, activeHighPass, smoothedResonance) : 1.0f;
}
