#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Plug-in instances are created and destroyed on this thread, which plays the host's message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
