#ifndef _WIN32
 #include "../TemporaryHome.h"
#endif
#include "HostPaths.h"
#include "StateExchange.h"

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
// The plug-ins keep their USER bank under HOME: a temporary one, never the real user's folder. On
// Windows it is the user's application data folder, which no variable moves: there the tests run
// as a user of their own (a Wine prefix of the build's, tests/windows/wine-run.sh).
//
// With --save-state-to=DIR or --restore-state-from=DIR the program runs no tests but one side of
// a project moved between two builds of the VST3 (StateExchange.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // What GoogleTest leaves of the command line: where the bundles are.
    std::string saveTo, restoreFrom;
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (std::strncmp (arg, "--vst3-bundle=", 14) == 0)
            hostPaths().vst3Bundle = arg + 14;
        else if (std::strncmp (arg, "--lv2-folder=", 13) == 0)
            hostPaths().lv2Folder = arg + 13;
        else if (std::strncmp (arg, "--save-state-to=", 16) == 0)
            saveTo = arg + 16;
        else if (std::strncmp (arg, "--restore-state-from=", 21) == 0)
            restoreFrom = arg + 21;
        else
        {
            std::fprintf (stderr, "unknown option %s (--vst3-bundle=PATH, --lv2-folder=PATH, "
                                  "--save-state-to=DIR, --restore-state-from=DIR)\n", arg);
            return 2;
        }
    }

   #ifndef _WIN32
    const auto home = makeTemporaryHome ("corvane-host-tests");
    if (home.empty())
        return 1;
   #endif

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (! saveTo.empty())
            result = saveExchangedState (hostPaths().vst3Bundle, saveTo);
        else if (! restoreFrom.empty())
            result = restoreExchangedState (hostPaths().vst3Bundle, restoreFrom);
        else
            result = RUN_ALL_TESTS();
    }

   #ifndef _WIN32
    juce::File (home).deleteRecursively();
   #endif
    return result;
}
