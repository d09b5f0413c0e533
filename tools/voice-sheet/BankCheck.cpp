/*
 * Checks the two built-in voice banks (0 is FACTORY, 1 is TECHNO) against rules on their stored
 * records and against measurements of their rendered sounds, and builds the table of pairwise
 * sound distances used to flag near-copies. Both run and findings go through checkSounds and
 * checkNeighbours. run also checks the raw records and writes each bank's figures to summary.
 * findings skips the record checks, discards the summary and puts out-of-range pitch remarks into
 * the same list as its failures. A voice is addressed either as (bank, slot) or by the global
 * index bank * kBankSize + slot, and who, whoIn, variants and Distances convert between the two.
 * The Distances passed in must be built from the same Banks.
 */
#include "BankCheck.h"

#include "FactoryBank.h"
#include "SwitchWord.h"
#include "TechnoBank.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace voicesheet
{

namespace
{
    // Any bank other than 0 reads as TECHNO; only 0 and 1 are passed in this file.
    const char* bankName (int bank) { return bank == 0 ? "FACTORY" : "TECHNO"; }

    const pss::VoiceRecord& record (int bank, int slot)
    {
        // The slot is not range-checked here, so callers keep it below kBankSize; the two banks
        // keep their records in separate tables.
        return bank == 0 ? pss::rom::kPresets[(size_t) slot] : pss::techno::kPresets[(size_t) slot];
    }

    const char* name (int bank, int slot)
    {
        return bank == 0 ? pss::rom::kPresetNames[(size_t) slot] : pss::techno::kNames[(size_t) slot];
    }

    // Goes through the global index so labels built from (bank, slot) read exactly like those from
    // who.
    juce::String whoIn (int bank, int slot) { return BankCheck::who (bank * kBankSize + slot); }

    // Returns the upper-cased name without a trailing space-separated number, or empty when there
    // is none: "Piano 2" gives "PIANO", while "Piano" and "Piano 2a" give an empty string.
    juce::String stem (const juce::String& n)
    {
        const auto trimmed = n.trim();
        const auto lastSpace = trimmed.lastIndexOfChar (' ');
        // Trimming first means a trailing space can't leave an empty last word, and lastSpace > 0
        // needs some text before the number.
        if (lastSpace > 0 && trimmed.substring (lastSpace + 1).containsOnly ("0123456789"))
            return trimmed.substring (0, lastSpace).toUpperCase();
        return {};
    }

    // A record whose first 24 bytes must match these exactly; checkRecords separately requires
    // every byte from 24 on to be zero.
    struct FixedRow
    {
        int bank, slot;
        std::array<std::uint8_t, 24> bytes;
    };

    // The rows every build of the banks carries unchanged.
    const FixedRow kFixedRows[] = {
        { 0, 0, { 0x01, 0x01, 0x1C, 0x14, 0x47, 0x00, 0x27, 0x2F, 0x0B, 0x15, 0x00, 0x00,
                  0x17, 0x0A, 0x78, 0x28, 0x9F, 0x0B, 0x2E, 0xF3, 0xF6, 0x00, 0x00, 0x80 } },
        { 0, 3, { 0x03, 0x01, 0x24, 0x0B, 0xF5, 0x56, 0xBF, 0xBA, 0x0C, 0x0C, 0xCC, 0x4C,
                  0x06, 0x05, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0xF4, 0xF4, 0x00, 0x00, 0x00 } },
        { 0, 99, { 0x01, 0x01, 0x7F, 0x0D, 0x00, 0xB9, 0x3F, 0x3F, 0x01, 0x01, 0x00, 0x00,
                   0x08, 0x08, 0x40, 0x38, 0x9F, 0x0B, 0x2E, 0x55, 0x55, 0x0B, 0x00, 0x00 } },
        { 1, 0, { 0x21, 0x01, 0x1E, 0x0C, 0x00, 0x00, 0x7F, 0x7F, 0x26, 0x14, 0xCA, 0x0C,
                  0x5A, 0x29, 0x60, 0x00, 0x9F, 0x0B, 0x2E, 0x06, 0x06, 0x00, 0x00, 0x00 } },
    };

    // Takes a copy so the caller's order is kept; it needs at least one value, and for an even
    // count it returns the upper of the two middle values ({1, 2, 3, 4} gives 3).
    float median (std::vector<float> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    // Non-finite values, such as a release that never reached its level, print as "-" instead of
    // "nan".
    juce::String fixed (float v, int places = 1) { return std::isfinite (v) ? juce::String (v, places) : "-"; }

    juce::String noteName (int note)
    {
        static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // MIDI numbering with octave -1 at note 0: 60 gives "C4", 69 gives "A4", 21 gives "A0".
        return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
    }

    // Rounds to whole cents and marks zero and positive values with "+": 12.6 gives "+13", -3.4
    // gives "-3".
    juce::String signedCents (float c) { return std::isfinite (c) ? (c >= 0 ? "+" : "") + juce::String (juce::roundToInt (c)) : "-"; }
} // namespace

juce::String BankCheck::who (int g)
{
    // With the header's index bank * 100 + slot, g = 107 splits into bank 1, slot 7 and prints
    // "TECHNO 07" followed by that slot's name, the slot padded to two digits.
    const int bank = g / kBankSize, slot = g % kBankSize;
    return juce::String (bankName (bank)) + " " + juce::String (slot).paddedLeft ('0', 2) + " " + name (bank, slot);
}

// checkSounds treats a ratio of zero or below as "no pitch to judge" and skips every pitch check
// for that voice.
double BankCheck::expectedRatio (int bank, int slot) { return voiceTable (bank)[(size_t) slot].pitchRatio; }

int BankCheck::subOctaves (int bank, int slot)
{
    // Only TECHNO records carry a switch word that is read here, so FACTORY voices always report
    // no sub-octave layer.
    return bank == 1 ? pss::SwitchWord (pss::techno::kSwitches[(size_t) slot]).sub() : 0;
}

bool BankCheck::variants (int a, int b)
{
    const auto sa = stem (name (a / kBankSize, a % kBankSize));
    // A non-empty stem is required, so two identical unnumbered names are not variants. The stems
    // are compared across banks as well, so a FACTORY and a TECHNO voice can be variants.
    return sa.isNotEmpty() && sa == stem (name (b / kBankSize, b % kBankSize));
}

// Fills a symmetric kVoices x kVoices matrix from each voice's survey features. Each pair is
// computed once and written to both (a, b) and (b, a), and the diagonal stays 0.
Distances::Distances (const Banks& banks) : d ((size_t) (kVoices * kVoices), 0.0f)
{
    for (int a = 0; a < kVoices; ++a)
        for (int b = a + 1; b < kVoices; ++b)
        {
            const auto& x = banks[(size_t) (a / kBankSize)][(size_t) (a % kBankSize)].survey;
            const auto& y = banks[(size_t) (b / kBankSize)][(size_t) (b % kBankSize)].survey;
            d[(size_t) (a * kVoices + b)] = d[(size_t) (b * kVoices + a)] = distance (x, y);
        }
}

int Distances::nearest (int a) const
{
    int best = -1;
    // Linear scan that leaves out a itself; on ties the lowest index wins, and the result is -1
    // only when there is no other voice.
    for (int b = 0; b < kVoices; ++b)
        if (b != a && (best < 0 || (*this) (a, b) < (*this) (a, best)))
            best = b;
    return best;
}

juce::StringArray BankCheck::run (const Banks& banks, const Distances& distances, juce::StringArray& summary)
{
    juce::StringArray failures;
    // Failures collect in the order records, then FACTORY sounds, then TECHNO sounds, then pairs,
    // so the report groups them the same way.
    checkRecords (failures);
    for (int bank = 0; bank < 2; ++bank)
        checkSounds (bank, banks[(size_t) bank], failures, summary);
    checkNeighbours (distances, failures);
    return failures;
}

juce::StringArray BankCheck::findings (const Banks& banks, const Distances& distances)
{
    juce::StringArray lines, ignored;
    // lines is passed as both the failure list and the remarks list, so out-of-range pitch
    // readings sit among the failures here, and the bank figures go to the ignored list.
    for (int bank = 0; bank < 2; ++bank)
        checkSounds (bank, banks[(size_t) bank], lines, ignored, &lines);
    checkNeighbours (distances, lines);
    return lines;
}

void BankCheck::checkRecords (juce::StringArray& failures)
{
    // The set holds whole records, so an exact duplicate fails to insert; only the later of two
    // equal records is reported, never the first.
    std::set<std::array<std::uint8_t, pss::VoiceRecord::kSize>> seen;
    for (int bank = 0; bank < 2; ++bank)
        for (int slot = 0; slot < kBankSize; ++slot)
        {
            const auto& v = record (bank, slot);
            if (! seen.insert (v.bytes).second)
                failures.add (whoIn (bank, slot) + ": the same 32 bytes as an earlier record");
            if (v.get (pss::voice::outputEnable) == 0)
                failures.add (whoIn (bank, slot) + ": byte 14 bit 6 clear");
            if (v[16] != 0x9F || v[17] != 0x0B || v[18] != 0x2E)
                failures.add (whoIn (bank, slot) + ": bytes 16-18 are not 9F 0B 2E");
            if (v.reverbFlag (0) || v.reverbFlag (1))
                failures.add (whoIn (bank, slot) + ": reverb flag set");
            // Every byte from 24 to the end of the record must be zero, and each non-zero byte
            // gets its own failure line.
            for (size_t i = 24; i < pss::VoiceRecord::kSize; ++i)
                if (v[i] != 0)
                    failures.add (whoIn (bank, slot) + ": byte " + juce::String ((int) i) + " not zero");
        }

    for (const auto& row : kFixedRows)
    {
        const auto& v = record (row.bank, row.slot);
        // Compares only the 24 bytes of the row; the tail is covered by the zero-byte check above.
        if (! std::equal (row.bytes.begin(), row.bytes.end(), v.bytes.begin()))
            failures.add (whoIn (row.bank, row.slot) + ": differs from its fixed row");
    }
}

void BankCheck::checkSounds (int bank, const BankReports& m, juce::StringArray& failures, juce::StringArray& summary,
                             juce::StringArray* remarks)
{
    std::vector<float> loudness;
    for (const auto& x : m)
        loudness.push_back (x.home.loudness);
    // The median and the extremes are taken over the whole bank at each voice's own note. With a
    // median of -20 LUFS, a voice at -27 LUFS is 7 LU away, beyond kLoudnessSpreadLu, and fails.
    const float mid = median (loudness);
    const auto [lo, hi] = std::minmax_element (loudness.begin(), loudness.end());
    // Only voices that pass the pitch check raise this, so the summary reports the largest error
    // that was still accepted.
    float worstCents = 0;

    for (int slot = 0; slot < kBankSize; ++slot)
    {
        const auto& report = m[(size_t) slot];
        const auto& x = report.basic;
        const auto& h = report.home;
        const auto& entry = voiceTable (bank)[(size_t) slot];
        const auto fail = [&] (const juce::String& what) { failures.add (whoIn (bank, slot) + ": " + what); };

        if (! x.finite)
            fail ("a rendered sample is not finite");
        if (h.loudness < kAudibleLufs)
            fail ("inaudible (" + fixed (h.loudness) + " LUFS)");
        if (std::abs (h.loudness - mid) > kLoudnessSpreadLu)
            fail ("loudness " + fixed (h.loudness) + " LUFS is " + fixed (h.loudness - mid) + " LU from the bank's median " + fixed (mid));

        const double ratio = expectedRatio (bank, slot);
        if (ratio > 0)
        {
            // The table ratio in cents: a ratio of 2 gives +1200, 0.5 gives -1200 and 1 gives 0,
            // the scale the measured pitch uses relative to the played note.
            const float expected = (float) (1200.0 * std::log2 (ratio));
            // A voice that is too rarely voiced, or has no pitch at all, fails outright. Otherwise
            // the tolerance is 150 cents for voices at or above kInharmonic and 40 cents for the
            // others.
            if (h.voiced < kMinVoiced || ! std::isfinite (h.pitch))
                fail ("no steady pitch at its note (" + fixed (h.voiced * 100.0f, 0) + " % of the hold pitched)");
            else if (std::abs (h.pitch - expected) > (h.inharmonicity >= kInharmonic ? kInharmonicToleranceCents : kPitchToleranceCents))
                fail ("pitch " + signedCents (h.pitch) + " cents from its note, expected " + signedCents (expected));
            else
                worstCents = std::max (worstCents, std::abs (h.pitch - expected));

            // The sub-octave layer in cents relative to the note: one sub-octave gives -1200. With
            // no sub-octaves it is 0, and the excuse below never applies.
            const float layer = -1200.0f * (float) subOctaves (bank, slot);
            // A survey reading counts only when it is voiced enough, finite, and its expected
            // frequency is at least 40 Hz. At C2 (note 36, 65.4 Hz) a ratio of 0.5 expects 32.7
            // Hz, so that reading is not judged. It fails when it is more than 600 cents off. Away
            // from the home note it is excused if it sits within 600 cents of the sub-octave
            // layer.
            for (const auto& s : report.survey)
                if (s.voiced >= kMinVoiced && noteHz (s.note) * ratio >= kLowestJudgedHz && std::isfinite (s.pitch) && std::abs (s.pitch - expected) > kOctaveAwayCents
                    && ! (s.note != entry.note && layer < 0 && std::abs (s.pitch - layer) <= kOctaveAwayCents))
                {
                    const auto what = "at " + noteName (s.note) + " the pitch sits " + signedCents (s.pitch)
                                      + " cents from the note, expected " + signedCents (expected);
                    // Within 19 semitones of the home note the reading is a failure. For a voice
                    // at note 60, C4 counts but C2 (24 semitones away) becomes only a remark, and
                    // only when remarks is given.
                    if (std::abs (s.note - entry.note) <= kRangeSemitones)
                        fail (what);
                    else if (remarks != nullptr)
                        remarks->add (whoIn (bank, slot) + ": (out of its range) " + what);
                }
        }

        switch (shapeOf (entry.family))
        {
            case Shape::decays:
                // Written as ! (x <= limit) so that a non-finite sustain fails the decay test, and
                // the sustain test below fails it as well.
                if (! (x.sustain <= kDecayedDb))
                    fail (juce::String ("a ") + familyName (entry.family) + " that does not decay (" + fixed (x.sustain) + " dB at key-up)");
                break;
            case Shape::sustains:
                if (! (x.sustain > kDecayedDb))
                    fail (juce::String ("a ") + familyName (entry.family) + " that does not sustain (" + fixed (x.sustain) + " dB at key-up)");
                break;
            case Shape::free:
                break;
        }
        if (attacksSlowly (entry.family) && x.attack < kSlowAttackSeconds)
            fail ("attack " + fixed (x.attack, 3) + " s is too fast for a " + familyName (entry.family));
        // The same negated form makes a NaN release, one that never fell 40 dB, fail as too long.
        if (stopsAtOnce (entry.family) && ! (x.release <= kOrganStopSeconds))
            fail ("release " + fixed (x.release, 3) + " s is too long for an organ");

        const auto promised = [&] (unsigned bit) { return (entry.promises & bit) != 0; };
        if (promised (promise::vibrato) && h.vibrato < kVibratoCents)
            fail ("its name promises vibrato: " + fixed (h.vibrato) + " cents");
        if (promised (promise::tremolo) && h.tremolo < kTremoloDb)
            fail ("its name promises tremolo: " + fixed (h.tremolo) + " dB");
        if (promised (promise::beating) && h.motion < kBeatingDb)
            fail ("its name promises beating partials: they move " + fixed (h.motion) + " dB");
        if (promised (promise::swell) && h.swell < kSwellDb)
            fail ("its name promises a swell: it grows " + fixed (h.swell) + " dB");
        // harmonics holds each harmonic relative to the strongest one, so index 2, the third
        // harmonic, must reach -12 dB.
        if (promised (promise::fifth) && h.harmonics[2] < kFifthDb)
            fail ("its name promises a fifth: the third harmonic is at " + fixed (h.harmonics[2]) + " dB");
        if (promised (promise::saw))
        {
            float sum = 0;
            // An ideal sawtooth has harmonic n at 1/n, which is 20 log10 n dB under the first.
            // Adding that back makes each term 0 for a perfect saw. A second harmonic 10 dB under
            // the first gives -10 + 6.02 = -3.98, which is just at the limit.
            for (int n = 2; n <= 8; ++n)
                sum += h.harmonics[(size_t) n - 1] - h.harmonics[0] + 20.0f * std::log10 ((float) n);
            if (sum / 7 < kSawDb)
                fail ("its name promises a sawtooth: harmonics 2-8 are " + fixed (-sum / 7) + " dB under one");
        }
        // A dive must fall at least an octave in brightness, last at least 0.15 s and stay at or
        // under 30 cents of vibrato, so that a fast wobble does not pass as a dive.
        if (promised (promise::dive) && (h.sweep < kDiveOctaves || h.sweepTime < kSweepSeconds || h.vibrato > kDiveVibratoCents))
            fail ("its name promises a dive: the brightness falls " + fixed (h.sweep, 2) + " octaves in " + fixed (h.sweepTime, 2)
                  + " s while loud, vibrato " + fixed (h.vibrato) + " cents");
        if (promised (promise::drop) && (h.sweep < kDropOctaves || h.sweepTime < kSweepSeconds))
            fail ("its name promises a drop: the tone falls " + fixed (h.sweep, 2) + " octaves in " + fixed (h.sweepTime, 2) + " s while loud");
        if (promised (promise::rise) && (h.brightnessRise < kRiseOctaves || h.swell < kSwellDb))
            fail ("its name promises a rise: the brightness rises " + fixed (h.brightnessRise, 2) + " octaves, the level "
                  + fixed (h.swell) + " dB");
        if (promised (promise::brighten) && h.brightnessRise < kRiseOctaves)
            fail ("its name promises growing brightness: it rises " + fixed (h.brightnessRise, 2) + " octaves");
        if (promised (promise::rich) && h.overtones < kRichCentroid)
            fail ("its name promises overtones: at 0.5 s its centroid is " + fixed (h.overtones, 2) + " x the note");
    }

    // One line per bank; this is the only output of checkSounds that findings discards.
    summary.add (juce::String (bankName (bank)) + ": loudness median " + fixed (mid) + " LUFS, range "
                 + fixed (*lo) + " .. " + fixed (*hi) + " LUFS; worst pitch error of the pitched voices "
                 + fixed (worstCents) + " cents");
}

void BankCheck::checkNeighbours (const Distances& distances, juce::StringArray& failures)
{
    // Each unordered pair is visited once. Numbered variants only need 2 dB between them and all
    // other pairs need 4 dB, so a distance of 3 dB passes for "PIANO 1" against "PIANO 2" but
    // fails as a near-copy for unrelated voices.
    for (int a = 0; a < Distances::kVoices; ++a)
        for (int b = a + 1; b < Distances::kVoices; ++b)
        {
            const float d = distances (a, b);
            if (variants (a, b))
            {
                if (d < kVariantDb)
                    failures.add (who (a) + " and " + who (b) + ": variants only " + fixed (d, 2) + " dB apart");
            }
            else if (d < kNearCopyDb)
                failures.add (who (a) + " and " + who (b) + ": near-copies, " + fixed (d, 2) + " dB apart");
        }
}

} // namespace voicesheet
