#include "../engine/TuningFixtures.h"
#include "HostPaths.h"
#include "HostPlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>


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

    // A tone's frequency from its rising zero crossings after the first 0.1 s (linearly
    // interpolated); 0 when it makes fewer than a hundred periods.
    double measuredFrequency (const std::vector<float>& out)
    {
        double first = -1, last = -1;
        int periods = 0;
        for (size_t i = 4800; i < out.size(); ++i)
            if (out[i - 1] < 0.0f && out[i] >= 0.0f)
            {
                const double t = (double) (i - 1) + out[i - 1] / (out[i - 1] - out[i]);
                if (first < 0) first = t; else ++periods;
                last = t;
            }
        return periods > 100 ? kSampleRate * periods / (last - first) : 0.0;
    }

    class PluginHost : public testing::TestWithParam<Format>
    {
    protected:
        void SetUp() override
        {
           #if JUCE_PLUGINHOST_LV2
            if (GetParam() == Format::lv2)
            {
                // LV2 plug-ins are found by URI among the bundles of the searched folders.
                manager.addFormat (new juce::LV2PluginFormat());
                format = manager.getFormat (0);
                format->searchPathsForPlugins (juce::FileSearchPath (hostPaths().lv2Folder), true, false);
                identifier = CORVANE_LV2_URI;
            }
            else
           #endif
            {
                manager.addFormat (new juce::VST3PluginFormat());
                format = manager.getFormat (0);
                identifier = vst3PluginFile (hostPaths().vst3Bundle);
            }

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);
            ASSERT_EQ (found.size(), 1) << "no plug-in found at " << identifier;
            description = *found[0];
        }

        std::unique_ptr<juce::AudioPluginInstance> createInstance()
        {
            juce::String error;
            auto instance = manager.createPluginInstance (description, kSampleRate, kBlockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            return instance;
        }

        static std::vector<float> render (juce::AudioPluginInstance& instance, int total,
                                          const std::vector<std::pair<int, juce::MidiMessage>>& events = {})
        {
            return playBlocks (instance, total, kBlockSize, events);
        }

        static void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
        {
            for (auto* p : instance.getParameters())
                if (p->getName (100) == name)
                    return p->setValueNotifyingHost (normalised);
            FAIL() << "no parameter " << name;
        }

        juce::AudioPluginFormatManager manager;
        juce::AudioPluginFormat* format = nullptr;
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

TEST_P (PluginHost, selectingAProgramShowsItsNameOnTheProgramParameter)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    instance->setCurrentProgram (150);
    render (*instance, 20 * kBlockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    EXPECT_EQ (instance->getCurrentProgram(), 150);
    if (GetParam() == Format::vst3)
    {
        // The wrapper's program-list parameter (also named "Program") shows the new program.
        // JUCE's VST3 host does not refresh its view of Corvane's own "Program" parameter when
        // the plug-in changes it inside a process call, so only the list is checked here.
        juce::StringArray texts;
        for (auto* p : instance->getParameters())
            if (p->getName (100) == "Program")
                texts.add (p->getCurrentValueAsText());
        EXPECT_TRUE (texts.contains ("Techno/Electro 50 CRYSTAL")) << texts.joinIntoString (" | ");
    }
}

TEST_P (PluginHost, aRestoredStateRendersTheSameAudioAsTheSettingsItWasSavedFrom)
{
    // One instance is set up by hand; its state is restored into a second one.
    auto configure = [this] (juce::AudioPluginInstance& instance)
    {
        setParameter (instance, "Program", 117.0f / 299.0f);
        setParameter (instance, "Tuning", 0.75f);
        setParameter (instance, "Filter Type", 3.0f / 5.0f);
        setParameter (instance, "Filter Resonance", 0.5f);
    };
    const std::vector<std::pair<int, juce::MidiMessage>> notes {
        { 4 * kBlockSize + 10, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110) },
        { 4 * kBlockSize + 99, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90) },
        { 40 * kBlockSize, juce::MidiMessage::noteOff (1, 48) },
    };

    auto byHand = createInstance();
    auto restored = createInstance();
    ASSERT_NE (byHand, nullptr);
    ASSERT_NE (restored, nullptr);
    byHand->prepareToPlay (kSampleRate, kBlockSize);
    restored->prepareToPlay (kSampleRate, kBlockSize);

    configure (*byHand);
    render (*byHand, kBlockSize); // the voice loads; its values reach the parameters on the message thread
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    juce::MemoryBlock state;
    byHand->getStateInformation (state);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    render (*restored, kBlockSize);

    const auto a = render (*byHand, 64 * kBlockSize, notes);
    const auto b = render (*restored, 64 * kBlockSize, notes);
    float peak = 0;
    for (float x : a)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
    EXPECT_TRUE (a == b) << "the restored instance sounds different";
}

