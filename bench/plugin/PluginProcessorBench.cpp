#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
    constexpr double kHostRate = 44100.0;
    constexpr int kBlock = 512;

    void setParameter (PluginProcessor& p, const char* id, float value)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // The whole processor at 44.1 kHz: twelve notes held, the sub-octave layer
    // on, one filter type and mode at a resonance. Arguments: type (0 to 5),
    // mode (0 LPF, 1 HPF), resonance in percent. The counter rt is the
    // real-time factor (seconds of audio per second of processing), and
    // ns_per_sample the time per host sample (shown with a unit suffix of s).
    void pluginProcessor (benchmark::State& state)
    {
        PluginProcessor p;
        p.prepareToPlay (kHostRate, kBlock);
        setParameter (p, "sub", 1.0f);
        setParameter (p, "filterType", (float) state.range (0));
        setParameter (p, "filterMode", (float) state.range (1));
        setParameter (p, "filterResonance", (float) state.range (2) / 100.0f);
        setParameter (p, "filterCutoff", 1500.0f);

        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi, none;
        for (int k = 0; k < 12; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 43 + 3 * k, (juce::uint8) 110), k);
        p.processBlock (buffer, midi);
        for (int i = 0; i < 20; ++i)
            p.processBlock (buffer, none);

        for (auto _ : state)
        {
            p.processBlock (buffer, none);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
        }
        const double samples = (double) state.iterations() * kBlock;
        state.counters["rt"] = benchmark::Counter (samples / kHostRate, benchmark::Counter::kIsRate);
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1e-9,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (pluginProcessor)
    ->ArgNames ({ "type", "mode", "res" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1 }, { 50, 100 } })
    ->Unit (benchmark::kMicrosecond);

// The processor needs JUCE's message manager; the USER bank file goes to a
// temporary HOME, never to the real user's folder.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    std::string home = "/tmp/corvane-plugin-bench-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    juce::File (home).deleteRecursively();
    return 0;
}
