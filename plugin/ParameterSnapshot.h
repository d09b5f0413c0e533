#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

// The parameter values one audio block uses, read once at its start. A wrapper can
// leave a parameter at a value that is not a number (a host sending NaN, or an
// infinity on a range that does not clamp it); such a parameter keeps the last
// finite value it had, or its default before it had one, so nothing the audio
// thread drives ever sees it.
class ParameterSnapshot
{
public:
    // Every parameter of the processor, by host index.
    explicit ParameterSnapshot (const juce::AudioProcessor& processor);

    // Audio thread, once per block.
    void update();

    // The parameter's real value as of the last update (any thread: the last finite value
    // played, for whoever must not pass on a value that is not a number).
    float real (const juce::AudioProcessorParameter& parameter) const;

    // The real value rounded to the nearest integer (ties to even): 0/1 for switches,
    // the index for choices.
    int integer (const juce::AudioProcessorParameter& parameter) const;

private:
    std::vector<const juce::RangedAudioParameter*> parameters;
    std::vector<std::atomic<float>> values;
};