// Hosts may run a block before they restore a session (Ardour does): that block loads voice 0
// and queues its values for the host parameters. The restored session must still save exactly
// as it was saved and play the sound it was saved with: FACTORY 99 with an edited attack.
TEST_P (PluginHost, aStateRestoredAfterABlockSavesAndPlaysAsItWasSaved)
{
    const std::vector<std::pair<int, juce::MidiMessage>> notes {
        { 2 * kBlockSize, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110) },
        { 30 * kBlockSize, juce::MidiMessage::noteOff (1, 60) },
    };

    auto saved = createInstance();
    ASSERT_NE (saved, nullptr);
    saved->prepareToPlay (kSampleRate, kBlockSize);
    setParameter (*saved, "Program", 99.0f / 299.0f);
    render (*saved, kBlockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    setParameter (*saved, "Attack OP1", 20.0f / 63.0f);
    render (*saved, kBlockSize);
    juce::MemoryBlock state;
    saved->getStateInformation (state);
    render (*saved, 4 * kBlockSize); // as many samples before the notes as the other instance

    auto reopened = createInstance();
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (kSampleRate, kBlockSize);
    render (*reopened, kBlockSize); // the block before the restore
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    render (*reopened, 4 * kBlockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    render (*reopened, kBlockSize);

    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    EXPECT_TRUE (again == state) << "the reopened instance saves another state";

    const auto a = render (*saved, 40 * kBlockSize, notes);
    const auto b = render (*reopened, 40 * kBlockSize, notes);
    float peak = 0;
    for (float x : a)
        peak = std::max (peak, std::abs (x));
    EXPECT_GT (peak, 0.01f);
    EXPECT_TRUE (a == b) << "the reopened instance sounds different";
}

TEST_P (PluginHost, theInitVoicePlaysNote69At440Hz)
{
    // The framework's LV2 host restores the instance's state while it prepares it, so the
    // program set here arrives between a restore and the first block.
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    setParameter (*instance, "Program", 200.0f / 299.0f); // an empty USER slot: the INIT sine
    render (*instance, kBlockSize);
    const auto out = render (*instance, (int) kSampleRate, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } });

    float peak = 0;
    for (float x : out)
        peak = std::max (peak, std::abs (x));
    ASSERT_GT (peak, 0.01f);
    EXPECT_NEAR (measuredFrequency (out), 440.05, 0.02);
}

