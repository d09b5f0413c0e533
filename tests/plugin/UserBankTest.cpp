/*
 * Tests the USER bank's file handling within one process: loading missing, partial, malformed,
 * oversized or misplaced files, the exact text a save writes, name cleaning, moving slots, and
 * saves that fail or find leftover temporary files. The UserBankFile fixture deletes the bank's
 * folder before and after each test, so every test starts with no file. Its helpers build bank
 * JSON text and put it in place directly, without UserBank::save. WithoutPermissionOverride drops
 * the capabilities that let root ignore file modes, so a read-only folder really stops a save, and
 * its destructor gives them back.
 */
#include "AtomicFile.h"
#include "UserBank.h"
#include "VoiceHex.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    // Permissions stop a write only for a process that may not override them. Run as root (as
    // on build machines) the tests shed that capability for the current thread while in scope.
    class WithoutPermissionOverride
    {
    public:
        // Copies the thread's capability sets into saved, clears only the effective bits of the
        // three overrides in a copy and installs that copy. The permitted bits stay, so the
        // destructor can raise them again.
        WithoutPermissionOverride()
        {
            // CAP_TO_INDEX picks the 32-bit word and CAP_TO_MASK the bit within it:
            // CAP_DAC_OVERRIDE is 1, so it is word 0, mask 0x2.
            valid = syscall (SYS_capget, &header, saved.data()) == 0;
            auto reduced = saved;
            for (int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
                reduced[(size_t) CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
            // valid is true only when both calls succeeded; a failed capget skips the capset.
            valid = valid && syscall (SYS_capset, &header, reduced.data()) == 0;
        }

        // Reinstalls the saved sets even when valid is false; the result is not checked.
        ~WithoutPermissionOverride() { syscall (SYS_capset, &header, saved.data()); }

        bool valid = false;

    private:
        // Version 3 with pid 0 addresses the calling thread only.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> saved {};
    };

    // Each test starts without a bank file (HOME is a temporary folder for the whole run).
    class UserBankFile : public testing::Test
    {
    protected:
        // Deleting the whole folder, not just the file, also removes temporaries and folders a
        // test made.
        void SetUp() override { UserBank::file().getParentDirectory().deleteRecursively(); }
        void TearDown() override { UserBank::file().getParentDirectory().deleteRecursively(); }

        // The folder is made first because SetUp removed it. An ASSERT here returns only from this
        // helper; the calling test goes on.
        static void write (const juce::String& text)
        {
            UserBank::file().getParentDirectory().createDirectory();
            ASSERT_TRUE (UserBank::file().replaceWithText (text));
        }

        // Only the name is JSON-escaped; voice and extra go in raw, so a test can give a bad hex
        // string or extra properties that start with a comma.
        static juce::String slotJson (const juce::String& name, const juce::String& voice, const juce::String& extra = {})
        {
            return "{\"name\": " + juce::JSON::toString (name) + ", \"voice\": \"" + voice + "\"" + extra + "}";
        }

        static juce::String bankJson (const juce::StringArray& slots)
        {
            // The same format and version that a save writes.
            return "{\"format\": \"Corvane user bank\", \"version\": 1, \"slots\": [" + slots.joinIntoString (",") + "]}";
        }

        // The init voice with one byte changed, so a slot differs from init at a known place.
        static pss::VoiceRecord voiceWithByte (int index, std::uint8_t value)
        {
            auto v = pss::voice::initVoice();
            v[(size_t) index] = value;
            return v;
        }
    };
} // namespace

TEST_F (UserBankFile, withoutAFileEverySlotIsInit)
{
    UserBank bank;
    bank.reload();
    for (int i = 0; i < UserBank::kSlots; ++i)
    {
        EXPECT_EQ (bank.names[(size_t) i], "INIT");
        EXPECT_EQ (bank.voices[(size_t) i], pss::voice::initVoice());
        EXPECT_EQ (bank.switches[(size_t) i], 0u);
    }
    EXPECT_EQ (bank.firstInit(), 0);
    EXPECT_EQ (bank.revision.load(), 1);
}

TEST_F (UserBankFile, firstSaveCreatesTheFoldersAndAHundredEntriesWithCrlf)
{
    UserBank bank;
    bank.save();
    const auto f = UserBank::file();
    ASSERT_TRUE (f.existsAsFile());
    EXPECT_TRUE (f.getFullPathName().endsWith ("Application Support/Hollowmere/Corvane/User Bank.json"));

    juce::MemoryBlock raw;
    f.loadFileAsData (raw);
    const auto text = raw.toString();
    // 0xEF would be the first byte of a UTF-8 byte-order mark.
    EXPECT_NE ((juce::uint8) text[0], 0xEF); // no byte-order mark
    EXPECT_TRUE (text.contains ("\r\n"));
    // With every CRLF removed no bare LF is left, so every line break is CRLF.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));

    const auto root = juce::JSON::parse (text);
    EXPECT_EQ (root["format"].toString(), "Corvane user bank");
    EXPECT_EQ ((int) root["version"], 1);
    ASSERT_EQ (root["slots"].getArray()->size(), 100);
    const auto& slot = root["slots"][0];
    EXPECT_EQ (slot["name"].toString(), "INIT");
    EXPECT_EQ (slot["voice"].toString(), voiceHex::encode (pss::voice::initVoice()));
    // The switches are written even when they are off: reverb as a boolean, sub as an integer.
    EXPECT_TRUE (slot["reverb"].isBool());
    EXPECT_TRUE (slot["sub"].isInt());

    // Properties in their stated order.
    EXPECT_LT (text.indexOf ("\"format\""), text.indexOf ("\"version\""));
    // indexOf finds first occurrences, so the slot key checks that follow cover slot 0.
    EXPECT_LT (text.indexOf ("\"version\""), text.indexOf ("\"slots\""));
    EXPECT_LT (text.indexOf ("\"name\""), text.indexOf ("\"voice\""));
    EXPECT_LT (text.indexOf ("\"voice\""), text.indexOf ("\"reverb\""));
    EXPECT_LT (text.indexOf ("\"reverb\""), text.indexOf ("\"portamento\""));
    EXPECT_LT (text.indexOf ("\"portamento\""), text.indexOf ("\"sub\""));
}

TEST_F (UserBankFile, aFileWithThreeEntriesFillsThreeSlotsAndReadsSwitches)
{
    write (bankJson ({
        slotJson ("bass", voiceHex::encode (voiceWithByte (0, 0x02)), ", \"reverb\": 1, \"portamento\": false, \"sub\": 7"),
        slotJson ("lead", voiceHex::encode (voiceWithByte (0, 0x03)), ", \"reverb\": false, \"portamento\": true, \"sub\": -1"),
        slotJson ("pad", voiceHex::encode (voiceWithByte (0, 0x04)), ", \"sub\": 1"),
    }));

    UserBank bank;
    bank.names[3] = "KEEP";
    bank.reload();
    EXPECT_EQ (bank.names[0], "BASS");
    // The expectations read switches as bit 0 for reverb, bit 1 for portamento and 4 times sub,
    // with sub held to 0..2. Slot 0: reverb 1 counts as true, giving 1; sub 7 becomes 2, giving 8;
    // total 9. Slot 1: sub -1 becomes 0, leaving 2 from portamento.
    EXPECT_EQ (bank.switches[0], 1u + 4u * 2u);
    EXPECT_EQ (bank.switches[1], 2u);
    EXPECT_EQ (bank.switches[2], 4u);
    EXPECT_EQ (bank.voices[2], voiceWithByte (0, 0x04));
    // Slot 3 is not in the file and keeps what it had; the names read from the file come back
    // uppercase.
    EXPECT_EQ (bank.names[3], "KEEP");
}

TEST_F (UserBankFile, namesAreCleanedToTheStoredForm)
{
    struct Case { const char* typed; const char* stored; };
    // Names are trimmed, uppercased, stripped of characters outside the kept set (é, ?), cut to 16
    // characters, and become INIT when nothing is left; the 19-character case keeps its first 16.
    const Case cases[] = {
        { "  my bass! ", "MY BASS!" },
        { "\xc3\x89lan", "LAN" },
        { "abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOP" },
        { "???", "INIT" },
        { "", "INIT" },
        { "a-b_c.d#e/f+g&h(i)j", "A-B_C.D#E/F+G&H(" },
        { "\xc3\xa9 AB", " AB" },   // trimming happens before filtering
    };
    for (const auto& c : cases)
        EXPECT_EQ (UserBank::cleanName (juce::String::fromUTF8 (c.typed)), c.stored) << c.typed;
}

TEST_F (UserBankFile, saveThenReloadGivesBackEverySlot)
{
    UserBank bank;
    for (size_t i = 0; i < 100; ++i)
    {
        bank.names[i] = "VOICE " + juce::String ((int) i);
        bank.voices[i] = voiceWithByte ((int) (i % 32), (std::uint8_t) (i * 7 + 1));
        bank.switches[i] = (std::uint32_t) (i % 12);
    }
    // Set directly rather than through cleanName, so the leading space reaches the file.
    bank.names[5] = " AB";
    bank.save();

    UserBank other;
    other.reload();
    for (size_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ (other.voices[i], bank.voices[i]) << i;
        EXPECT_EQ (other.switches[i], bank.switches[i]) << i;
        if (i != 5)
        {
            EXPECT_EQ (other.names[i], bank.names[i]) << i;
        }
    }
    EXPECT_EQ (other.names[5], "AB"); // a leading space is trimmed on reading
}

TEST_F (UserBankFile, moveSwapsNeighboursThroughTheFile)
{
    UserBank bank;
    bank.names[5] = "FIVE";
    bank.voices[5] = voiceWithByte (1, 0x55);
    bank.switches[5] = 3;
    bank.save();

    // Moving slot 5 by +1 swaps it with slot 6, returns 6 and writes the file.
    EXPECT_EQ (bank.move (5, 1), 6);
    UserBank fromFile;
    fromFile.reload();
    EXPECT_EQ (fromFile.names[6], "FIVE");
    EXPECT_EQ (fromFile.voices[6], voiceWithByte (1, 0x55));
    EXPECT_EQ (fromFile.switches[6], 3u);
    EXPECT_EQ (fromFile.names[5], "INIT");

    const auto modified = UserBank::file().getLastModificationTime();
    const int revision = bank.revision.load();
    // At either end the index comes back unchanged, revision stays the same and the file is not
    // rewritten.
    EXPECT_EQ (bank.move (0, -1), 0);
    EXPECT_EQ (bank.move (99, 1), 99);
    EXPECT_EQ (bank.revision.load(), revision);
    EXPECT_EQ (UserBank::file().getLastModificationTime(), modified);
}

TEST_F (UserBankFile, firstInitFindsTheLowestEmptySlot)
{
    UserBank bank;
    EXPECT_EQ (bank.firstInit(), 0);
    for (auto& name : bank.names)
        name = "USED";
    EXPECT_EQ (bank.firstInit(), -1);
    bank.names[42] = "INIT";
    EXPECT_EQ (bank.firstInit(), 42);
    bank.names[42] = "init"; // case-sensitive
    EXPECT_EQ (bank.firstInit(), -1);
}

TEST_F (UserBankFile, badFilesKeepWhatTheBankHad)
{
    const auto good = voiceHex::encode (voiceWithByte (3, 0x33));
    // Each text is rejected as a whole: slot 0 keeps what it had, even when part of the file would
    // parse.
    const juce::String cases[] = {
        "",
        "not json at all",
        "[1, 2, 3]",
        "{\"slots\": 5}",
        "{\"slots\": {\"0\": {}}}",
        bankJson ({ slotJson ("short", good.dropLastCharacters (2)) }),
        bankJson ({ slotJson ("long", good + "00") }),
        bankJson ({ slotJson ("nothex", juce::String::repeatedString ("zz", 32)) }),
        bankJson ({ "17", "\"text\"", "null" }),
        "{\"slots\": [" + juce::String::repeatedString ("{", 100000),
        // digits beyond what the parser's 64-bit accumulator holds (found by fuzzing)
        bankJson ({ slotJson ("big", good, ", \"sub\": 66666666666666666666666") }),
    };

    for (const auto& text : cases)
    {
        write (text);
        UserBank bank;
        bank.names[0] = "KEPT";
        bank.voices[0] = voiceWithByte (9, 0x99);
        bank.reload();
        EXPECT_EQ (bank.names[0], "KEPT") << text.substring (0, 60);
        EXPECT_EQ (bank.voices[0], voiceWithByte (9, 0x99)) << text.substring (0, 60);
    }
}

TEST_F (UserBankFile, aHugeFileIsNotRead)
{
    const auto entry = slotJson ("x", voiceHex::encode (voiceWithByte (0, 0x42)));
    juce::StringArray slots;
    slots.add (entry);
    // Five MiB of trailing spaces put the file over a size limit, so even its valid opening is not
    // read.
    const auto padding = juce::String::repeatedString (" ", 5 * 1024 * 1024);
    write (bankJson (slots) + padding);

    UserBank bank;
    bank.reload();
    EXPECT_EQ (bank.names[0], "INIT");
}

TEST_F (UserBankFile, aFolderInPlaceOfTheFileReadsAsNoFile)
{
    // A directory stands where the bank file would be.
    UserBank::file().createDirectory();
    UserBank bank;
    bank.reload();
    EXPECT_EQ (bank.names[0], "INIT");
}

// A full disk is simulated with a file-size limit: writes beyond it fail (with SIGXFSZ ignored).
TEST_F (UserBankFile, aSaveThatCannotWriteLeavesTheOldFileIntact)
{
    UserBank bank;
    bank.names[0] = "OLD";
    bank.save();
    juce::MemoryBlock before;
    ASSERT_TRUE (UserBank::file().loadFileAsData (before));

    bank.names[0] = "NEW";
    rlimit saved {};
    getrlimit (RLIMIT_FSIZE, &saved);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // A thousand bytes is less than a hundred slot entries need, so the temporary file cannot be
    // written in full.
    tiny.rlim_cur = 1000;
    setrlimit (RLIMIT_FSIZE, &tiny);
    bank.save();
    // The limit and handler are restored before the checks read the file back.
    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, oldHandler);

    juce::MemoryBlock after;
    ASSERT_TRUE (UserBank::file().loadFileAsData (after));
    EXPECT_EQ (after, before);
    // Exactly one file remains: the failed save removed its temporary file.
    EXPECT_EQ (UserBank::file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);
    EXPECT_EQ (bank.names[0], "NEW"); // the slots in memory keep the new contents
}

