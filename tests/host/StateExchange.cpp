#include "StateExchange.h"

#include "HostPlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 256;

    // Both platforms compute the same arithmetic, but the filter models call the C library's
    // transcendental functions, whose last bits may differ between two C libraries.
    constexpr float kTolerance = 1.0e-6f;

    const std::vector<std::pair<int, juce::MidiMessage>> kPhrase {
        { 2 * kBlockSize, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 110) },
        { 2 * kBlockSize + 99, juce::MidiMessage::noteOn (1, 55, (juce::uint8) 90) },
        { 12 * kBlockSize + 7, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 70) },
        { 30 * kBlockSize, juce::MidiMessage::noteOff (1, 48) },
        { 36 * kBlockSize, juce::MidiMessage::allNotesOff (1) },
    };
    constexpr int kPhraseLength = 48 * kBlockSize;

    // Played after the last change of a setting and before the phrase, on both sides: long enough
    // for every smoothed value (the filter's cutoff and resonance) to reach its target, so that
    // the phrase starts from the same settled state wherever the settings came from.
    constexpr int kSettling = 200 * kBlockSize;

    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        return 1;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (juce::AudioPluginFormatManager& manager, const std::string& bundle)
    {
        manager.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        manager.getFormat (0)->findAllTypesForFile (found, vst3PluginFile (bundle));
        if (found.size() != 1)
            return nullptr;
        juce::String error;
        auto instance = manager.createPluginInstance (*found[0], kSampleRate, kBlockSize, error);
        if (instance != nullptr)
            instance->prepareToPlay (kSampleRate, kBlockSize);
        return instance;
    }

    // Corvane's own parameters and the wrapper's bypass and program list (not its 2048 MIDI
    // controller parameters, which carry nothing of Corvane's).
    juce::String settingsText (juce::AudioPluginInstance& instance)
    {
        juce::String text;
        const auto& parameters = instance.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (! parameters[i]->getName (100).startsWith ("MIDI CC"))
                text << i << "\t" << parameters[i]->getName (100) << "\t"
                     << juce::String (parameters[i]->getValue(), 9) << "\t" << parameters[i]->getCurrentValueAsText() << "\n";
        return text;
    }

    juce::String programText (juce::AudioPluginInstance& instance)
    {
        const int program = instance.getCurrentProgram();
        return juce::String (program) + "\t" + instance.getProgramName (program) + "\n";
    }

    // Lines that differ between two settings listings; values within the tolerance count as equal.
    juce::StringArray settingsDifferences (const juce::String& expected, const juce::String& actual)
    {
        const auto want = juce::StringArray::fromLines (expected.trimEnd());
        const auto got = juce::StringArray::fromLines (actual.trimEnd());
        juce::StringArray differences;
        if (want.size() != got.size())
            differences.add ("parameter count " + juce::String (got.size()) + ", expected " + juce::String (want.size()));
        for (int i = 0; i < juce::jmin (want.size(), got.size()); ++i)
        {
            const auto a = juce::StringArray::fromTokens (want[i], "\t", "");
            const auto b = juce::StringArray::fromTokens (got[i], "\t", "");
            const bool same = a.size() == 4 && b.size() == 4 && a[0] == b[0] && a[1] == b[1] && a[3] == b[3]
                           && std::abs (a[2].getDoubleValue() - b[2].getDoubleValue()) <= kTolerance;
            if (! same)
                differences.add ("parameter \"" + got[i] + "\", expected \"" + want[i] + "\"");
        }
        return differences;
    }
} // namespace

