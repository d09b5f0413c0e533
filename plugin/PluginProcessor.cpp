#include "PluginProcessor.h"

#include "FactoryBank.h"
#include "PanelMapping.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "SavedState.h"
#include "VoiceBanks.h"
#include "VoiceNumber.h"

#include <cmath>

namespace
{
    const juce::String kStateType { "Corvane" };
} // namespace

PluginProcessor::PluginProcessor()
    : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, kStateType, createLayout())
{
    // The bank holds 100 INIT slots until its file is read.
    userBank.reload();

    for (size_t i = 0; i < panelParameters.size(); ++i)
        panelParameters[i] = parameters.getParameter (panel::kIds[i]);
    voiceParameter = parameters.getParameter (parameterId::voice);
    vibratoParameter = parameters.getParameter (parameterId::vibrato);
    reverbParameter = parameters.getParameter (parameterId::reverb);
    portamentoParameter = parameters.getParameter (parameterId::portamento);
    subParameter = parameters.getParameter (parameterId::sub);
    sustainParameter = parameters.getParameter (parameterId::sustain);
    bendRangeParameter = parameters.getParameter (parameterId::bendRange);
    tuningParameter = parameters.getParameter (parameterId::tuning);
    analogParameter = parameters.getParameter (parameterId::analog);
    filterTypeParameter = parameters.getParameter (parameterId::filterType);
    filterModeParameter = parameters.getParameter (parameterId::filterMode);
    filterCutoffParameter = parameters.getParameter (parameterId::filterCutoff);
    filterResonanceParameter = parameters.getParameter (parameterId::filterResonance);
    subLevelParameter = parameters.getParameter (parameterId::subLevel);
    gainParameter = parameters.getParameter (parameterId::gain);

    seenPanel.fill (-1);
    lastApplied.fill (-1);
    lastApplied[appliedTuning] = kUntunedMarker;

    voiceSnapshot = pss::rom::kPresets[0];
    for (size_t i = 0; i < editBuffer.size(); ++i)
        editBuffer[i].store (pss::rom::kPresets[0][i]);

    startTimerHz (kEchoHz);
}

PluginProcessor::~PluginProcessor()
{
    stopTimer();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createLayout()
{
    return parameterLayout::create ([this] (int v) { return programName (v); });
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    return new PluginEditor (*this);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}

void PluginProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate);
    engine.reset();
    vintageFilter.prepare (sampleRate, samplesPerBlock);
    setLatencySamples ((int) engine.latencySamples() + vintageFilter.latencySamples());
    echoPatience = (int) (sampleRate * kEchoPeriodsAwaited / kEchoHz);

    values.update();
    outputGain.reset (sampleRate, 0.02);
    outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (values.real (*gainParameter)));
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // A restore completes before its handoff is posted, so the values read after taking it are
    // the restored ones, or changes made since.
    HandedSound handed;
    const bool restored = takeHandoff (handed);
    tuningHandover.applyTo (engine.firmware);
    outgoing.checkShown (n, echoPatience);
    values.update();
    if (restored)
        applyHandedSound (handed);
    selectVoice();

    bool voiceChanged = false;
    applyPanelEdits (voiceChanged);
    applyByteEdits (voiceChanged);
    if (voiceChanged)
        engine.firmware.setVoice (workingVoice);
    publishWorkingVoice();
    applySwitches();

    keyboardState.processNextMidiBuffer (midi, 0, n, true);

    buffer.clear();
    float* out = buffer.getWritePointer (0);
    int rendered = 0;
    for (const auto metadata : midi)
    {
        const int pos = juce::jlimit (0, n, metadata.samplePosition);
        if (pos > rendered)
        {
            engine.render (out + rendered, pos - rendered);
            rendered = pos;
        }

        const auto* bytes = metadata.data;
        const int size = metadata.numBytes;
        if (size < 2 || size > 3 || bytes[0] < 0x80 || bytes[0] > 0xEF)
            continue;
        if ((bytes[0] & 0xF0) == 0xC0)
            handleProgramChange (bytes[1]);
        else
            engine.handleMidi (bytes[0], bytes[1], size == 3 ? bytes[2] : 0);
    }
    if (rendered < n)
        engine.render (out + rendered, n - rendered);

    juce::FloatVectorOperations::multiply (out, kEngineGain, n);
    vintageFilter.process (out, n, { values.integer (*filterTypeParameter), values.integer (*filterModeParameter) == 1,
                                     values.real (*filterCutoffParameter), values.real (*filterResonanceParameter) });
    applyOutputStage (out, n);

    for (int ch = 1; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, buffer, 0, 0, n);
}

