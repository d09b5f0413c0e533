#include "BlockTimes.h"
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
    void setUp (PluginProcessor& p, int type, int mode, int resonancePercent)
    {
        p.prepareToPlay (kHostRate, kBlock);
        setParameter (p, "sub", 1.0f);
        setParameter (p, "filterType", (float) type);
        setParameter (p, "filterMode", (float) mode);
        setParameter (p, "filterResonance", (float) resonancePercent / 100.0f);
        setParameter (p, "filterCutoff", 1500.0f);
    }

    // The twelve notes, each note-on after a note-off of the same key.
    juce::MidiBuffer chordEvents()
    {
        juce::MidiBuffer midi;
        for (int k = 0; k < 12; ++k)
        {
            midi.addEvent (juce::MidiMessage::noteOff (1, 43 + 3 * k), k);
            midi.addEvent (juce::MidiMessage::noteOn (1, 43 + 3 * k, (juce::uint8) 110), k);
        }
        return midi;
    }

    // Twelve notes on, then twenty blocks for the smoothers to settle.
    void playChord (PluginProcessor& p, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi = chordEvents(), none;
        p.processBlock (buffer, midi);
        for (int i = 0; i < 20; ++i)
            p.processBlock (buffer, none);
    }

    void pluginProcessor (benchmark::State& state)
    {
        PluginProcessor p;
        setUp (p, (int) state.range (0), (int) state.range (1), (int) state.range (2));
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer none;
        playChord (p, buffer);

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
    // An instance with no note playing: the engine is silent and so is the
    // filter once its decay has died away. Arguments: type (0 to 5), resonance
    // in percent. Twenty seconds of silence run before timing starts: the
    // Wasp's output average, with its time constant of a second, takes ten
    // or more to let go of the offset its cutoff's first settling leaves.
    void silentInstance (benchmark::State& state)
    {
        PluginProcessor p;
        setUp (p, (int) state.range (0), 0, (int) state.range (1));
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer none;
        for (int i = 0; i < (int) (20.0 * kHostRate) / kBlock; ++i)
            p.processBlock (buffer, none);

        for (auto _ : state)
        {
            p.processBlock (buffer, none);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
        }
        const double samples = (double) state.iterations() * kBlock;
        state.counters["rt"] = benchmark::Counter (samples / kHostRate, benchmark::Counter::kIsRate);
    }

    // CPU time of each block of the whole processor (the thread's CPU clock,
    // so time spent waiting does not count): the twelve-note chord with the
    // sub-octave layer, struck again every two seconds, low-pass at 1500 Hz
    // and resonance 0.5, for the type given (0 to 5). Counters: median, 99th
    // percentile and largest block in microseconds, the largest as a share of the block's real-time budget
    // (512 / 44100 s = 11.6 ms), and the real-time factor from the summed
    // CPU time.
    void processorBlocks (benchmark::State& state)
    {
        PluginProcessor p;
        setUp (p, (int) state.range (0), 0, 50);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer none;
        playChord (p, buffer);
        const juce::MidiBuffer chord = chordEvents();

        BlockTimes times ((size_t) state.max_iterations);
        for (auto _ : state)
        {
            // The chord is struck again every two seconds, so it never dies away.
            juce::MidiBuffer midi = times.count() % 172 == 171 ? chord : none;
            times.time ([&] { p.processBlock (buffer, midi); });
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
        }
        times.report (state, 1e6 * kBlock / kHostRate);
    }
} // namespace

BENCHMARK (silentInstance)
    ->ArgNames ({ "type", "res" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 50, 100 } })
    ->Unit (benchmark::kMicrosecond);

// About twenty seconds of audio per type.
BENCHMARK (processorBlocks)
    ->ArgName ("type")
    ->DenseRange (0, 5)
    ->Iterations (1700)
    ->Unit (benchmark::kMicrosecond);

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
