#include "AtomicFile.h"
#include "UserBank.h"
#include "UserBankFile.h"
#include "UserBankStress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
    constexpr int kRounds = 150;

    // Each side's bank differs from the other's, and from an empty bank, in every slot.
    std::array<UserBank::Slot, UserBank::kSlots> sideSlots (char side)
    {
        std::array<UserBank::Slot, UserBank::kSlots> slots;
        for (int i = 0; i < UserBank::kSlots; ++i)
        {
            auto& slot = slots[(size_t) i];
            slot.name = juce::String ("SIDE ") + side + " " + juce::String (i);
            slot.voice = pss::voice::initVoice();
            slot.voice[0] = (std::uint8_t) i;
            slot.voice[1] = (std::uint8_t) side;
            slot.switches = (std::uint32_t) ((i + (side == 'A' ? 0 : 5)) % 12);
        }
        return slots;
    }

    // 'A' or 'B' when the file reads back as that side's complete bank, '?' otherwise.
    char sideInFile (const juce::File& file = UserBank::file())
    {
        const auto contents = userBankFile::read (file);
        if (! contents)
            return '?';
        std::array<UserBank::Slot, UserBank::kSlots> slots;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            if (! contents->slots[i])
                return '?';
            slots[i] = *contents->slots[i];
        }
        auto holds = [&] (char side)
        {
            const auto expected = sideSlots (side);
            for (size_t i = 0; i < slots.size(); ++i)
                if (slots[i].name != expected[i].name || slots[i].voice != expected[i].voice || slots[i].switches != expected[i].switches)
                    return false;
            return true;
        };
        return holds ('A') ? 'A' : holds ('B') ? 'B' : '?';
    }

    int leftoverTemporaries()
    {
        int count = 0;
        for (const auto& f : UserBank::file().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            count += atomicFile::isTemporaryOf (UserBank::file(), f.getFileName()) ? 1 : 0;
        return count;
    }

    // This test binary as a child playing the part flag names; its standard output goes to
    // outputFd and its standard input comes from inputFd, when they are not -1.
    pid_t spawnChild (const char* flag, const char* side, int outputFd = -1, int inputFd = -1)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::vector<char*> argv { const_cast<char*> (self.c_str()), const_cast<char*> (flag), const_cast<char*> (side), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (outputFd >= 0)
            posix_spawn_file_actions_adddup2 (&actions, outputFd, STDOUT_FILENO);
        if (inputFd >= 0)
            posix_spawn_file_actions_adddup2 (&actions, inputFd, STDIN_FILENO);
        pid_t pid = 0;
        const int result = posix_spawn (&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        return result == 0 ? pid : -1;
    }
} // namespace

namespace userBankStress
{

int runChild (const char* flag, char side)
{
    if (std::strcmp (flag, kSaveForeverFlag) == 0)
    {
        const auto banks = std::array { sideSlots ('A'), sideSlots ('B') };
        const char started = 's';
        if (write (STDOUT_FILENO, &started, 1) != 1)
            return 1;
        for (size_t round = 0;; ++round)
            userBankFile::write (UserBank::file(), banks[round % 2]);
    }

    if (std::strcmp (flag, kFirstSavesFlag) == 0)
    {
        const auto slots = sideSlots (side);
        char name[64];
        while (std::fgets (name, sizeof (name), stdin) != nullptr)
        {
            const auto file = UserBank::file().getSiblingFile (juce::String (name).trim());
            const char found = userBankFile::write (file, slots) ? sideInFile (file) : '!';
            if (write (STDOUT_FILENO, &found, 1) != 1)
                return 1;
        }
        return 0;
    }

    const auto slots = sideSlots (side);
    for (int round = 0; round < kRounds; ++round)
    {
        if (! userBankFile::write (UserBank::file(), slots))
        {
            std::fprintf (stderr, "side %c, round %d: the save failed\n", side, round);
            return 1;
        }
        if (sideInFile() == '?')
        {
            std::fprintf (stderr, "side %c, round %d: the file is neither side's complete bank\n", side, round);
            return 1;
        }
    }
    return 0;
}

} // namespace userBankStress

// Two processes saving and reloading the same bank file at once, from the moment there is no
// file yet: every save succeeds, every read-back on either side and the file left at the end
// are one side's complete bank, never a mix, a truncation or no file at all.
TEST (UserBankStress, twoProcessesSavingAtOnceLeaveOneSidesCompleteFile)
{
    UserBank::file().getParentDirectory().deleteRecursively();

    std::vector<pid_t> children;
    for (const char* side : { "A", "B" })
    {
        children.push_back (spawnChild (userBankStress::kSaveAndCheckFlag, side));
        ASSERT_GT (children.back(), 0);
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

// Two processes saving a bank file that does not exist yet, in folders that do not exist yet,
// at the same moment, 300 times (a new file in new folders each time): each save succeeds and
// each reads back one side's complete bank at once. A replacement that removed the file before
// renaming over it, because it did not exist a moment earlier, left the other side a moment
// with no file at all; a folder the other side made first failed the save.
TEST (UserBankStress, twoProcessesSavingAFileThatDoesNotExistYetEachFindACompleteBank)
{
    constexpr int kRaces = 300;
    UserBank::file().getParentDirectory().deleteRecursively();
    UserBank::file().getParentDirectory().createDirectory();

    struct Child { pid_t pid = -1; FILE* commands = nullptr; int answers = -1; };
    std::vector<Child> children;
    for (const char* side : { "A", "B" })
    {
        // Closed on exec: each child must hold only its own ends, or it never sees the end of its input.
        int toChild[2], fromChild[2];
        ASSERT_EQ (pipe2 (toChild, O_CLOEXEC), 0);
        ASSERT_EQ (pipe2 (fromChild, O_CLOEXEC), 0);
        Child child;
        child.pid = spawnChild (userBankStress::kFirstSavesFlag, side, fromChild[1], toChild[0]);
        close (toChild[0]);
        close (fromChild[1]);
        ASSERT_GT (child.pid, 0);
        child.commands = fdopen (toChild[1], "w");
        child.answers = fromChild[0];
        children.push_back (child);
    }

    int wrong = 0;
    for (int race = 0; race < kRaces; ++race)
    {
        for (auto& child : children)
        {
            std::fprintf (child.commands, "race %d/a/b/User Bank.json\n", race);
            std::fflush (child.commands);
        }
        for (auto& child : children)
        {
            char found = 0;
            ASSERT_EQ (read (child.answers, &found, 1), 1) << "a child stopped answering";
            if (found != 'A' && found != 'B')
                ++wrong;
        }
    }
    for (auto& child : children)
    {
        std::fclose (child.commands);
        close (child.answers);
        int status = 0;
        ASSERT_EQ (waitpid (child.pid, &status, 0), child.pid);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    }
    EXPECT_EQ (wrong, 0) << "of " << 2 * kRaces << " saves, " << wrong << " failed or found no complete bank";
    UserBank::file().getParentDirectory().deleteRecursively();
}

// A process saving the bank over and over is killed (SIGKILL) at a random moment, 200 times.
// After every kill the file is one complete bank, the old or the new; the killed save may have
// left its temporary file, but the next save clears it, so they never pile up.
TEST (UserBankStress, savesKilledAtRandomMomentsLeaveACompleteBankAndNoPileOfTemporaries)
{
    constexpr int kKills = 200;
    UserBank::file().getParentDirectory().deleteRecursively();
    UserBank::file().getParentDirectory().createDirectory();
    ASSERT_TRUE (userBankFile::write (UserBank::file(), sideSlots ('A')));

    std::mt19937 random (20261217);
    std::uniform_int_distribution<int> delayMicroseconds (0, 4000);
    int killsLeavingATemporary = 0;
    for (int kill = 0; kill < kKills; ++kill)
    {
        int pipeFds[2];
        ASSERT_EQ (pipe2 (pipeFds, O_CLOEXEC), 0);
        const pid_t pid = spawnChild (userBankStress::kSaveForeverFlag, "A", pipeFds[1]);
        close (pipeFds[1]);
        ASSERT_GT (pid, 0);
        char started = 0;
        const auto got = read (pipeFds[0], &started, 1);
        close (pipeFds[0]);
        ASSERT_EQ (got, 1) << "the saving child did not start";

        std::this_thread::sleep_for (std::chrono::microseconds (delayMicroseconds (random)));
        ::kill (pid, SIGKILL);
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        ASSERT_TRUE (WIFSIGNALED (status)) << "the child ended by itself, status " << status;

        const char side = sideInFile();
        ASSERT_TRUE (side == 'A' || side == 'B') << "after kill " << kill << " the file is not a complete bank";
        const int leftovers = leftoverTemporaries();
        ASSERT_LE (leftovers, 1) << "after kill " << kill << " temporary files pile up";
        killsLeavingATemporary += leftovers;
    }

    ASSERT_TRUE (userBankFile::write (UserBank::file(), sideSlots ('B')));
    EXPECT_EQ (leftoverTemporaries(), 0);
    EXPECT_EQ (sideInFile(), 'B');
    std::printf ("%d of %d kills left a temporary file, each cleared by the next save\n", killsLeavingATemporary, kKills);
    UserBank::file().getParentDirectory().deleteRecursively();
}