// Takes what a restore or a host's program choice handed over, if the lock is free: the echo
// generation, and a restored or pasted sound. Returns whether there was one.
bool PluginProcessor::takeHandoff (HandedSound& sound)
{
    const juce::SpinLock::ScopedTryLockType tryLock (stateLock);
    if (! tryLock.isLocked())
        return false;

    if (handoffPending)
    {
        handoffPending = false;
        outgoing.adopt (handoffGeneration);
    }

    if (! stateVoicePending)
        return false;

    stateVoicePending = false;
    sound = stateVoice;
    return true;
}

// The handed sound plays as handed over: its number is adopted without loading, its panel values
// count as seen. A parameter that differs now (a host that set the program or a panel value
// after restoring) is a change, which the rest of the block applies as such.
void PluginProcessor::applyHandedSound (const HandedSound& sound)
{
    workingVoice = sound.voice;
    engine.firmware.setVoice (workingVoice);
    voiceSelection.adopt (sound.number);
    deferredVoice = -1;
    for (size_t i = 0; i < seenPanel.size(); ++i)
        seenPanel[i] = sound.panel[i];

    // Everything is handed to the firmware and engine again from the restored parameters: a
    // block that ran while the host was restoring may have loaded another voice's switches.
    lastApplied.fill (-1);
    lastApplied[appliedTuning] = kUntunedMarker;
}

void PluginProcessor::selectVoice()
{
    int n = voiceSelection.numberToLoad (values.integer (*voiceParameter));
    if (n < 0)
        n = deferredVoice;
    if (n < 0 || ! loadVoice (n))
        return;

    // The parameters still show the previous voice; when the echo brings the loaded values,
    // the panel edits and switches find them already in force.
    markVoiceSettingsApplied();
}

void PluginProcessor::markVoiceSettingsApplied()
{
    for (size_t i = 0; i < panelParameters.size(); ++i)
        seenPanel[i] = values.integer (*panelParameters[i]);
    lastApplied[appliedVibrato] = values.integer (*vibratoParameter);
    lastApplied[appliedSustain] = values.integer (*sustainParameter);
    lastApplied[appliedReverb] = values.integer (*reverbParameter);
    lastApplied[appliedPortamento] = values.integer (*portamentoParameter);
    lastApplied[appliedSub] = values.integer (*subParameter);
}

void PluginProcessor::applyPanelEdits (bool& voiceChanged)
{
    for (size_t i = 0; i < panelParameters.size(); ++i)
    {
        // Until the loaded voice's value is shown, the parameter shows an earlier one.
        if (outgoing.awaited (HostEcho::panelFirst + (int) i))
            continue;

        const int value = values.integer (*panelParameters[i]);
        if (value == seenPanel[i])
            continue;
        seenPanel[i] = value;

        // A level the panel cannot show (an attenuation above 99 reads as 0) must not be
        // rewritten when the host parameter merely catches up with a loaded voice.
        if (panel::read (workingVoice, (int) i) == value)
            continue;
        panel::write (workingVoice, (int) i, value);
        voiceChanged = true;
    }
}

