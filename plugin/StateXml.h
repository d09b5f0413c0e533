#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The processor's saved state as the framework stores it: a 4-byte mark, the text's length,
// then XML text. The framework's own reader trusts what it is given; this one refuses what
// would make it misbehave.
namespace stateXml
{

// The XML of a state block, or null when the block is not one: too short, text that is not
// well-formed UTF-8 (the framework's parser would walk past its end), elements nested deeper
// than a state ever is (its parser recurses per element), or an attribute given twice.
std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

} // namespace stateXml
