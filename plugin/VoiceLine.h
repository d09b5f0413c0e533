#pragma once

#include "SwitchWord.h"
#include "VoiceRecord.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

struct ParsedVoiceLine;

// One voice as one line of text, for passing it on by clipboard, mail or chat:
//
//     corvane-voice/1 <64 hex digits> <2 hex digits> <name>
//
// The prefix names the format and its version; then the 32 bytes of the voice
// (byte 0 first, high digit first, as the USER bank file stores them), the
// packed switch word (reverb, portamento, sub-octave choice) and the name, which
// is everything after the third space, spaces included, up to the end of the
// line. Fields are separated by exactly one space. Written with lowercase digits
// and the bank's cleaned name; read with digits of either case, white space
// around the whole line ignored, and any name of 1 to 16 printable characters
// (the bank cleans it when the voice is saved).
struct VoiceLine
{
    static constexpr const char* kPrefix = "corvane-voice/";
    static constexpr int kVersion = 1;
    static constexpr int kMaxNameLength = 16;     // the USER bank's limit
    static constexpr std::size_t kMaxBytes = 1024; // far more than a line can hold

    juce::String name;
    pss::VoiceRecord voice;
    pss::SwitchWord switches;

    // The line, without a line break. The name is cleaned as the USER bank stores names.
    juce::String format() const;

    static ParsedVoiceLine parse (const juce::String& text);

    // Outside bytes (a dropped file, a command line): refused unless well-formed UTF-8 of at most kMaxBytes.
    static ParsedVoiceLine parse (const void* bytes, std::size_t size);
};

// What reading a text gave: the voice, or why the text is not a voice line.
struct ParsedVoiceLine
{
    std::optional<VoiceLine> line;
    juce::String problem; // empty when line holds the voice
};