TEST_F (UserBankFile, aFolderThatCannotBeWrittenLeavesTheOldFile)
{
    UserBank bank;
    bank.names[0] = "OLD";
    bank.save();
    juce::MemoryBlock before;
    ASSERT_TRUE (UserBank::file().loadFileAsData (before));

    const auto folder = UserBank::file().getParentDirectory();
    // A 0555 folder lets no new entry be made, so the save cannot create its temporary file.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);
    bank.names[0] = "NEW";
    {
        WithoutPermissionOverride readOnly;
        ASSERT_TRUE (readOnly.valid);
        // Checks that the mode really applies to this thread before saving.
        ASSERT_FALSE (folder.getChildFile ("probe").create().wasOk()) << "the folder is still writable";
        bank.save();
    }
    // Writable again, so TearDown can delete the folder.
    ASSERT_EQ (chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    juce::MemoryBlock after;
    ASSERT_TRUE (UserBank::file().loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1);
    EXPECT_EQ (bank.names[0], "NEW");
}

// A save killed halfway leaves its hidden temporary file beside the bank. The next save clears
// every such leftover of the bank (also those named as earlier versions named them), and
// nothing else in the folder.
TEST_F (UserBankFile, aSaveClearsTheTemporaryFilesOfKilledSavesAndNothingElse)
{
    const auto folder = UserBank::file().getParentDirectory();
    folder.createDirectory();
    // Leftovers are hidden names: the bank's name, _temp, a tag, an optional "_2" or " (3)", then
    // .json.
    const juce::StringArray leftovers { ".User Bank_temp1a2b3c4d.json", ".User Bank_tempDEADBEEF.json",
                                        ".User Bank_temp0f_2.json", ".User Bank_temp77 (3).json" };
    // Each kept name differs from that pattern in one way: no leading dot, another stem, .txt, an
    // empty tag, or another file's name.
    const juce::StringArray others { "User Bank backup.json", ".User Bank backup_temp1234.json", ".User Bank_tempnotes.txt",
                                     ".User Bank_temp.json", "User Bank_temp1a2b3c4d.json", ".Other_temp1a2b.json" };
    for (const auto& name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{\"slots\": [")); // cut off mid-write
    for (const auto& name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("kept"));

    UserBank bank;
    bank.names[4] = "AFTER";
    bank.save();

    for (const auto& name : leftovers)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : others)
        EXPECT_EQ (folder.getChildFile (name).loadFileAsString(), "kept") << name;
    UserBank reread;
    reread.reload();
    EXPECT_EQ (reread.names[4], "AFTER");
}

