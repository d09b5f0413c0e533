#pragma once

#include "VoiceRecord.h"

#include <array>

namespace pss::rom
{

constexpr int kBankSize = 100;

// The keyboard's own voices, indexed by voice number 0..99.
extern const std::array<VoiceRecord, kBankSize> kPresets;

// Display names of the voices above, slot 0 first.
extern const std::array<const char*, kBankSize> kPresetNames;

} // namespace pss::rom
