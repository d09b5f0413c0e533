// Any file where the USER bank file belongs. Reading it never crashes and never fills a slot
// with something the bank could not have stored itself; what was read saves and reads back
// unchanged; slots the file has no valid entry for keep what the bank had.

#include "FuzzSupport.h"
#include "UserBank.h"

namespace
{
    struct Contents
    {
        std::array<juce::String, UserBank::kSlots> names;
        std::array<pss::VoiceRecord, UserBank::kSlots> voices;
        std::array<std::uint32_t, UserBank::kSlots> switches;

        explicit Contents (const UserBank& bank) : names (bank.names), voices (bank.voices), switches (bank.switches) {}
        bool operator== (const Contents&) const = default;
    };

    // A bank whose slots all differ from an empty slot, so the test can tell which ones the file replaced.
    void fillWithMarkers (UserBank& bank)
    {
        for (size_t i = 0; i < (size_t) UserBank::kSlots; ++i)
        {
            bank.names[i] = "KEPT " + juce::String ((int) i);
            bank.voices[i][0] = (std::uint8_t) i;
            bank.switches[i] = (std::uint32_t) (i % 12);
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    UserBank::file().getParentDirectory().createDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto file = UserBank::file();
    if (! file.replaceWithData (data, size))
        fuzz::fail ("cannot write the bank file");

    UserBank bank;
    fillWithMarkers (bank);
    const Contents before (bank);
    bank.reload();

    for (size_t i = 0; i < (size_t) UserBank::kSlots; ++i)
    {
        const bool kept = bank.names[i] == before.names[i] && bank.voices[i] == before.voices[i]
                          && bank.switches[i] == before.switches[i];
        if (kept)
            continue;
        // Cleaned names are 1 to 16 of these characters (a space can stay at either end: the
        // trimming comes before the filtering).
        const auto& name = bank.names[i];
        if (name.isEmpty() || name.length() > 16 || ! name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.#/+&()!"))
            fuzz::fail ("slot " + std::to_string (i) + " holds a name the bank cannot store: " + name.toStdString());
        if (bank.switches[i] > 0xB)
            fuzz::fail ("slot " + std::to_string (i) + " holds switches " + std::to_string (bank.switches[i]));
    }

    // What the bank holds now is what it writes and reads back, the names cleaned once more
    // on the way in (which drops a space a filtered character left at either end).
    Contents expected (bank);
    for (auto& name : expected.names)
        name = UserBank::cleanName (name);
    bank.save();
    UserBank again;
    fillWithMarkers (again);
    again.reload();
    if (Contents (again) != expected)
        fuzz::fail ("a saved bank does not read back as it was");

    file.deleteFile();
    return 0;
}
