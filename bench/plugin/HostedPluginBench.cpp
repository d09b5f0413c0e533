// What a host pays per block for a Corvane at rest, through the plug-in formats'
// wrappers: the build's VST3 and LV2 bundles loaded through the framework's own
// hosting, as the host tests load them. One short note, then seconds of silence
// for the voice and the filter to come to rest, then the timed blocks.
//
// Arguments: format (0 VST3, 1 LV2), block size, filter type (0 off to 5). The
// counters are BlockTimes' figures of the timed blocks. The host's side of processBlock (the framework's VST3 or LV2
// hosting code) is inside the figures, as it is inside any host's.

#include "../../tests/TemporaryHome.h"
#include "BlockTimes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr double kHostRate = 48000.0;

    std::unique_ptr<juce::AudioPluginInstance> load (bool lv2, int blockSize, juce::String& error)
    {
        juce::AudioPluginFormatManager manager;
        juce::String identifier;
        if (lv2)
        {
            manager.addFormat (new juce::LV2PluginFormat());
            manager.getFormat (0)->searchPathsForPlugins (juce::FileSearchPath (CORVANE_LV2_DIR), true, false);
            identifier = CORVANE_LV2_URI;
        }
        else
        {
            manager.addFormat (new juce::VST3PluginFormat());
            identifier = CORVANE_VST3_BUNDLE;
        }
        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, identifier);
        if (found.size() != 1)
        {
            error = "no plug-in found at " + identifier;
            return nullptr;
        }
        return manager.createPluginInstance (*found[0], kHostRate, blockSize, error);
    }

    void setParameter (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                p->setValueNotifyingHost (normalised);
    }

    void idleBlocks (benchmark::State& state)
    {
        const bool lv2 = state.range (0) != 0;
        const int blockSize = (int) state.range (1);
        const int type = (int) state.range (2);

        juce::String error;
        auto instance = load (lv2, blockSize, error);
        if (instance == nullptr)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        instance->enableAllBuses();
        instance->prepareToPlay (kHostRate, blockSize);
        setParameter (*instance, "Filter Type", (float) type / 5.0f);
        setParameter (*instance, "Filter Resonance", 0.5f);

        juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer none, noteOn, noteOff;
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        const int blocksPerSecond = (int) kHostRate / blockSize;
        for (int i = 0; i < 6 * blocksPerSecond; ++i)
        {
            buffer.clear();
            instance->processBlock (buffer, i == 0 ? noteOn : i == blocksPerSecond / 5 ? noteOff : none);
            if (i % 16 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        BlockTimes times ((size_t) state.max_iterations);
        for (auto _ : state)
        {
            buffer.clear();
            times.time ([&] { instance->processBlock (buffer, none); });
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[blockSize - 1]);
        }
        times.report (state, 1e6 * blockSize / kHostRate);
        state.SetLabel (lv2 ? "LV2" : "VST3");

        instance->releaseResources();
    }
} // namespace

BENCHMARK (idleBlocks)
    ->ArgNames ({ "lv2", "block", "type" })
    ->ArgsProduct ({ { 0, 1 }, { 256, 64 }, { 0, 5 } })
    ->Iterations (20000)
    ->Unit (benchmark::kMicrosecond);

// Instances are made and destroyed on this thread, which plays the host's message
// thread; the plug-ins keep their USER bank under a temporary HOME.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    const auto home = makeTemporaryHome ("corvane-hosted-bench");
    if (home.empty())
        return 1;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
