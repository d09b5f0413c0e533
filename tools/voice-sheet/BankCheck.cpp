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
    const char* bankName (int bank) { return bank == 0 ? "FACTORY" : "TECHNO"; }

    const pss::VoiceRecord& record (int bank, int slot)
    {
        return bank == 0 ? pss::rom::kPresets[(size_t) slot] : pss::techno::kPresets[(size_t) slot];
    }

    const char* name (int bank, int slot)
    {
        return bank == 0 ? pss::rom::kPresetNames[(size_t) slot] : pss::techno::kNames[(size_t) slot];
    }

    juce::String who (int bank, int slot)
    {
        return juce::String (bankName (bank)) + " " + juce::String (slot).paddedLeft ('0', 2) + " " + name (bank, slot);
    }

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

    float median (std::vector<float> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    juce::String fixed (float v, int places = 1) { return std::isfinite (v) ? juce::String (v, places) : "-"; }
} // namespace

double BankCheck::expectedRatio (int bank, int slot)
{
    const double ratio = voiceTable (bank)[(size_t) slot].pitchRatio;
    const int sub = bank == 1 ? pss::SwitchWord (pss::techno::kSwitches[(size_t) slot]).sub() : 0;
    if (ratio <= 0 || sub == 0)
        return ratio;
    return std::min (ratio, 1.0 / (double) (1 << sub)); // the layer sits below the played note, not below the voice
}

juce::StringArray BankCheck::run (const std::array<BankMeasurements, 2>& banks, juce::StringArray& summary)
{
    juce::StringArray failures;
    checkRecords (failures);
    for (int bank = 0; bank < 2; ++bank)
        checkSounds (bank, banks[(size_t) bank], failures, summary);
    return failures;
}

void BankCheck::checkRecords (juce::StringArray& failures)
{
    std::set<std::array<std::uint8_t, pss::VoiceRecord::kSize>> seen;
    for (int bank = 0; bank < 2; ++bank)
        for (int slot = 0; slot < kBankSize; ++slot)
        {
            const auto& v = record (bank, slot);
            if (! seen.insert (v.bytes).second)
                failures.add (who (bank, slot) + ": the same 32 bytes as an earlier record");
            if (v.get (pss::voice::outputEnable) == 0)
                failures.add (who (bank, slot) + ": byte 14 bit 6 clear");
            if (v[16] != 0x9F || v[17] != 0x0B || v[18] != 0x2E)
                failures.add (who (bank, slot) + ": bytes 16-18 are not 9F 0B 2E");
            if (v.reverbFlag (0) || v.reverbFlag (1))
                failures.add (who (bank, slot) + ": reverb flag set");
            for (size_t i = 24; i < pss::VoiceRecord::kSize; ++i)
                if (v[i] != 0)
                    failures.add (who (bank, slot) + ": byte " + juce::String ((int) i) + " not zero");
        }

    for (const auto& row : kFixedRows)
    {
        const auto& v = record (row.bank, row.slot);
        if (! std::equal (row.bytes.begin(), row.bytes.end(), v.bytes.begin()))
            failures.add (who (row.bank, row.slot) + ": differs from its fixed row");
    }
}

void BankCheck::checkSounds (int bank, const BankMeasurements& m, juce::StringArray& failures, juce::StringArray& summary)
{
    std::vector<float> loudness;
    for (const auto& x : m)
        loudness.push_back (x.loudness);
    const float mid = median (loudness);
    const auto [lo, hi] = std::minmax_element (loudness.begin(), loudness.end());
    float worstCents = 0;

    for (int slot = 0; slot < kBankSize; ++slot)
    {
        const auto& x = m[(size_t) slot];
        const auto& entry = voiceTable (bank)[(size_t) slot];
        const auto fail = [&] (const juce::String& what) { failures.add (who (bank, slot) + ": " + what); };

        if (! x.finite)
            fail ("a rendered sample is not finite");
        if (x.loudness < kAudibleDb)
            fail ("inaudible (" + fixed (x.loudness) + " dBFS)");
        if (std::abs (x.loudness - mid) > kLoudnessSpreadDb)
            fail ("loudness " + fixed (x.loudness) + " dBFS is more than 12 dB from the bank's median " + fixed (mid));

        const double ratio = expectedRatio (bank, slot);
        if (ratio > 0)
        {
            const double expected = 440.0 * std::pow (2.0, (entry.note - 69) / 12.0) * ratio;
            const double cents = x.fundamental > 0 ? 1200.0 * std::log2 (x.fundamental / expected) : 1e9;
            if (std::abs (cents) > kPitchToleranceCents)
                fail ("fundamental " + fixed (x.fundamental) + " Hz, expected " + fixed ((float) expected) + " Hz");
            else
                worstCents = std::max (worstCents, (float) std::abs (cents));
        }

        switch (shapeOf (entry.family))
        {
            case Shape::decays:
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
        if (stopsAtOnce (entry.family) && ! (x.release <= kOrganStopSeconds))
            fail ("release " + fixed (x.release, 3) + " s is too long for an organ");
    }

    summary.add (juce::String (bankName (bank)) + ": loudness median " + fixed (mid) + " dBFS, range "
                 + fixed (*lo) + " .. " + fixed (*hi) + " dBFS; worst pitch error of the pitched voices "
                 + fixed (worstCents) + " cents");
}

} // namespace voicesheet
