#pragma once

#include "VoiceFeatures.h"
#include "VoiceMeasure.h"
#include "VoiceTable.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace voicesheet
{

// Everything measured of one voice.
struct VoiceReport
{
    Measurements basic;                            // its own note, single note and chord (contact sheet, shape checks)
    NoteFeatures home;                             // its own note, analysed
    std::array<NoteFeatures, kSurveyCount> survey; // C2, C4 and C6, for comparing voices
};

using BankReports = std::array<VoiceReport, kBankSize>;
using Banks = std::array<BankReports, 2>;

// Distances between all 200 voices (index bank * 100 + slot), in dB (VoiceFeatures.h).
class Distances
{
public:
    explicit Distances (const Banks& banks);
    float operator() (int a, int b) const { return d[(size_t) (a * kVoices + b)]; }
    int nearest (int a) const; // the nearest other voice

    static constexpr int kVoices = 2 * kBankSize;

private:
    std::vector<float> d;
};

// What both built-in banks must satisfy: the stored record conventions, the
// fixed rows, distinct records, and sounds that behave as their table entry
// and their name promise (audible, level with the bank, at the right pitch,
// decaying or sustaining, no near-copies).
class BankCheck
{
public:
    // Returns one line per failure; empty when both banks pass. Figures go to summary.
    static juce::StringArray run (const Banks& banks, const Distances& distances, juce::StringArray& summary);

    // Near-copies and outliers, one line each, for the report (the failures of the sound checks
    // and the pairs nearer than the threshold, whatever --check says).
    static juce::StringArray findings (const Banks& banks, const Distances& distances);

    static constexpr float kAudibleLufs = -50.0f;        // the loudest 400 ms must reach this
    static constexpr float kLoudnessSpreadLu = 6.0f;     // from the bank's median, at the voice's own note
    static constexpr float kPitchToleranceCents = 40.0f; // at the voice's own note
    // Inharmonic voices (bells, metal): their upper partials form a near-harmonic series of their
    // own (for the x4.24 ratio about a semitone above the hum), which the pitch track may follow.
    static constexpr float kInharmonic = 0.1f;           // measured inharmonicity from which a voice counts as inharmonic
    static constexpr float kInharmonicToleranceCents = 150.0f;
    static constexpr double kLowestJudgedHz = 40.0;      // expected pitches below this are not judged (nor heard on most speakers)
    static constexpr float kOctaveAwayCents = 600.0f;    // at C2, C4 and C6: nearer to another octave than to the expected one
    static constexpr int kRangeSemitones = 19;           // the survey notes this near the voice's own note are in its range
    static constexpr float kMinVoiced = 0.3f;            // share of audible frames with a pitch, for a pitch to be judged
    static constexpr float kNearCopyDb = 4.0f;           // two voices nearer than this are near-copies
    static constexpr float kVariantDb = 2.0f;            // numbered variants (PIANO 1 / PIANO 2) must still be this far apart
    // One boundary for both shapes: at key-up a decaying voice is at least this
    // far below its loudest moment, a sustaining voice is above it.
    static constexpr float kDecayedDb = -15.0f;
    static constexpr float kSlowAttackSeconds = 0.06f;
    static constexpr float kOrganStopSeconds = 0.1f;     // 40 dB down after the key-up

    // What the promises need (VoiceTable.h), from the features at the voice's own note.
    static constexpr float kVibratoCents = 8.0f;
    static constexpr float kTremoloDb = 1.0f;
    static constexpr float kBeatingDb = 1.5f;
    static constexpr float kSwellDb = 6.0f;
    static constexpr float kFifthDb = -12.0f;      // the third harmonic against the strongest
    static constexpr float kSawDb = -4.0f;         // harmonics 2..8 against 1/n, on average
    static constexpr float kDiveOctaves = 1.0f;       // over at least kSweepSeconds
    static constexpr float kSweepSeconds = 0.15f;
    static constexpr float kDropOctaves = 0.5f;
    static constexpr float kRiseOctaves = 0.5f;
    static constexpr float kDiveVibratoCents = 30.0f; // a dive is not a wobble
    static constexpr float kRichCentroid = 1.3f;

    // The pitch a voice sounds at relative to its played note: its table ratio.
    static double expectedRatio (int bank, int slot);

    // Octaves the voice's sub-octave switch puts its layer below the note (TECHNO/ELECTRO only).
    // The layer is a sine under the voice; away from the voice's own note the pitch may follow it.
    static int subOctaves (int bank, int slot);

    // Names that differ only by a trailing number ("Piano 1", "Piano 2") are variants of one sound.
    static bool variants (int a, int b);

    static juce::String who (int globalIndex);

private:
    static void checkRecords (juce::StringArray& failures);
    // remarks, when given, collects what is reported but not failed (pitch readings outside a voice's range).
    static void checkSounds (int bank, const BankReports& m, juce::StringArray& failures, juce::StringArray& summary,
                             juce::StringArray* remarks = nullptr);
    static void checkNeighbours (const Distances& distances, juce::StringArray& failures);
};

} // namespace voicesheet
