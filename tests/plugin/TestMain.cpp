#include "../TemporaryHome.h"
#include "TestDisplay.h"
#include "UserBankStress.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

// The processor and editor need JUCE's message manager; it lives for the whole run.
// The USER bank file is kept under a temporary HOME, never in the real user's folder.
// The display is prepared for windows before the framework first talks to it.
// Started as a child of a multi-process bank test, the binary plays that part instead,
// in the HOME its parent gave it.
int main (int argc, char** argv)
{
    if (argc == 3 && (std::strcmp (argv[1], userBankStress::kSaveAndCheckFlag) == 0
                      || std::strcmp (argv[1], userBankStress::kSaveForeverFlag) == 0
                      || std::strcmp (argv[1], userBankStress::kFirstSavesFlag) == 0))
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return userBankStress::runChild (argv[1], argv[2][0]);
    }

    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeTemporaryHome ("corvane-plugin-tests");
    if (home.empty())
        return 1;
    testDisplay::prepare();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