// A host's saved state wraps the plug-in's own block; damage to the VST3 wrapper's trailer
// (private data, its size field and the "JUCEPrivateData" mark) must change nothing and crash nothing.
TEST_P (PluginHost, aDamagedStateChangesNothingAndCrashesNothing)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "the private-data trailer is the VST3 wrapper's";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    setParameter (*instance, "Tuning", 0.25f);
    render (*instance, 2 * kBlockSize);

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (component->getAllSubText()));

    const juce::String mark ("JUCEPrivateData");
    const auto markSize = (size_t) mark.length();
    ASSERT_GT (block.getSize(), markSize + 16);
    const auto sizeFieldAt = block.getSize() - markSize - 8;

    auto withSizeField = [&] (juce::uint64 value)
    {
        juce::MemoryBlock b (block);
        b.copyFrom (&value, (int) sizeFieldAt, sizeof (value));
        return b;
    };
    // The wrapper's private data replaced by other bytes, its size field telling the truth: the
    // wrapper's value tree reader, which trusts counts and recurses per child, must not be handed
    // a tree nested 200000 deep (5 bytes a level) or one claiming two billion properties.
    auto withPrivateData = [&] (const juce::MemoryBlock& replacement)
    {
        juce::uint64 privateSize = 0;
        std::memcpy (&privateSize, static_cast<const char*> (block.getData()) + sizeFieldAt, sizeof (privateSize));
        juce::MemoryBlock b (block.getData(), sizeFieldAt - (size_t) privateSize - 8);
        const juce::uint64 zero = 0, replacementSize = replacement.getSize();
        b.append (&zero, sizeof (zero));
        b.append (replacement.getData(), replacement.getSize());
        b.append (&replacementSize, sizeof (replacementSize));
        b.append (mark.toRawUTF8(), markSize);
        return b;
    };
    // Built in one allocation: 200000 appends would reallocate the block each time.
    constexpr int levels = 200000;
    juce::MemoryBlock deep ((size_t) levels * 5 + 4);
    for (int level = 0; level < levels; ++level)
        deep.copyFrom ("a\0\0\1\1", level * 5, 5); // type "a", no properties, one child
    deep.copyFrom ("a\0\0\0", levels * 5, 4);
    juce::MemoryBlock manyProperties ("JUCEPrivateData\0\4\xff\xff\xff\x7f", 21); // then nothing
    std::vector<std::pair<const char*, juce::MemoryBlock>> damaged {
        { "private data nested far too deep", withPrivateData (deep) },
        { "private data claiming two billion properties", withPrivateData (manyProperties) },
        { "size field far too large", withSizeField (0x7FFFFFFFFFFFFFF0ull) },
        { "size field one past the block", withSizeField ((juce::uint64) block.getSize()) },
        { "size field just over", withSizeField ((juce::uint64) (block.getSize() - markSize - 15)) },
        { "the mark alone", juce::MemoryBlock (mark.toRawUTF8(), markSize) },
        { "the size field and the mark alone", juce::MemoryBlock (static_cast<const char*> (block.getData()) + sizeFieldAt, markSize + 8) },
    };

    std::vector<float> before;
    for (auto* p : instance->getParameters())
        before.push_back (p->getValue());

    for (const auto& [what, bytes] : damaged)
    {
        auto copy = std::make_unique<juce::XmlElement> (*xml);
        copy->getChildByName ("IComponent")->deleteAllTextElements();
        copy->getChildByName ("IComponent")->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (*copy, wrapped);

        instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
        const auto out = render (*instance, 2 * kBlockSize);
        for (float x : out)
            ASSERT_TRUE (std::isfinite (x)) << what;

        std::vector<float> after;
        for (auto* p : instance->getParameters())
            after.push_back (p->getValue());
        EXPECT_EQ (after, before) << what;
    }
}

namespace
{
    // Plays a phrase in blocks whose sizes come from the list in turn; returns the loudest sample of any channel.
    float playInBlocks (juce::AudioPluginInstance& instance, const std::vector<int>& blockSizes, int total)
    {
        float peak = 0.0f;
        int played = 0;
        for (size_t b = 0; played < total; ++b)
        {
            const int n = blockSizes[b % blockSizes.size()];
            juce::AudioBuffer<float> buffer (instance.getTotalNumOutputChannels(), n);
            buffer.clear();
            juce::MidiBuffer midi;
            if (b % 5 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (int) (b % 36), (juce::uint8) 110), 0);
            if (b % 5 == 3)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), n > 1 ? n - 1 : 0);
            instance.processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    if (! std::isfinite (x))
                        return std::numeric_limits<float>::infinity();
                    peak = std::max (peak, std::abs (x));
                }
            played += n;
        }
        return peak;
    }
} // namespace

