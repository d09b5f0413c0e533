// corvane-bank: reads and changes a USER bank file from the command line, with the
// plug-in's own bank reader and writer, so a file it writes is one the plug-in reads.
//
//   corvane-bank list FILE             every slot: its number and name
//   corvane-bank voice FILE SLOT       one slot as a voice line
//   corvane-bank put FILE SLOT LINE    stores a voice line in a slot (a missing file starts empty)
//   corvane-bank check FILE            says whether the file holds 100 readable slots
//   corvane-bank where                 the path of this user's own bank, the one Corvane plays
//   corvane-bank export FILE           writes this user's bank to a file
//   corvane-bank import FILE           takes a bank file's readable slots into this user's bank,
//                                      keeping the bank as it was in its backup file
//
// Exits 0 on success, 1 with a message on anything it cannot read or write, 2 on a wrong
// command line.

#include "UserBank.h"
#include "UserBankFile.h"
#include "VoiceLine.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <optional>
#include <string>

namespace
{

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage()
{
    std::cerr << "usage: corvane-bank list FILE\n"
                 "       corvane-bank voice FILE SLOT\n"
                 "       corvane-bank put FILE SLOT LINE\n"
                 "       corvane-bank check FILE\n"
                 "       corvane-bank where | export FILE | import FILE   (this user's own bank)\n"
                 "SLOT is 0 to 99; LINE is a voice line (corvane-voice/1 <64 hex digits> <2 hex digits> <name>).\n";
    return kUsage;
}

int fail (const std::string& message)
{
    std::cerr << "corvane-bank: " << message << "\n";
    return kFailed;
}

juce::File fileArgument (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path));
}

std::optional<int> slotArgument (const std::string& text)
{
    if (text.empty() || text.size() > 2 || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi (text);
}

// The bank as a fresh instance holds it after reading the file: slots the file has no
// readable entry for are empty.
std::array<userBankFile::Slot, userBankFile::kSlots> asBank (const userBankFile::Contents& contents)
{
    std::array<userBankFile::Slot, userBankFile::kSlots> slots;
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = contents.slots[i] ? *contents.slots[i] : userBankFile::Slot { UserBank::kInitName, pss::voice::initVoice(), 0 };
    return slots;
}

std::optional<userBankFile::Contents> readBank (const juce::File& file, std::string& problem)
{
    if (! file.existsAsFile())
        problem = file.getFullPathName().toStdString() + ": no such file";
    else if (file.getSize() > userBankFile::kMaxFileBytes)
        problem = file.getFullPathName().toStdString() + ": far too large to be a bank file";
    else if (auto contents = userBankFile::read (file))
        return contents;
    else
        problem = file.getFullPathName().toStdString() + ": not a Corvane bank file (unreadable, or no \"slots\" list)";
    return std::nullopt;
}

int list (const juce::File& file)
{
    std::string problem;
    const auto contents = readBank (file, problem);
    if (! contents)
        return fail (problem);
    const auto slots = asBank (*contents);
    for (size_t i = 0; i < slots.size(); ++i)
        std::cout << juce::String ((int) i).paddedLeft ('0', 2) << "  " << slots[i].name << "\n";
    return 0;
}

int voice (const juce::File& file, int slot)
{
    std::string problem;
    const auto contents = readBank (file, problem);
    if (! contents)
        return fail (problem);
    const auto slots = asBank (*contents);
    const auto& s = slots[(size_t) slot];
    std::cout << VoiceLine { s.name, s.voice, pss::SwitchWord { s.switches } }.format() << "\n";
    return 0;
}

int put (const juce::File& file, int slot, const char* lineText)
{
    const auto parsed = VoiceLine::parse (lineText, std::strlen (lineText));
    if (! parsed.line)
        return fail ("not a voice line: " + parsed.problem.toStdString());

    userBankFile::Contents contents;
    if (file.exists())
    {
        std::string problem;
        const auto read = readBank (file, problem);
        if (! read)
            return fail (problem + "; left as it is");
        contents = *read;
    }

    auto slots = asBank (contents);
    slots[(size_t) slot] = { UserBank::cleanName (parsed.line->name), parsed.line->voice, parsed.line->switches.packed() };
    if (! userBankFile::write (file, slots))
        return fail (file.getFullPathName().toStdString() + ": could not be written; left as it was");
    return 0;
}

int check (const juce::File& file)
{
    std::string problem;
    const auto contents = readBank (file, problem);
    if (! contents)
        return fail (problem);

    int unreadable = 0;
    for (size_t i = 0; i < contents->slots.size(); ++i)
        if ((int) i < contents->entries && ! contents->slots[i])
        {
            std::cerr << "slot " << juce::String ((int) i).paddedLeft ('0', 2) << ": its voice is not 64 hexadecimal digits\n";
            ++unreadable;
        }

    const int missing = juce::jmax (0, userBankFile::kSlots - contents->entries);
    if (missing > 0)
        std::cerr << "the file holds " << contents->entries << " slots; " << missing << " are missing\n";
    if (contents->entries > userBankFile::kSlots)
        std::cerr << "the file holds " << contents->entries << " slots; those after the first "
                  << userBankFile::kSlots << " are ignored\n";

    if (unreadable > 0 || missing > 0)
        return fail (file.getFullPathName().toStdString() + ": damaged");
    std::cout << file.getFullPathName() << ": a Corvane bank of " << userBankFile::kSlots << " slots\n";
    return 0;
}

// This user's bank, as the plug-in's SHARE menu exports and imports it.
int exportOwnBank (const juce::File& file)
{
    UserBank bank;
    bank.reload();
    if (! bank.exportTo (file))
        return fail (file.getFullPathName().toStdString() + ": could not be written");
    std::cout << "exported " << UserBank::file().getFullPathName() << " to " << file.getFullPathName() << "\n";
    return 0;
}

int importIntoOwnBank (const juce::File& file)
{
    const auto contents = UserBank::readImport (file);
    if (! contents)
        return fail (file.getFullPathName().toStdString() + ": not a Corvane bank file, or no readable slot in it");

    int taken = 0;
    for (const auto& slot : contents->slots)
        taken += slot ? 1 : 0;
    UserBank bank;
    if (! bank.importSlots (*contents))
        return fail (UserBank::backupFile().getFullPathName().toStdString() + ": the backup could not be written; nothing changed");
    std::cout << "imported " << taken << (taken == 1 ? " slot into " : " slots into ") << UserBank::file().getFullPathName()
              << "; the bank as it was is in " << UserBank::backupFile().getFullPathName() << "\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc == 2 && std::string (argv[1]) == "where")
    {
        std::cout << UserBank::file().getFullPathName() << "\n";
        return 0;
    }
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    const auto file = fileArgument (argv[2]);

    if (command == "list" && argc == 3)
        return list (file);
    if (command == "check" && argc == 3)
        return check (file);
    if (command == "export" && argc == 3)
        return exportOwnBank (file);
    if (command == "import" && argc == 3)
        return importIntoOwnBank (file);

    if ((command == "voice" && argc == 4) || (command == "put" && argc == 5))
    {
        const auto slot = slotArgument (argv[3]);
        if (! slot)
            return fail (std::string ("slot \"") + argv[3] + "\" is not a number from 0 to 99");
        return command == "voice" ? voice (file, *slot) : put (file, *slot, argv[4]);
    }
    return usage();
}
