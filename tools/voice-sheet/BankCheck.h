#pragma once

#include "VoiceMeasure.h"
#include "VoiceTable.h"

#include <juce_core/juce_core.h>

#include <array>

namespace voicesheet
{

// What both built-in banks must satisfy: the stored record conventions, the
// fixed rows, distinct records, and sounds that behave as their table entry
// promises (audible, level with the bank, in tune, decaying or sustaining).
class BankCheck
{
public:
    using BankMeasurements = std::array<Measurements, kBankSize>;

    // Returns one line per failure; empty when both banks pass. Figures go to summary.
    static juce::StringArray run (const std::array<BankMeasurements, 2>& banks, juce::StringArray& summary);

    static constexpr float kAudibleDb = -45.0f;      // loudest 50 ms must reach this
    static constexpr float kLoudnessSpreadDb = 12.0f;
    static constexpr float kPitchToleranceCents = 40.0f;
    // One boundary for both shapes: at key-up a decaying voice is at least this
    // far below its loudest moment, a sustaining voice is above it.
    static constexpr float kDecayedDb = -15.0f;
    static constexpr float kSlowAttackSeconds = 0.06f;
    static constexpr float kOrganStopSeconds = 0.1f; // 40 dB down after the key-up

    // The lowest pitch a voice sounds relative to its played note: its table
    // ratio, or the sub-octave layer's pitch where the bank switches it on and it is lower.
    static double expectedRatio (int bank, int slot);

private:
    static void checkRecords (juce::StringArray& failures);
    static void checkSounds (int bank, const BankMeasurements& m, juce::StringArray& failures, juce::StringArray& summary);
};

} // namespace voicesheet
