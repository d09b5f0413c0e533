#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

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

// Normalised values no host should send (found by fuzzing: a NaN reached a float-to-int
// conversion). Every parameter at each of them in turn, with each filter type sounding:
// the output stays finite and within full scale, and the state saves with finite values only.
TEST (HostAbuse, parameterValuesThatAreNotNumbersOrOutOfRange)
{
    const float abuse[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.5f, 1.5f };
    for (int type = 0; type <= 5; ++type)
    {
        ProcessorHarness h (48000.0, 128);
        h.set ("filterType", (float) type);
        h.block (midiAt (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        for (auto* parameter : h.processor.getParameters())
        {
            for (float value : abuse)
            {
                parameter->setValue (value);
                for (float x : h.block())
                    ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 1.0f)
                        << "filter " << type << ", " << parameter->getName (30) << " at " << value << ": " << x;
            }
            parameter->setValue (parameter->getDefaultValue());
        }

        for (auto* parameter : h.processor.getParameters())
            parameter->setValue (std::numeric_limits<float>::quiet_NaN());
        juce::MemoryBlock state;
        h.processor.getStateInformation (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        for (const auto* param : xml->getChildIterator())
            EXPECT_TRUE (std::isfinite (param->getDoubleAttribute ("value"))) << param->getStringAttribute ("id");
    }
}
