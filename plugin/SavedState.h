#pragma once

#include "VoiceRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

// The instrument's saved state: the parameter tree, with the 32 bytes of the voice
// being played as hexadecimal text in its "editBuffer" property, wrapped as the
// framework's binary XML. There is no version: parameters are matched by identifier.
namespace savedState
{

// For a parameter whose value is not a finite number: the finite value to use instead.
using FiniteValue = std::function<float (const juce::RangedAudioParameter&)>;

// The block for the parameters as they are now and the voice being played. A value that is
// not a finite number is written as finiteValue gives it.
juce::MemoryBlock write (juce::AudioProcessorValueTreeState& parameters, const pss::VoiceRecord& voice,
                         const FiniteValue& finiteValue);

// What a block restores: the tree for the parameters (holding only what they will hold:
// values clamped into their ranges, a value that is not a finite number replaced by
// finiteValue) and the voice to play (the first FACTORY voice when the block holds none).
struct Restored
{
    juce::ValueTree tree;
    pss::VoiceRecord voice;
};

// Nothing for a block that is refused: not the framework's binary XML, not a state of this
// instrument, or text its parser must not be given.
std::optional<Restored> read (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters,
                              const FiniteValue& finiteValue);

} // namespace savedState
