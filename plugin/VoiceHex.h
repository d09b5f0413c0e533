#pragma once

#include "VoiceRecord.h"

#include <juce_core/juce_core.h>

#include <optional>

// A voice as 64 lowercase hexadecimal digits, byte 0 first, high digit first:
// the form the saved state and the USER bank file store it in.
namespace voiceHex
{

juce::String encode (const pss::VoiceRecord& voice);

// The voice, when the text holds nothing but hex digits and white space and decodes to exactly 32 bytes.
std::optional<pss::VoiceRecord> decode (const juce::String& text);

} // namespace voiceHex