// A save in progress, in this process or another, holds the folder's lock shared from before it
// creates its temporary file until after the rename: while it does, no temporary file is
// taken for a leftover, whoever looks.
TEST_F (UserBankFile, aTemporaryFileIsNeverClearedWhileASaveIsInProgress)
{
    const auto folder = UserBank::file().getParentDirectory();
    folder.createDirectory();
    // Named like a leftover, yet a live save might still be writing it.
    const auto live = folder.getChildFile (".User Bank_temp5eed5eed.json");
    ASSERT_TRUE (live.replaceWithText ("half"));

    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE (fd, 0);
    // A shared lock on the folder stands for a save in progress in any process.
    ASSERT_EQ (flock (fd, LOCK_SH), 0); // as a live save holds it

    // While anyone holds the shared lock, nothing is cleared and the count is 0.
    EXPECT_EQ (atomicFile::clearStaleTemporaries (UserBank::file()), 0);
    UserBank bank;
    bank.names[0] = "SAVED";
    bank.save(); // goes ahead beside the live save, and leaves its file alone
    EXPECT_TRUE (live.existsAsFile());

    ::close (fd); // the live save ends (or its process dies): the file is a leftover now
    // With the lock released, the same file counts as one leftover and is removed.
    EXPECT_EQ (atomicFile::clearStaleTemporaries (UserBank::file()), 1);
    EXPECT_FALSE (live.exists());
    UserBank reread;
    reread.reload();
    EXPECT_EQ (reread.names[0], "SAVED");
}