// What a plug-in validator does to an instrument: odd and changing block sizes, many rates,
// blocks before the first prepare, blocks longer than announced, re-preparing in the middle of
// notes.
TEST_P (PluginHost, survivesWhatAValidatorDoes)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    setParameter (*instance, "Filter Type", 1.0f / 5.0f); // the oversampled filter path too

    // Blocks before the first prepare.
    EXPECT_LE (playInBlocks (*instance, { 64, 17 }, 2000), 1.0f);

    struct Case { double rate; int announced; std::vector<int> sizes; };
    const Case cases[] = {
        { 22050.0, 512, { 1 } },
        { 44100.0, 7, { 7 } },
        { 48000.0, 64, { 64, 1, 63, 17 } },
        { 88200.0, 512, { 512 } },
        { 96000.0, 4096, { 4096, 5, 333 } },
        { 176400.0, 256, { 256 } },
        { 192000.0, 128, { 128, 77 } },
        { 44100.0, 64, { 64, 512, 4096, 7 } }, // longer than announced
    };
    for (const auto& c : cases)
    {
        instance->prepareToPlay (c.rate, c.announced);
        instance->prepareToPlay (c.rate, c.announced); // twice, as some hosts do
        const float peak = playInBlocks (*instance, c.sizes, (int) (c.rate / 4));
        EXPECT_LE (peak, 1.0f) << c.rate << " Hz";
        EXPECT_GT (peak, 0.0f) << c.rate << " Hz";
    }

    // Released and prepared again with notes sounding.
    instance->releaseResources();
    instance->prepareToPlay (48000.0, 256);
    EXPECT_LE (playInBlocks (*instance, { 256 }, 4800), 1.0f);
    instance->releaseResources();
}

