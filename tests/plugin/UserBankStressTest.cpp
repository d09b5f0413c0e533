#include "UserBank.h"
#include "UserBankStress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
    constexpr int kRounds = 150;

    // Each side's bank differs from the other's, and from an empty bank, in every slot.
    void fill (UserBank& bank, char side)
    {
        const juce::SpinLock::ScopedLockType sl (bank.lock);
        for (int i = 0; i < UserBank::kSlots; ++i)
        {
            const auto slot = (size_t) i;
            bank.names[slot] = juce::String ("SIDE ") + side + " " + juce::String (i);
            bank.voices[slot] = pss::voice::initVoice();
            bank.voices[slot][0] = (std::uint8_t) i;
            bank.voices[slot][1] = (std::uint8_t) side;
            bank.switches[slot] = (std::uint32_t) ((i + (side == 'A' ? 0 : 5)) % 12);
        }
    }

    bool holds (const UserBank& bank, char side)
    {
        UserBank expected;
        fill (expected, side);
        return bank.names == expected.names && bank.voices == expected.voices && bank.switches == expected.switches;
    }

    // 'A' or 'B' when the file reads back as that side's complete bank, '?' otherwise.
    char sideInFile()
    {
        UserBank bank;
        bank.reload();
        return holds (bank, 'A') ? 'A' : holds (bank, 'B') ? 'B' : '?';
    }
} // namespace

namespace userBankStress
{

int runChild (char side)
{
    UserBank bank;
    fill (bank, side);
    for (int round = 0; round < kRounds; ++round)
    {
        bank.save();
        if (sideInFile() == '?')
        {
            std::fprintf (stderr, "side %c, round %d: the file is neither side's complete bank\n", side, round);
            return 1;
        }
    }
    return 0;
}

} // namespace userBankStress

// Two processes saving and reloading the same bank file at once: every read-back on either side,
// and the file left at the end, is one side's complete bank, never a mix or a truncation.
TEST (UserBankStress, twoProcessesSavingAtOnceLeaveOneSidesCompleteFile)
{
    UserBank::file().getParentDirectory().deleteRecursively();

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    std::vector<pid_t> children;
    for (const char* side : { "A", "B" })
    {
        std::vector<char*> argv { const_cast<char*> (self.c_str()), const_cast<char*> (userBankStress::kChildFlag),
                                  const_cast<char*> (side), nullptr };
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, self.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        children.push_back (pid);
    }

    for (const pid_t pid : children)
    {
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "child " << pid << " status " << status;
    }

    const char side = sideInFile();
    EXPECT_TRUE (side == 'A' || side == 'B');
    EXPECT_EQ (UserBank::file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "a temporary file was left behind";
    UserBank::file().getParentDirectory().deleteRecursively();
}
