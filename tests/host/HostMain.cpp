#include "../TemporaryHome.h"
#include "HostPaths.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

HostPaths& hostPaths()
{
    static HostPaths paths;
    return paths;
}

// Plug-in instances are created and destroyed on this thread, which plays the host's message thread.
// The plug-ins keep their USER bank under HOME: a temporary one, never the real user's folder.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // What GoogleTest leaves of the command line: where the bundles are.
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (std::strncmp (arg, "--vst3-bundle=", 14) == 0)
            hostPaths().vst3Bundle = arg + 14;
        else if (std::strncmp (arg, "--lv2-folder=", 13) == 0)
            hostPaths().lv2Folder = arg + 13;
        else
        {
            std::fprintf (stderr, "unknown option %s (--vst3-bundle=PATH, --lv2-folder=PATH)\n", arg);
            return 2;
        }
    }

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