// A project saved at one sample rate and opened at another: the settings arrive unchanged, the
// instrument plays at the new rate, and its state saved there brings back the very same sound
// at the first rate.
TEST_P (PluginHost, stateTravelsBetweenInstancesAtDifferentSampleRates)
{
    const std::vector<std::pair<int, juce::MidiMessage>> notes {
        { 2 * kBlockSize, juce::MidiMessage::noteOn (1, 50, (juce::uint8) 120) },
        { 2 * kBlockSize + 40, juce::MidiMessage::noteOn (1, 57, (juce::uint8) 80) },
        { 30 * kBlockSize, juce::MidiMessage::noteOff (1, 50) },
    };
    // Corvane's own parameters (a VST3 host also lists the wrapper's program and MIDI controller ones).
    auto expectSameSettings = [] (juce::AudioPluginInstance& a, juce::AudioPluginInstance& b, double rate)
    {
        for (const auto& expected : kParameters)
        {
            const juce::String name (expected.name);
            auto* pa = findParameter (a, name);
            auto* pb = findParameter (b, name);
            ASSERT_TRUE (pa != nullptr && pb != nullptr) << expected.name;
            EXPECT_NEAR (pb->getValue(), pa->getValue(), 1.0e-5f) << expected.name << " at " << rate << " Hz";
        }
    };
    auto saveState = [] (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock state;
        instance.getStateInformation (state);
        return state;
    };

    auto original = createInstance();
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (kSampleRate, kBlockSize);
    setParameter (*original, "Program", 42.0f / 299.0f);
    setParameter (*original, "Filter Type", 2.0f / 5.0f);
    setParameter (*original, "Filter Cutoff", 0.4f);
    setParameter (*original, "Sub", 0.5f);
    render (*original, kBlockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    render (*original, kBlockSize); // an LV2 host hears what the plug-in set in the next block it runs
    const auto savedAt48k = saveState (*original);

    for (double rate : { 22050.0, 96000.0, 192000.0 })
    {
        juce::String error;
        auto elsewhere = manager.createPluginInstance (description, rate, kBlockSize, error);
        ASSERT_NE (elsewhere, nullptr) << error;
        elsewhere->prepareToPlay (rate, kBlockSize);
        elsewhere->setStateInformation (savedAt48k.getData(), (int) savedAt48k.getSize());
        render (*elsewhere, kBlockSize);
        expectSameSettings (*original, *elsewhere, rate);

        // A quarter of a second at every rate: long enough for a voice that swells in slowly.
        const auto played = render (*elsewhere, (int) std::ceil (0.25 * rate / kBlockSize) * kBlockSize, notes);
        float peak = 0.0f;
        for (float x : played)
            peak = std::max (peak, std::isfinite (x) ? std::abs (x) : 2.0f);
        EXPECT_GT (peak, 0.01f) << rate << " Hz";
        EXPECT_LE (peak, 1.0f) << rate << " Hz";

        // Back at the first rate: the state saved there sounds exactly as the one saved here.
        auto restoredFrom = [&] (const juce::MemoryBlock& state)
        {
            auto instance = createInstance();
            instance->prepareToPlay (kSampleRate, kBlockSize);
            instance->setStateInformation (state.getData(), (int) state.getSize());
            render (*instance, kBlockSize);
            return render (*instance, 40 * kBlockSize, notes);
        };
        EXPECT_TRUE (restoredFrom (saveState (*elsewhere)) == restoredFrom (savedAt48k)) << rate << " Hz";
    }
}

// Automation as hosts send it: values set before every block on the audio thread, and at the
// same time from another thread (a control surface, the host's own automation thread), so
// changes land while blocks are being processed.
TEST_P (PluginHost, parametersAutomatedInEveryBlockAndMeanwhileKeepTheOutputSane)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    auto& parameters = instance->getParameters();

    std::atomic<bool> stop { false };
    std::thread automation ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            for (int p = 1; p < parameters.size(); p += 2)
                parameters[p]->setValue ((float) ((i * 17 + p * 5) % 100) / 99.0f);
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    float peak = 0.0f;
    bool finite = true;
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
    for (int block = 0; block < 600; ++block)
    {
        for (int p = 2; p < parameters.size(); p += 2)
            parameters[p]->setValue ((float) ((block * 7 + p * 3) % 100) / 99.0f);
        juce::MidiBuffer midi;
        if (block % 4 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 48, (juce::uint8) 100), block % kBlockSize);
        if (block % 4 == 2)
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float x = buffer.getSample (ch, i);
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        if (block % 25 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    stop = true;
    automation.join();

    EXPECT_TRUE (finite);
    EXPECT_LE (peak, 1.0f);
    EXPECT_GT (peak, 0.0f);
}

// A VST3 host learns the values a program brings by re-reading its parameters after the choice,
// while they reach it by way of its audio thread (an LV2 host reads them from the plug-in's
// output ports, and lists the programs in an order of its own).
class Vst3Host : public PluginHost {};
INSTANTIATE_TEST_SUITE_P (Formats, Vst3Host, testing::Values (Format::vst3), formatName);

// A project saved with a Scala tuning plays it after reload through the VST3 wrapper: the
// plug-in's own block in the host's state carries the tuning as the plug-in saves it, and note
// 67 then sounds at degree 7 of 19 to the octave above middle C, not at G.
TEST_P (Vst3Host, aStateCarryingATuningPlaysTheScalesPitchesAndSavesItAgain)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    setParameter (*instance, "Program", 200.0f / 299.0f); // an empty USER slot: the INIT sine
    render (*instance, 2 * kBlockSize);

    auto componentBlock = [] (const juce::MemoryBlock& hostState)
    {
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        juce::MemoryBlock block;
        if (xml != nullptr && xml->getChildByName ("IComponent") != nullptr)
            block.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
        return block;
    };

    juce::MemoryBlock hostState;
    instance->getStateInformation (hostState);
    auto hostXml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_NE (hostXml, nullptr);
    const auto block = componentBlock (hostState);

    // The plug-in's block comes first ("VC2!", the text's length, the text, a zero byte), the
    // wrapper's private data after it.
    ASSERT_GT (block.getSize(), 9u);
    const auto ownSize = 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    auto own = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) ownSize);
    ASSERT_NE (own, nullptr);
    const juce::String scale (tuningfixtures::kNineteenEdoScl);
    auto* tuning = own->createNewChildElement ("TUNING");
    tuning->setAttribute ("scaleName", "19-edo.scl");
    tuning->setAttribute ("scale", juce::Base64::toBase64 (scale.toRawUTF8(), scale.getNumBytesAsUTF8()));

    juce::MemoryBlock tuned;
    juce::AudioProcessor::copyXmlToBinary (*own, tuned);
    tuned.append (static_cast<const char*> (block.getData()) + ownSize, block.getSize() - ownSize);
    hostXml->getChildByName ("IComponent")->deleteAllTextElements();
    hostXml->getChildByName ("IComponent")->addTextElement (tuned.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (*hostXml, wrapped);

    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    render (*instance, kBlockSize);
    const auto out = render (*instance, (int) kSampleRate, { { 0, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100) } });

    const double target = 261.6255653005986 * std::exp2 (7.0 / 19.0);
    EXPECT_LT (std::abs (1200.0 * std::log2 (measuredFrequency (out) / target)), 0.41);

    juce::MemoryBlock again;
    instance->getStateInformation (again);
    const auto savedBlock = componentBlock (again);
    const auto saved = juce::AudioProcessor::getXmlFromBinary (savedBlock.getData(), (int) savedBlock.getSize());
    ASSERT_NE (saved, nullptr);
    ASSERT_NE (saved->getChildByName ("TUNING"), nullptr);
    EXPECT_EQ (saved->getChildByName ("TUNING")->getStringAttribute ("scale"), tuning->getStringAttribute ("scale"));
}

