#pragma once

#include <array>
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

    // Everything that changes from sample to sample or by writes, for
    // comparing two chips: the register file, the counters, every channel's
    // feedback history and every operator's phase, envelope and keys.
    struct Snapshot
    {
        struct Operator
        {
            std::uint32_t phase = 0;
            std::uint32_t attenuation = 0;
            std::uint32_t state = 0;    // envelope state, 1 Attack ... 5 Reverb
            std::uint32_t keyState = 0;
            std::uint32_t liveKey = 0;
            bool operator== (const Operator&) const = default;
        };

        std::array<std::uint8_t, 512> registers {};
        std::uint32_t envelopeCounter = 0;
        std::uint32_t lfoCounter = 0;
        std::uint32_t lfoAm = 0;
        std::uint32_t activeChannels = 0;
        std::uint32_t modifiedChannels = 0;
        std::uint32_t prepareCount = 0;
        std::array<std::array<std::int16_t, 3>, 12> feedback {}; // two previous modulator outputs, then the latest
        std::array<Operator, 24> operators {};
        bool operator== (const Snapshot&) const = default;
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

    // Whether the chip is at rest: every operator silent at an envelope that
    // can no longer move, no feedback left, no write waiting for its sample.
    // It then outputs 0 and stays at rest until the next write; meanwhile
    // only the envelope clock, the LFO, the operator phases and the count
    // towards the next re-derivation move.
    bool isAtRest() const;

    // Advances a chip at rest by n samples in one step, to exactly the state
    // that generate() would leave after n samples (all of them 0): the
    // counters are advanced by arithmetic, each operator's phase by the
    // number of samples that saw each LFO PM step times its step for it.
    // Returns false, and does nothing, when the chip is not at rest.
    bool skipAtRest (std::uint64_t n);

    Snapshot snapshot() const;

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