// The editor's byte edits, taken together with the saved state's copy of the voice: a state
// saved at any moment holds every edit either in that copy or still waiting. A restore or a
// pasted voice that has not been taken yet comes first; the edits wait for the next block.
void PluginProcessor::applyByteEdits (bool& voiceChanged)
{
    const juce::SpinLock::ScopedTryLockType tryLock (stateLock);
    if (! tryLock.isLocked() || stateVoicePending)
        return;

    voiceChanged = voiceEdits.take ([this] (int index, std::uint8_t value)
    {
        workingVoice[(size_t) index] = value;
        voiceSnapshot[(size_t) index] = value;
    }) || voiceChanged;
}

void PluginProcessor::publishWorkingVoice()
{
    // A byte with an edit still waiting shows the edit, not the voice it will replace.
    for (size_t i = 0; i < editBuffer.size(); ++i)
        if (! voiceEdits.isWaiting ((int) i))
            editBuffer[i].store (workingVoice[i], std::memory_order_relaxed);

    // The saved state reads this copy; skip a block rather than wait for a reader.
    const juce::SpinLock::ScopedTryLockType tryLock (stateLock);
    if (tryLock.isLocked() && ! stateVoicePending)
        voiceSnapshot = workingVoice;
}

void PluginProcessor::applySwitches()
{
    auto onChange = [this] (Applied which, const juce::RangedAudioParameter& parameter, auto&& apply)
    {
        const int value = values.integer (parameter);
        if (value == lastApplied[which])
            return;
        lastApplied[which] = value;
        apply (value);
    };

    // A switch a loaded voice sets waits, like a panel value, until the voice's value is shown.
    auto onVoiceSwitchChange = [&] (Applied which, HostEcho::Slot slot, const juce::RangedAudioParameter& parameter, auto&& apply)
    {
        if (! outgoing.awaited (slot))
            onChange (which, parameter, apply);
    };

    auto& fw = engine.firmware;
    onVoiceSwitchChange (appliedVibrato, HostEcho::vibrato, *vibratoParameter, [&] (int v) { fw.setVibrato (v != 0); });
    onVoiceSwitchChange (appliedSustain, HostEcho::sustain, *sustainParameter, [&] (int v) { fw.setSustain (v != 0); });
    onVoiceSwitchChange (appliedReverb, HostEcho::reverb, *reverbParameter, [&] (int v) { fw.setReverb (v != 0); });
    onVoiceSwitchChange (appliedPortamento, HostEcho::portamento, *portamentoParameter, [&] (int v) { fw.setPortamento (v != 0); });
    onVoiceSwitchChange (appliedSub, HostEcho::sub, *subParameter, [&] (int v) { engine.subOctave = v; });
    engine.subLevel = juce::Decibels::decibelsToGain (values.real (*subLevelParameter));
    onChange (appliedBendRange, *bendRangeParameter, [&] (int v) { fw.setBendRange (v); });
    onChange (appliedTuning, *tuningParameter, [&] (int v) { fw.setTuning (v); });
    onChange (appliedAnalog, *analogParameter, [&] (int v) { engine.analog.enabled = v != 0; });

    const float target = juce::Decibels::decibelsToGain (values.real (*gainParameter));
    if (! juce::approximatelyEqual (target, outputGain.getTargetValue()))
        outputGain.setTargetValue (target);
}

void PluginProcessor::handleProgramChange (int program)
{
    const int n = voiceSelection.programChange (program);
    if (n < 0)
        return;

    loadVoice (n);
    outgoing.post (HostEcho::voice, n);
}

void PluginProcessor::applyOutputStage (float* samples, int n)
{
    for (int i = 0; i < n; ++i)
        samples[i] = softClip (samples[i] * outputGain.getNextValue());
}

float PluginProcessor::softClip (float y)
{
    const float magnitude = std::abs (y);
    if (magnitude <= 0.7f)
        return y;
    return std::copysign (0.7f + 0.3f * std::tanh ((magnitude - 0.7f) / 0.3f), y);
}

