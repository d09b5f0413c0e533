#pragma once

#include <cstdint>
#include <memory>

namespace pss
{

// Register-level model of the keyboard's FM chip: twelve two-operator channels
// at 171875/3 Hz, four waveforms, a 5.6 Hz LFO and a five-state envelope with a
// reverb tail, all in bit-exact integer arithmetic. It is driven only through
// 8-bit register writes; it has no timers, no status and no readable registers.
class OpuChip
{
public:
    // A channel's keyed pitch and the carrier envelope's linear level.
    struct VoiceState
    {
        double frequency = 0.0; // Hz, from the fnum and block registers (no LFO, multiple or detune)
        float level = 0.0f;     // 2^(-attenuation / 64) of the carrier envelope
    };

    // Called after every write() with the address and data as given; meant for
    // tests that check what a driver writes. Null (the default) costs one
    // predictable branch per write and nothing per sample.
    using WriteObserver = void (*) (void* context, std::uint8_t address, std::uint8_t data);

    OpuChip();
    ~OpuChip();
    OpuChip (const OpuChip&) = delete;
    OpuChip& operator= (const OpuChip&) = delete;

    // One register write; takes effect from the next generated sample.
    void write (std::uint8_t address, std::uint8_t data);

    // Renders n samples, each the clamped 16-bit sum of the active channels.
    void generate (int* out, int n);

    // Channel 0-11; other numbers give a zero state.
    VoiceState voiceState (int channel) const;

    // voiceState() of all channels at once, into frequency[0..11] and level[0..11].
    void voiceStates (double* frequency, float* level) const;

    static constexpr int kChannels = 12;

    static constexpr double sampleRate() { return 171875.0 / 3.0; }

    void setWriteObserver (WriteObserver observer, void* context) noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    WriteObserver observer = nullptr;
    void* observerContext = nullptr;
};

} // namespace pss
