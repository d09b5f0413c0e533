#pragma once

#include "VoiceRecord.h"

#include <array>
#include <cstdint>

namespace pss::techno
{

constexpr int kBankSize = 100;

// Number of valid voices in this bank; numbers at or beyond it are invalid.
constexpr int kCount = 100;

// The TECHNO/ELECTRO voices, indexed by voice number 0..99.
extern const std::array<VoiceRecord, kBankSize> kPresets;

// Display names of the voices above, slot 0 first.
extern const std::array<const char*, kBankSize> kNames;

// Switch byte of each voice: the low byte of its SwitchWord (SwitchWord.h).
extern const std::array<std::uint8_t, kBankSize> kSwitches;

} // namespace pss::techno