bool PluginProcessor::loadVoice (int n)
{
    // A USER slot that cannot be read without waiting is loaded at the next block instead.
    const auto voice = voiceBanks::tryStored (n, userBank);
    deferredVoice = voice ? -1 : n;
    if (! voice)
        return false;

    const auto voiceValues = HostEcho::valuesOf (n, voice->record, voice->switches);

    workingVoice = voice->record;
    auto& fw = engine.firmware;
    fw.setVoice (workingVoice);
    fw.setVibrato (voiceValues[HostEcho::vibrato] != 0);
    fw.setSustain (voiceValues[HostEcho::sustain] != 0);
    fw.setReverb (voiceValues[HostEcho::reverb] != 0);
    fw.setPortamento (voiceValues[HostEcho::portamento] != 0);
    engine.subOctave = voiceValues[HostEcho::sub];

    // The number itself is shown by whoever chose it; the rest follows the voice.
    for (int slot = HostEcho::panelFirst; slot < HostEcho::count; ++slot)
        outgoing.post (slot, voiceValues[(size_t) slot]);
    return true;
}

juce::RangedAudioParameter& PluginProcessor::echoTarget (int slot) const
{
    switch (slot)
    {
        case HostEcho::voice:      return *voiceParameter;
        case HostEcho::vibrato:    return *vibratoParameter;
        case HostEcho::sustain:    return *sustainParameter;
        case HostEcho::reverb:     return *reverbParameter;
        case HostEcho::portamento: return *portamentoParameter;
        case HostEcho::sub:        return *subParameter;
        default:                   return *panelParameters[(size_t) (slot - HostEcho::panelFirst)];
    }
}

void PluginProcessor::handleAsyncUpdate()
{
    const juce::ScopedLock sl (echoLock);
    outgoing.collect ([this] (int slot, int value)
    {
        // A parameter that already shows the value is left alone: setting it again would
        // reach the host as an edit.
        auto& parameter = echoTarget (slot);
        const float normalised = parameter.convertTo0to1 ((float) value);
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    });
}

void PluginProcessor::pushVoiceEdit (int index, std::uint8_t value)
{
    if (index < 0 || index >= (int) editBuffer.size())
        return;

    // Posted first: the audio thread leaves a byte with an edit waiting out of its copy.
    voiceEdits.post (index, value);
    editBuffer[(size_t) index].store (value);
}

void PluginProcessor::playVoice (const pss::VoiceRecord& voice, pss::SwitchWord switches)
{
    // Like a program the host chooses, but the number stays: the voice's values arrive on the
    // parameters together, and no echo of an earlier voice load may land on top of them.
    const auto voiceValues = HostEcho::valuesOf (getCurrentProgram(), voice, switches);
    const juce::ScopedLock sl (echoLock);
    const auto generation = outgoing.supersede();
    reloadRequested = false;
    for (int slot = HostEcho::panelFirst; slot < HostEcho::count; ++slot)
    {
        auto& parameter = echoTarget (slot);
        const float normalised = parameter.convertTo0to1 ((float) voiceValues[(size_t) slot]);
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    }

    const auto sound = handedSound (voice);
    const juce::SpinLock::ScopedLockType stateScope (stateLock);
    handoffGeneration = generation;
    handoffPending = true;
    stateVoice = sound;
    stateVoicePending = true;
    voiceEdits.clear(); // edits of the voice it replaces
    for (size_t i = 0; i < editBuffer.size(); ++i)
        editBuffer[i].store (voice[i]);
}

pss::VoiceRecord PluginProcessor::editBufferVoice() const
{
    pss::VoiceRecord v;
    for (size_t i = 0; i < editBuffer.size(); ++i)
        v[i] = editBuffer[i].load (std::memory_order_relaxed);
    return v;
}

void PluginProcessor::setTuning (const Tuning& newTuning)
{
    const juce::ScopedLock sl (tuningLock);
    currentTuning = newTuning;
    if (const auto* table = currentTuning.table())
        tuningHandover.publish (*table);
    else
        tuningHandover.publishBuiltIn();
    ++tuningRevision;
}

