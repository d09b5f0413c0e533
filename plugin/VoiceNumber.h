#pragma once

#include "TechnoBank.h"

// Global voice numbers 0..299: bank = n / 100 (0 FACTORY, 1 TECHNO/ELECTRO,
// 2 USER), slot = n % 100.
namespace voiceNumber
{

inline constexpr int kFactory = 0;
inline constexpr int kTechno = 1;
inline constexpr int kUser = 2;
inline constexpr int kSlots = 100; // voices in each bank
inline constexpr int kCount = 3 * kSlots;

constexpr int bank (int n) { return n / kSlots; }
constexpr int slot (int n) { return n % kSlots; }
constexpr int number (int bank, int slot) { return bank * kSlots + slot; }

// 0..99, 100..99 + the number of TECHNO/ELECTRO voices, 200..299.
constexpr bool isValid (int n)
{
    if (n < 0 || n >= kCount)
        return false;
    return bank (n) != kTechno || slot (n) < pss::techno::kCount;
}

} // namespace voiceNumber
