#pragma once

#include "VoiceRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>

// The USER bank's file: UTF-8 JSON with CR LF line ends, an object holding
// "format", "version" and "slots", one object per slot with its name, its voice
// as 64 hex digits and its three switches. The bank reads and writes its own
// file through here; exports, imports and the command-line tool read and write
// others the same way.
namespace userBankFile
{

inline constexpr int kSlots = 100;

// What one slot holds.
struct Slot
{
    juce::String name;
    pss::VoiceRecord voice;
    std::uint32_t switches = 0; // a packed pss::SwitchWord
};

// What a bank file holds: the first 100 entries, each either a slot or nothing when the entry
// is not one (its voice is not 32 bytes of hex). Names are cleaned as the bank stores them.
struct Contents
{
    std::array<std::optional<Slot>, kSlots> slots;
    int entries = 0; // entries in the file's "slots" array, all of them
};

// A file far larger than a bank (some 20 KB) is not one, and is not read into memory.
inline constexpr juce::int64 kMaxFileBytes = 4 * 1024 * 1024;

// The contents of a bank file; nothing when the file is missing, a folder, too large, not
// well-formed UTF-8, not JSON the parser can take safely, or has no "slots" array.
std::optional<Contents> read (const juce::File& file);

// The same for text already in memory.
std::optional<Contents> parse (const juce::String& text);

// Writes all 100 slots, replacing the file atomically (see AtomicFile.h; creating its folder).
// Only a completely written file replaces the old one: false, and the old file untouched,
// when anything failed.
bool write (const juce::File& file, const std::array<Slot, kSlots>& slots);

} // namespace userBankFile
