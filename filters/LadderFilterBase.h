#pragma once

// Common face of the transistor-ladder filter: a mono filter that processes a
// float buffer in place and recomputes its coefficients whenever the cutoff or
// the resonance is set. The working rate is fixed at construction.
class LadderFilterBase
{
public:
    explicit LadderFilterBase (float rate) : sampleRate (rate) {}
    virtual ~LadderFilterBase() = default;
    LadderFilterBase (const LadderFilterBase&) = default;
    LadderFilterBase& operator= (const LadderFilterBase&) = default;

    virtual void Process (float* samples, unsigned numSamples) = 0;
    virtual void SetResonance (float r) = 0;
    virtual void SetCutoff (float c) = 0;

    float cutoff = 1000.0f;    // Hz
    float resonance = 0.1f;    // 0 to 1
    float sampleRate;          // Hz
};
