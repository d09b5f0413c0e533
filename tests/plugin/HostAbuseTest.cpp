#include "ProcessorHarness.h"

#include <gtest/gtest.h>

// Blocks larger than prepareToPlay announced, at every oversampling order, with the filter on.
TEST (HostAbuse, blocksLargerThanAnnouncedAtEveryRate)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        ProcessorHarness h (rate, 128);
        h.set ("filterType", 1);
        h.processor.prepareToPlay (rate, 128);
        for (int n : { 128, 2048, 1, 4096 })
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            const auto out = h.block (midi, n);
            for (float x : out)
                ASSERT_TRUE (std::isfinite (x)) << rate << " Hz, block " << n;
        }
    }
}
