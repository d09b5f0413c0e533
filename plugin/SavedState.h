#pragma once

#include "Tuning.h"
#include "VoiceRecord.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

// The instrument's saved state: the parameter tree, with the 32 bytes of the voice
// being played as hexadecimal text in its "editBuffer" property and, unless it is 12-tone
// equal, the tuning as one more child, wrapped as the framework's binary XML. There is no
// version: parameters are matched by identifier, and a reader that knows no tuning passes
// over that child (and keeps it in its tree, so saves it again).
namespace savedState
{

// For a parameter whose value is not a finite number: the finite value to use instead.
using FiniteValue = std::function<float (const juce::RangedAudioParameter&)>;

// The block for the parameters as they are now, the voice being played and the tuning. A value
// that is not a finite number is written as finiteValue gives it.
juce::MemoryBlock write (juce::AudioProcessorValueTreeState& parameters, const pss::VoiceRecord& voice,
                         const Tuning& tuning, const FiniteValue& finiteValue);

// What a block restores: the tree for the parameters (holding only what they will hold:
// values clamped into their ranges, a value that is not a finite number replaced by
// finiteValue; the tuning taken out), the voice to play (the first FACTORY voice when the block
// holds none) and the tuning (12-tone equal when the block holds none, or one whose text is refused).
struct Restored
{
    juce::ValueTree tree;
    pss::VoiceRecord voice;
    Tuning tuning;
};

// Nothing for a block that is refused: not the framework's binary XML, not a state of this
// instrument, or text its parser must not be given.
std::optional<Restored> read (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& parameters,
                              const FiniteValue& finiteValue);

} // namespace savedState
