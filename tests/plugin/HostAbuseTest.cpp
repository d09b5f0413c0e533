#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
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

// The way wrappers deliver a host's value: set and every listener told, so the value tree's
// raw values follow. A value that is not a number (or an infinity) on any parameter, with
// each filter type sounding, must neither silence nor freeze anything: once the host sends
// the parameter's value again, a note sounds at about its level before. The state saved on
// the way holds finite values only.
TEST (HostAbuse, aValueThatIsNotANumberLeavesNothingSilencedOrFrozen)
{
    const float abuse[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity() };

    for (int type = 0; type <= 5; ++type)
    {
        ProcessorHarness h (48000.0, 256);
        h.set ("filterType", (float) type);
        h.set ("filterCutoff", 3000.0f);
        h.set ("filterResonance", 0.5f);
        h.block();

        // A fresh note's level over its first 2048 samples.
        auto noteLevel = [&h]
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1);
            std::vector<float> y = h.block (midi);
            for (int i = 0; i < 7; ++i)
            {
                const auto b = h.block();
                y.insert (y.end(), b.begin(), b.end());
            }
            double sum = 0.0;
            for (float v : y)
                sum += (double) v * v;
            return std::sqrt (sum / (double) y.size());
        };
        const double level = noteLevel();
        ASSERT_GT (level, 0.01) << "filter " << type;

        for (auto* parameter : h.processor.getParameters())
        {
            const float before = parameter->getValue();
            for (float value : abuse)
            {
                parameter->setValueNotifyingHost (value);
                for (float x : h.block())
                    ASSERT_TRUE (std::isfinite (x)) << "filter " << type << ", " << parameter->getName (30) << " at " << value;

                juce::MemoryBlock state;
                h.processor.getStateInformation (state);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
                ASSERT_NE (xml, nullptr);
                for (const auto* param : xml->getChildIterator())
                    ASSERT_TRUE (std::isfinite (param->getDoubleAttribute ("value")))
                        << "filter " << type << ", " << parameter->getName (30) << " at " << value << ": saved "
                        << param->getStringAttribute ("id");

                parameter->setValueNotifyingHost (before);
                h.block();
                h.echo();
                const double after = noteLevel();
                EXPECT_TRUE (after > 0.25 * level && after < 4.0 * level)
                    << "filter " << type << ", " << parameter->getName (30) << " back from " << value << ": level "
                    << after << " where a note had " << level;
            }
        }
    }
}
