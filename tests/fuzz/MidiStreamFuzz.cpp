// Raw MIDI through the processor, block by block, the way hosts and devices hand it over:
// single events of any length as a plug-in API carries them, byte streams with running
// status, truncated messages and SysEx as a serial port delivers them, interleaved with
// parameter changes from the audio thread and blocks of every size.
//
// The input is a little program: each step's first byte chooses what happens next.

#include "FuzzSupport.h"
#include "PluginProcessor.h"

#include <limits>

namespace
{
    constexpr int kMaxBlock = 96; // small blocks: the events matter here, not the length of audio

    PluginProcessor* processor = nullptr;
    juce::MemoryBlock defaultState;
    juce::AudioBuffer<float> buffer (2, kMaxBlock);

    enum Step : std::uint8_t
    {
        apiEvent,        // one event's bytes at a position, as a plug-in API delivers them
        serialBytes,     // a run of bytes cut into messages the way a MIDI input port does
        parameterChange, // a host's automation point
        processBlock,    // render a block with what has been queued
        stepCount
    };

    // Cuts a serial byte stream into messages: running status applies to data bytes without a
    // status, SysEx runs to its end byte, real-time bytes pass through. Truncated messages are
    // handed on as they are, as a port's driver would at a gap.
    void addSerialBytes (std::span<const std::uint8_t> bytes, int position, std::uint8_t& runningStatus, juce::MidiBuffer& midi)
    {
        size_t i = 0;
        while (i < bytes.size())
        {
            int used = 0;
            const juce::MidiMessage message (bytes.data() + i, (int) (bytes.size() - i), used, runningStatus, 0.0, false);
            if (used <= 0)
                break;
            const auto status = message.getRawData()[0];
            if (status >= 0x80 && status < 0xF0)
                runningStatus = status;
            midi.addEvent (message, position);
            i += (size_t) used;
        }
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialise();
    processor = new PluginProcessor();
    processor->prepareToPlay (48000.0, kMaxBlock);
    processor->getStateInformation (defaultState);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Back to the default state with no note sounding (a full prepare per input would cost more
    // than the rest of the run; a crash found here still reproduces from its input alone).
    processor->setStateInformation (defaultState.getData(), (int) defaultState.getSize());
    {
        juce::MidiBuffer silence;
        for (int channel = 1; channel <= 16; ++channel)
            silence.addEvent (juce::MidiMessage::allSoundOff (channel), 0);
        buffer.setSize (2, 16, false, false, true);
        processor->processBlock (buffer, silence);
    }

    const auto& parameters = processor->getParameters();
    fuzz::ByteReader in (data, size);
    juce::MidiBuffer midi;
    std::uint8_t runningStatus = 0;

    auto render = [&] (int n)
    {
        buffer.setSize (2, n, false, false, true);
        processor->processBlock (buffer, midi);
        fuzz::requireSaneOutput (buffer, "a block");
        midi.clear();
    };

    while (! in.empty())
    {
        switch (in.next() % stepCount)
        {
            case apiEvent:
            {
                const int position = in.next();
                const auto bytes = in.take (in.next() % 8);
                if (! bytes.empty())
                    midi.addEvent (bytes.data(), (int) bytes.size(), position);
                break;
            }
            case serialBytes:
            {
                const int position = in.next();
                addSerialBytes (in.take (in.next() % 32), position, runningStatus, midi);
                break;
            }
            case parameterChange:
            {
                // Mostly values in range; a few that no host should send, but a faulty one might.
                constexpr float kAbuse[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                             -std::numeric_limits<float>::infinity(), -0.5f, 1.5f };
                auto* parameter = parameters[in.next() % parameters.size()];
                const int v = in.next();
                parameter->setValue (v <= 250 ? (float) v / 250.0f : kAbuse[v - 251]);
                break;
            }
            case processBlock:
            {
                const int low = in.next();
                const int high = in.next();
                render (1 + (low | high << 8) % kMaxBlock);
                break;
            }
            default:
                break;
        }
    }

    // Whatever is still queued (positions past the end included), then a little of the tail.
    render (kMaxBlock);
    render (kMaxBlock);
    return 0;
}