// A host runs the audio on a thread of its own and chooses programs on another. Its parameters
// must show the values the program brings once the choice has settled, the chosen program on
// Corvane's own Program parameter included.
TEST_P (Vst3Host, programsChosenWhileTheAudioThreadPlaysShowOnTheHostParameters)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
        while (! stop.load())
        {
            juce::MidiBuffer midi;
            buffer.clear();
            instance->processBlock (buffer, midi);
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * kBlockSize / kSampleRate)));
        }
    });

    const auto programTexts = [&instance]
    {
        juce::StringArray texts;
        for (auto* p : instance->getParameters())
            if (p->getName (100) == "Program")
                texts.add (p->getCurrentValueAsText());
        return texts;
    };

    for (const int program : { 99, 150, 7 })
    {
        instance->setCurrentProgram (program);
        const auto name = instance->getProgramName (program);
        const auto showsTheProgram = [&]
        {
            const auto texts = programTexts();
            return ! texts.isEmpty() && std::all_of (texts.begin(), texts.end(), [&] (const auto& s) { return s == name; });
        };
        // The values go round through a block and the host's message thread: a second is ample.
        // Once shown they must stay.
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        while (! showsTheProgram() && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (showsTheProgram()) << "program " << program << " (" << name << ") chosen, the host shows "
                                        << programTexts().joinIntoString (" | ");
    }
    stop = true;
    audio.join();
}

// The editor opened and closed again and again through the host while its audio thread plays.
TEST_P (PluginHost, theEditorComesAndGoesWhileTheAudioThreadPlays)
{
    // The framework's LV2 host opens a real X window for the editor at once, and on a bare virtual
    // display without a window manager the X server refuses one of its property changes and the
    // process ends. The plug-in's own editor is exercised through VST3 and in the processor tests.
    if (GetParam() == Format::lv2)
        GTEST_SKIP() << "the LV2 host's editor window needs a window manager";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (kSampleRate, kBlockSize);
    ASSERT_TRUE (instance->hasEditor());

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> sane { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), kBlockSize);
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            if (i % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, (juce::uint8) 100), 0);
            buffer.clear();
            instance->processBlock (buffer, midi);
            for (int s = 0; s < kBlockSize; ++s)
                if (const float x = buffer.getSample (0, s); ! std::isfinite (x) || std::abs (x) > 1.0f)
                    sane = false;
            ++blocks;
        }
    });

    int opened = 0;
    for (int round = 0; round < 8; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        if (editor != nullptr)
            ++opened;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (60);
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    stop = true;
    audio.join();

    EXPECT_TRUE (sane.load());
    EXPECT_GT (blocks.load(), 0);
    EXPECT_EQ (opened, 8);
}

// Every format this build hosts: the Windows build has no LV2.
const Format kHostedFormats[] = {
    Format::vst3,
   #if JUCE_PLUGINHOST_LV2
    Format::lv2,
   #endif
};
INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, testing::ValuesIn (kHostedFormats), formatName);
