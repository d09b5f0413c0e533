#include "VoiceHex.h"

namespace voiceHex
{

juce::String encode (const pss::VoiceRecord& voice)
{
    return juce::String::toHexString (voice.bytes.data(), (int) voice.bytes.size(), 0);
}

std::optional<pss::VoiceRecord> decode (const juce::String& text)
{
    // The framework's hex reader turns any letter into a "digit"; only real hex
    // digits (and the white space it skips) may make a voice.
    if (! text.containsOnly ("0123456789abcdefABCDEF \t\r\n"))
        return std::nullopt;

    juce::MemoryBlock block;
    block.loadFromHexString (text);
    if (block.getSize() != pss::VoiceRecord::kSize)
        return std::nullopt;

    pss::VoiceRecord voice;
    block.copyTo (voice.bytes.data(), 0, voice.bytes.size());
    return voice;
}

} // namespace voiceHex
