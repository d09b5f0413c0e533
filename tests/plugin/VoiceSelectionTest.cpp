#include "VoiceSelection.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Signals
    {
        std::atomic<int> pendingVoice { -1 };
        std::atomic<bool> reloadRequested { false };
        VoiceSelection selection { pendingVoice, reloadRequested };
    };
} // namespace

TEST (VoiceSelection, theFirstBlockLoadsTheParametersNumberAndLaterOnesOnlyAChange)
{
    Signals s;
    const std::vector<std::pair<int, int>> blocks {
        // parameter number, number loaded (-1: none)
        { 0, 0 }, { 0, -1 }, { 0, -1 }, { 117, 117 }, { 117, -1 }, { 250, 250 }, { 0, 0 },
    };
    for (size_t b = 0; b < blocks.size(); ++b)
        EXPECT_EQ (s.selection.numberToLoad (blocks[b].first), blocks[b].second) << "block " << b;
    EXPECT_EQ (s.selection.current(), 0);
}

TEST (VoiceSelection, anAnnouncedNumberIsAdoptedWithoutLoadingOnceTheParameterShowsIt)
{
    Signals s;
    s.selection.numberToLoad (205);
    s.pendingVoice = 206; // the editor moved USER 05 to 06 and is about to show 06

    EXPECT_EQ (s.selection.numberToLoad (205), -1); // the parameter still shows the old slot
    EXPECT_EQ (s.selection.numberToLoad (17), -1);  // nor does any other number load meanwhile
    EXPECT_EQ (s.selection.numberToLoad (206), -1); // shown: adopted, not loaded
    EXPECT_EQ (s.selection.current(), 206);
    EXPECT_EQ (s.pendingVoice.load(), -1);
    EXPECT_EQ (s.selection.numberToLoad (206), -1);
}

TEST (VoiceSelection, aReloadRequestLoadsTheCurrentNumberOnceAndWaitsOutAChange)
{
    Signals s;
    s.selection.numberToLoad (203);

    s.reloadRequested = true; // the editor saved into the USER slot that plays
    EXPECT_EQ (s.selection.numberToLoad (203), 203);
    EXPECT_EQ (s.selection.numberToLoad (203), -1);

    s.reloadRequested = true; // ... and chose another voice in the same moment
    EXPECT_EQ (s.selection.numberToLoad (40), 40);
    EXPECT_TRUE (s.reloadRequested.load()); // left for a later block, which reloads 40 once
    EXPECT_EQ (s.selection.numberToLoad (40), 40);
    EXPECT_EQ (s.selection.numberToLoad (40), -1);
}

TEST (VoiceSelection, aProgramChangePicksASlotOfTheCurrentBank)
{
    struct Case
    {
        int current, program, loaded;
    };
    const Case cases[] = {
        { -1, 5, 5 },     // before any voice: the FACTORY bank
        { 17, 5, 5 },
        { 117, 5, 105 },
        { 117, 99, 199 },
        { 250, 0, 200 },
        { 250, 99, 299 },
        { 117, 100, -1 }, // no such slot
        { 117, 127, -1 },
    };
    for (const auto& c : cases)
    {
        Signals s;
        if (c.current >= 0)
            s.selection.numberToLoad (c.current);
        EXPECT_EQ (s.selection.programChange (c.program), c.loaded) << c.current << " + program " << c.program;
        EXPECT_EQ (s.selection.current(), c.loaded >= 0 ? c.loaded : c.current);
        EXPECT_EQ (s.pendingVoice.load(), c.loaded);
    }
}

TEST (VoiceSelection, afterAProgramChangeNeitherTheOldNorTheNewNumberLoadsUntilTheParameterShowsIt)
{
    Signals s;
    s.selection.numberToLoad (117);
    ASSERT_EQ (s.selection.programChange (5), 105);

    EXPECT_EQ (s.selection.numberToLoad (117), -1); // the echo has not reached the parameter yet
    EXPECT_EQ (s.selection.numberToLoad (105), -1); // it has: adopted, already playing
    EXPECT_EQ (s.selection.current(), 105);
    EXPECT_EQ (s.selection.numberToLoad (117), 117); // the host chooses the old one again
}

TEST (VoiceSelection, aRestoredNumberIsAdoptedWithoutLoading)
{
    Signals s;
    s.selection.numberToLoad (3);
    s.selection.adopt (99);
    EXPECT_EQ (s.selection.numberToLoad (99), -1);
    EXPECT_EQ (s.selection.current(), 99);
}
