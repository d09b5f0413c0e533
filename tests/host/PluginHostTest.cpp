#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>


namespace
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 256;

    struct ExpectedParameter
    {
        const char* name;
        const char* defaultText;
        const char* lv2DefaultText; // LV2 has no value-to-text: hosts show numbers, or scale-point labels
    };

    // What a host shows for Corvane's own parameters, in order, before anything is changed.
    const ExpectedParameter kParameters[] = {
        { "Program", "Factory 00 Synth Brass", "0" },
        { "Attack OP1", "39", "39" },
        { "Attack OP2", "47", "47" },
        { "Decay OP1", "0", "0" },
        { "Decay OP2", "0", "0" },
        { "Frequency OP1", "1", "1" },
        { "Frequency OP2", "1", "1" },
        { "Feedback", "7", "7" },
        { "Modulation Level", "71", "71" },
        { "Total Level", "79", "79" },
        { "Vibrato", "On", "On" },
        { "Sustain", "Off", "Off" },
        { "Reverb", "Off", "Off" },
        { "Portamento", "Off", "Off" },
        { "Sub", "Off", "Off" },
        { "Filter Type", "Off", "Off" },
        { "Filter Mode", "LPF", "LPF" },
        { "Filter Cutoff", "2.00 kHz", "2000" },
        { "Filter Resonance", "0%", "0" },
        { "Sub Level", "-6.0", "-6" },
        { "Pitch Bend Range", "12", "12" },
        { "Tuning", "0", "0" },
        { "Analog Output Stage", "On", "On" },
        { "Output Gain", "0.0", "0" },
    };

    enum class Format { vst3, lv2 };

    std::string formatName (const testing::TestParamInfo<Format>& info)
    {
        return info.param == Format::vst3 ? "VST3" : "LV2";
    }

    class PluginHost : public testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
            if (GetParam() == Format::lv2)
            {
                // LV2 plug-ins are found by URI among the bundles of the searched folders.
                format = std::make_unique<juce::LV2PluginFormat>();
                format->searchPathsForPlugins (juce::FileSearchPath (CORVANE_LV2_DIR), true, false);
                identifier = CORVANE_LV2_URI;
            }
            else
            {
                format = std::make_unique<juce::VST3PluginFormat>();
                identifier = CORVANE_VST3_BUNDLE;
            }

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);
            ASSERT_EQ (found.size(), 1) << "no plug-in found at " << identifier;
            description = *found[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (description, kSampleRate, kBlockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::String identifier;
        juce::PluginDescription description;
    };
} // namespace

TEST_P (PluginHost, describesAnInstrumentWithStereoOutputAndNoInputs)
{
    EXPECT_EQ (description.name, "Corvane");
    EXPECT_EQ (description.manufacturerName, "Hollowmere");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_P (PluginHost, instanceAcceptsMidiAndMonoOrStereoOutput)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Corvane");
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // An LV2 plug-in's ports are fixed in its bundle; VST3 hosts may ask for another layout.
    if (GetParam() == Format::vst3)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        EXPECT_TRUE (instance->setBusesLayout (mono));
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
    }
}

TEST_P (PluginHost, showsTheTwentyFourParametersInOrderWithDefaultTexts)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), (int) std::size (kParameters));

    if (GetParam() == Format::vst3)
    {
        // The VST3 wrapper appends its Bypass and MIDI-controller parameters after Corvane's own.
        for (int i = 0; i < (int) std::size (kParameters); ++i)
        {
            EXPECT_EQ (params[i]->getName (100), kParameters[i].name) << "parameter " << i;
            EXPECT_EQ (params[i]->getCurrentValueAsText(), kParameters[i].defaultText) << kParameters[i].name;
        }
        return;
    }

    // JUCE's LV2 host lists parameters by URI, not in the bundle's order, so look each one up by name.
    for (const auto& expected : kParameters)
    {
        auto it = std::find_if (params.begin(), params.end(),
                                [&] (auto* p) { return p->getName (100) == expected.name; });
        ASSERT_NE (it, params.end()) << expected.name;
        EXPECT_EQ ((*it)->getCurrentValueAsText(), expected.lv2DefaultText) << expected.name;
    }
}

TEST_P (PluginHost, listsThreeHundredNamedPrograms)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getNumPrograms(), 300);

    // JUCE's LV2 host orders presets by URI, so look the names up rather than index them.
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));

    for (const char* name : { "Factory 00 Synth Brass", "Techno/Electro 17 STAIR BASS", "User 99 INIT" })
        EXPECT_TRUE (names.contains (name)) << name;

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (names[0], "Factory 00 Synth Brass");
        EXPECT_EQ (names[117], "Techno/Electro 17 STAIR BASS");
        EXPECT_EQ (names[299], "User 99 INIT");
    }
}

TEST_P (PluginHost, processesBlocksWithMidiWithoutError)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    for (int block = 0; block < 16; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 1)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 17);
        if (block == 9)
            midi.addEvent (juce::MidiMessage::noteOff (1, 69), 3);
        buffer.clear();
        instance->processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, testing::Values (Format::vst3, Format::lv2), formatName);
