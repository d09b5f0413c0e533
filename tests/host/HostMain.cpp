#include "../TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Plug-in instances are created and destroyed on this thread, which plays the host's message thread.
// The plug-ins keep their USER bank under HOME: a temporary one, never the real user's folder.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makeTemporaryHome ("corvane-host-tests");
    if (home.empty())
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    juce::File (home).deleteRecursively();
    return result;
}
