#pragma once

#include "Engine.h"
#include "HostEcho.h"
#include "PanelMapping.h"
#include "ParameterSnapshot.h"
#include "Tuning.h"
#include "TuningHandover.h"
#include "UserBank.h"
#include "VintageFilter.h"
#include "VoiceEditMailbox.h"
#include "VoiceRecord.h"
#include "VoiceSelection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

// The plug-in: parameters, programs, saved state and the audio block loop
// around the sound engine. The audio thread owns the engine and the working
// voice; the message thread reaches them only through the edit ring, the two
// voice signals, the parameters and the restored-state handoff.
//
// Values of voices the audio thread loads travel back to the host parameters
// through atomic slots that a message-thread timer collects. (Posting a message
// from the audio thread, as an AsyncUpdater does, allocates and locks inside the
// framework's message queue.)
class PluginProcessor : public juce::AudioProcessor,
                        private juce::Timer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    // The 24 parameters, in host order (the "voice" parameter's text is programName).
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    const juce::String getName() const override { return "Corvane"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 2.0; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    // Host programs: the "voice" parameter under another name.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}

    // "Factory 00 Synth Brass": bank, two-digit slot and the voice's name; "-" for an invalid number.
    juce::String programName (int n) const;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Message thread: changes one byte of the voice being played. The edit buffer
    // shows it at once; the audio thread applies it at its next block, and a state
    // saved meanwhile holds it. However many edits arrive before that block, the
    // last value of every byte is the one played.
    void pushVoiceEdit (int index, std::uint8_t value);

    // Message thread: plays a voice that came from elsewhere (a pasted or dropped voice line)
    // as the edit buffer, from the next block on, with its switches. The program number stays;
    // the panel and switch parameters show the voice's values. Crosses to the audio thread the
    // way a restored state does, so the audio thread never waits for it.
    void playVoice (const pss::VoiceRecord& voice, pss::SwitchWord switches);

    // The voice being played as of the last block, plus edits pushed since (torn reads are harmless for display).
    pss::VoiceRecord editBufferVoice() const;

    // Message thread or a host's thread: the tuning notes play from the next block on (notes
    // already sounding keep their pitch); 12-tone equal gives back the keyboard's own pitch.
    // The saved state keeps it.
    void setTuning (const Tuning&);
    Tuning tuning() const;

    // Counts the tuning's changes, so the editor notices one it did not make (a restored state).
    std::atomic<int> tuningRevision { 0 };

    UserBank userBank;
    juce::AudioProcessorValueTreeState parameters;
    juce::MidiKeyboardState keyboardState;

    // Signals from the editor: a voice number to adopt without loading it, and a
    // request to load the current number again.
    std::atomic<int> pendingVoice { -1 };
    std::atomic<bool> reloadRequested { false };

    // Message thread: shows the values of voices the audio thread loaded on their host
    // parameters. The timer calls it; a caller without a running message loop may too.
    void handleAsyncUpdate();

    // The output stage's limiter: everything up to 0.7 passes; above it the level bends smoothly towards 1.0.
    static float softClip (float y);

private:
    friend struct ProcessorProbe; // the tests' access to the handoff

    // A sound handed to the audio thread whole (a restored state or a pasted voice): the voice to
    // play, the number it counts as and the panel values it was handed over with. Parameters that
    // change after the handoff, before the audio thread takes it, apply on top of it as changes.
    struct HandedSound
    {
        pss::VoiceRecord voice {};
        int number = 0;
        std::array<int, panel::count> panel {};
    };

    // Off the audio thread: the sound of a handoff, with the number and panel values the
    // parameters hold now.
    HandedSound handedSound (const pss::VoiceRecord& voice) const;

    // Switches and settings handed to the firmware or engine when they change.
    enum Applied { appliedVibrato, appliedSustain, appliedReverb, appliedPortamento, appliedBendRange,
                   appliedTuning, appliedAnalog, appliedSub, appliedCount };

    static constexpr int kUntunedMarker = 999; // "tuning" can be -1, so its never-applied value is 999
    static constexpr float kEngineGain = 4.4668365f; // +13 dB

    static constexpr int kEchoHz = 50;
    static constexpr int kEchoPeriodsAwaited = 5; // how long a loaded voice's echo is waited for

    void timerCallback() override { handleAsyncUpdate(); }

    // Audio thread: plays voice number n (an invalid number plays the INIT voice) with its
    // switches. False when its USER slot could not be read without waiting: the number is
    // then kept in deferredVoice and loaded at the next block.
    bool loadVoice (int n);

    // The parameter behind an echo slot.
    juce::RangedAudioParameter& echoTarget (int slot) const;

    bool takeHandoff (HandedSound& sound);
    void applyHandedSound (const HandedSound& sound);
    void selectVoice();
    void applyPanelEdits (bool& voiceChanged);
    void applyByteEdits (bool& voiceChanged);
    void publishWorkingVoice();
    void applySwitches();
    void handleProgramChange (int program);
    void applyOutputStage (float* samples, int n);
    void markVoiceSettingsApplied();

    // Off the audio thread: the parameter's real value, or the last finite one the audio
    // thread played when a host has left it at a value that is not a number.
    float finiteValue (const juce::RangedAudioParameter& parameter) const;

    pss::Engine engine;
    pss::VoiceRecord workingVoice {};

    // Parameter handles, looked up once: the audio thread reads them every block.
    std::array<juce::RangedAudioParameter*, panel::count> panelParameters {};
    juce::RangedAudioParameter* voiceParameter = nullptr;
    juce::RangedAudioParameter* vibratoParameter = nullptr;
    juce::RangedAudioParameter* reverbParameter = nullptr;
    juce::RangedAudioParameter* portamentoParameter = nullptr;
    juce::RangedAudioParameter* subParameter = nullptr;
    juce::RangedAudioParameter* sustainParameter = nullptr;
    juce::RangedAudioParameter* bendRangeParameter = nullptr;
    juce::RangedAudioParameter* tuningParameter = nullptr;
    juce::RangedAudioParameter* analogParameter = nullptr;
    juce::RangedAudioParameter* filterTypeParameter = nullptr;
    juce::RangedAudioParameter* filterModeParameter = nullptr;
    juce::RangedAudioParameter* filterCutoffParameter = nullptr;    // Hz
    juce::RangedAudioParameter* filterResonanceParameter = nullptr;
    juce::RangedAudioParameter* subLevelParameter = nullptr;        // dB
    juce::RangedAudioParameter* gainParameter = nullptr;            // dB

    ParameterSnapshot values { *this }; // what the audio thread reads, once per block

    VoiceSelection voiceSelection { pendingVoice, reloadRequested }; // audio thread
    int deferredVoice = -1;  // a voice whose load found the USER bank busy, or -1
    std::array<int, panel::count> seenPanel;  // last integer value seen of each panel parameter
    std::array<int, appliedCount> lastApplied; // last value handed to the firmware or engine
    HostEcho outgoing;
    int echoPatience = 4800; // samples a loaded voice's echo is waited for: kEchoPeriodsAwaited timer periods
    juce::CriticalSection echoLock;  // orders collecting the echo against a handoff that supersedes it

    juce::SpinLock stateLock;        // guards the handoff, stateVoice, stateVoicePending, voiceSnapshot and taking voiceEdits
    bool stateVoicePending = false;
    HandedSound stateVoice;
    bool handoffPending = false;     // a restore or a host's program choice started echo generation handoffGeneration
    std::uint32_t handoffGeneration = 0;
    pss::VoiceRecord voiceSnapshot;  // the working voice as of a recent block, for saving

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    VintageFilter vintageFilter;

    VoiceEditMailbox voiceEdits;     // byte edits from the editor; taken only under stateLock

    std::array<std::atomic<std::uint8_t>, pss::VoiceRecord::kSize> editBuffer;

    mutable juce::CriticalSection tuningLock; // one publisher at a time; the audio thread never takes it
    Tuning currentTuning;
    pss::TuningHandover tuningHandover;       // the tuning's table to the audio thread, between blocks

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