Tuning PluginProcessor::tuning() const
{
    const juce::ScopedLock sl (tuningLock);
    return currentTuning;
}

int PluginProcessor::getNumPrograms()
{
    return voiceNumber::kCount;
}

int PluginProcessor::getCurrentProgram()
{
    return (int) std::nearbyint (finiteValue (*voiceParameter));
}

void PluginProcessor::setCurrentProgram (int index)
{
    if (! voiceNumber::isValid (index))
        return;

    // The host chooses a whole program: its number and the values of its voice arrive on the
    // host parameters together, as the program's own values rather than as later edits, and
    // no echo of an earlier voice may land on top of them.
    const auto voice = voiceBanks::stored (index, userBank);
    const auto voiceValues = HostEcho::valuesOf (index, voice.record, voice.switches);
    const juce::ScopedLock sl (echoLock);
    const auto generation = outgoing.supersede();
    for (int slot = 0; slot < HostEcho::count; ++slot)
    {
        auto& parameter = echoTarget (slot);
        const float normalised = parameter.convertTo0to1 ((float) voiceValues[(size_t) slot]);
        if (parameter.getValue() != normalised)
            parameter.setValueNotifyingHost (normalised);
    }

    const juce::SpinLock::ScopedLockType stateScope (stateLock);
    handoffGeneration = generation;
    handoffPending = true;
}

const juce::String PluginProcessor::getProgramName (int index)
{
    return programName (index);
}

juce::String PluginProcessor::programName (int n) const
{
    return voiceBanks::programName (n, userBank);
}

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    pss::VoiceRecord voice;
    {
        // Edits the audio thread has not taken yet (a host may not be running it) are saved too.
        const juce::SpinLock::ScopedLockType sl (stateLock);
        voice = stateVoicePending ? stateVoice.voice : voiceSnapshot;
        voiceEdits.peek ([&voice] (int index, std::uint8_t value) { voice[(size_t) index] = value; });
    }
    destData = savedState::write (parameters, voice, tuning(),
                                  [this] (const auto& parameter) { return values.real (parameter); });
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto restored = savedState::read (data, sizeInBytes, parameters,
                                            [this] (const auto& parameter) { return finiteValue (parameter); });
    if (! restored)
        return;
    setTuning (restored->tuning);

    // The restore is one handoff of voice number, voice bytes and parameters: echoes of voices
    // loaded before it, and what the editor announced, belong to the sound it replaces.
    const juce::ScopedLock echoScope (echoLock);
    const auto generation = outgoing.supersede();
    pendingVoice = -1;
    reloadRequested = false;
    parameters.replaceState (restored->tree); // under the value-tree state's own lock

    const auto sound = handedSound (restored->voice);
    const juce::SpinLock::ScopedLockType sl (stateLock);
    handoffGeneration = generation;
    handoffPending = true;
    stateVoice = sound;
    stateVoicePending = true;
    voiceEdits.clear(); // edits of the voice it replaces
    for (size_t i = 0; i < editBuffer.size(); ++i)
        editBuffer[i].store (restored->voice[i]);
}

PluginProcessor::HandedSound PluginProcessor::handedSound (const pss::VoiceRecord& voice) const
{
    const auto integer = [this] (const juce::RangedAudioParameter& p) { return (int) std::nearbyint (finiteValue (p)); };
    HandedSound sound { voice, integer (*voiceParameter), {} };
    for (size_t i = 0; i < sound.panel.size(); ++i)
        sound.panel[i] = integer (*panelParameters[i]);
    return sound;
}

float PluginProcessor::finiteValue (const juce::RangedAudioParameter& parameter) const
{
    const float normalised = parameter.getValue();
    const float value = std::isfinite (normalised) ? parameter.convertFrom0to1 (normalised) : normalised;
    return std::isfinite (value) ? value : values.real (parameter);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