// A TECHNO voice with its own switches, retuned, with an edited carrier attack and the MS-20
// filter resonating: the voice, the parameters and the filter all have to travel.
int saveExchangedState (const std::string& vst3Bundle, const std::string& folder)
{
    juce::AudioPluginFormatManager manager;
    auto instance = load (manager, vst3Bundle);
    if (instance == nullptr)
        return fail ("no Corvane VST3 could be loaded from " + juce::String (vst3Bundle));

    // The program as a host chooses it from its list of presets.
    instance->setCurrentProgram (117);
    const std::pair<const char*, float> settings[] = {
        { "Tuning", 0.75f },
        { "Filter Type", 5.0f / 5.0f },
        { "Filter Cutoff", 0.35f },
        { "Filter Resonance", 0.6f },
    };
    for (const auto& [name, value] : settings)
    {
        auto* parameter = findParameter (*instance, name);
        if (parameter == nullptr)
            return fail (juce::String ("no parameter ") + name);
        parameter->setValueNotifyingHost (value);
    }
    playBlocks (*instance, kBlockSize, kBlockSize); // the voice loads; its values reach the parameters
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    findParameter (*instance, "Attack OP2")->setValueNotifyingHost (20.0f / 63.0f);
    playBlocks (*instance, kBlockSize, kBlockSize);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const juce::String settingsListing = settingsText (*instance);
    const juce::String program = programText (*instance);

    // As many blocks before the phrase as the restoring side plays: the chip's LFO runs on.
    playBlocks (*instance, 4 * kBlockSize + kSettling, kBlockSize);
    const auto audio = playBlocks (*instance, kPhraseLength, kBlockSize, kPhrase);

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    if (! dir.createDirectory()
        || ! dir.getChildFile ("state.bin").replaceWithData (state.getData(), state.getSize())
        || ! dir.getChildFile ("settings.txt").replaceWithText (settingsListing, false, false, "\n")
        || ! dir.getChildFile ("program.txt").replaceWithText (program, false, false, "\n")
        || ! dir.getChildFile ("audio.f32").replaceWithData (audio.data(), audio.size() * sizeof (float)))
        return fail ("could not write the exchange folder " + dir.getFullPathName());

    float peak = 0.0f;
    for (float x : audio)
        peak = std::max (peak, std::abs (x));
    std::printf ("saved %s: %d bytes of state, %s, peak %.3f\n", dir.getFullPathName().toRawUTF8(),
                 (int) state.getSize(), program.trimEnd().toRawUTF8(), (double) peak);
    return peak > 0.01f ? 0 : fail ("the saved phrase is silent");
}

// Restores as a host reopening a project does (a block played before the state arrives), then
// checks that the instance saves the very same state, shows the same settings and program, and
// plays the phrase as the saving side did.
int restoreExchangedState (const std::string& vst3Bundle, const std::string& folder)
{
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
    juce::MemoryBlock state, audioBytes;
    if (! dir.getChildFile ("state.bin").loadFileAsData (state) || ! dir.getChildFile ("audio.f32").loadFileAsData (audioBytes))
        return fail ("no exchanged state in " + dir.getFullPathName());

    juce::AudioPluginFormatManager manager;
    auto instance = load (manager, vst3Bundle);
    if (instance == nullptr)
        return fail ("no Corvane VST3 could be loaded from " + juce::String (vst3Bundle));

    playBlocks (*instance, kBlockSize, kBlockSize);
    instance->setStateInformation (state.getData(), (int) state.getSize());
    playBlocks (*instance, 4 * kBlockSize, kBlockSize);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    playBlocks (*instance, kBlockSize, kBlockSize);

    juce::StringArray problems;
    juce::MemoryBlock again;
    instance->getStateInformation (again);
    if (again != state)
        problems.add ("the restored instance saves another state (" + juce::String ((int) again.getSize())
                      + " bytes, " + juce::String ((int) state.getSize()) + " restored)");
    problems.addArray (settingsDifferences (dir.getChildFile ("settings.txt").loadFileAsString(), settingsText (*instance)));
    if (programText (*instance) != dir.getChildFile ("program.txt").loadFileAsString())
        problems.add ("program " + programText (*instance).trimEnd() + ", expected "
                      + dir.getChildFile ("program.txt").loadFileAsString().trimEnd());

    playBlocks (*instance, kSettling, kBlockSize);
    const auto audio = playBlocks (*instance, kPhraseLength, kBlockSize, kPhrase);
    const auto* expected = static_cast<const float*> (audioBytes.getData());
    if (audioBytes.getSize() != audio.size() * sizeof (float))
        problems.add ("the saved phrase has another length");
    else
    {
        float largest = 0.0f;
        int differing = 0;
        for (size_t i = 0; i < audio.size(); ++i)
        {
            const float difference = std::abs (audio[i] - expected[i]);
            largest = std::max (largest, std::isfinite (difference) ? difference : 2.0f);
            differing += audio[i] != expected[i] ? 1 : 0;
        }
        std::printf ("the phrase: %d of %d samples differ, by %.3g at most\n", differing, (int) audio.size(), (double) largest);
        if (largest > kTolerance)
            problems.add ("the restored instance plays the phrase differently, by " + juce::String (largest) + " at most");
    }

    if (! problems.isEmpty())
        return fail (problems.joinIntoString ("\n"));
    std::printf ("restored %s: the same state, settings, program and sound\n", dir.getFullPathName().toRawUTF8());
    return 0;
}
