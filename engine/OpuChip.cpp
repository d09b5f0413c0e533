/*
 * Wraps a ymfm FM engine over the OPU register layout behind a pointer to Impl, so the header
 * needs no ymfm types. Writes reach the engine first and then an optional observer. generate()
 * clocks the engine once per output sample and clamps the sum to 16 bits. voiceState(),
 * voiceStates() and snapshot() only read the engine: they turn fnum, block and carrier attenuation
 * into Hz and linear level, or copy counters, feedback and operator state for comparing two chips.
 */
#include "OpuChip.h"

#include "ymfm/fm_engine_base.h"
#include "ymfm/opu_registers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pss
{

namespace
{
    // The chip's system side: no timers, no busy flag, no interrupt line.
    class NullInterface : public ymfm::ymfm_interface
    {
    public:
        ~NullInterface() override = default;
    };

    // LFO phase increment per sample for 5.6 Hz: lround(5.6 * 2^32 / rate).
    constexpr std::uint32_t kLfoStep = 419814;

    // Linear level 2^(-a / 64) for each envelope attenuation a (0-1023), so that
    // the twelve per-sample voiceState queries of the sub-octave layer cost no exp2.
    const std::array<float, 1024> kEnvelopeLevel = [] {
        std::array<float, 1024> t {};
        for (std::size_t a = 0; a < t.size(); ++a)
            t[a] = float (std::exp2 (-double (a) / 64.0));
        return t;
    }();
} // namespace

struct OpuChip::Impl
{
    NullInterface intf;
    ymfm::fm_engine_base<ymfm::opu_registers> engine { intf };
};

OpuChip::OpuChip() : impl (std::make_unique<Impl>())
{
    // Reset leaves every register 0, every operator silent in Release and all
    // channels marked for re-derivation at the first sample.
    impl->engine.reset();
    impl->engine.regs().set_lfo_step (kLfoStep);
}

OpuChip::~OpuChip() = default;

void OpuChip::write (std::uint8_t address, std::uint8_t data)
{
    impl->engine.write (address, data);
    if (observer != nullptr)
        observer (observerContext, address, data);
}

void OpuChip::generate (int* out, int n)
{
    auto& engine = impl->engine;
    for (int i = 0; i < n; ++i)
    {
        std::int32_t acc = 0;
        engine.clock_and_output (acc);
        // A sum of 40000 becomes 32767 and -40000 becomes -32768. out must hold n ints, and n <= 0
        // writes nothing.
        out[i] = std::clamp<std::int32_t> (acc, -32768, 32767);
    }
}

OpuChip::VoiceState OpuChip::voiceState (int channel) const
{
    if (channel < 0 || channel >= int (ymfm::opu_registers::CHANNELS))
        return {};
    const auto& regs = impl->engine.regs();
    const auto c = std::uint32_t (channel);
    // Example: fnum 2394 at block 4 gives (2394 << 4) >> 3 = 4788, and 4788 * 57291.67 / 2^20 is
    // about 261.6 Hz.
    const std::uint32_t pitch = (regs.ch_fnum (c) << regs.ch_block (c)) >> 3;
    const auto attenuation = impl->engine.channel (c).carrier().envelope_attenuation();
    return { double (pitch) * sampleRate() / 1048576.0, kEnvelopeLevel[attenuation & 0x3FF] };
}

void OpuChip::voiceStates (double* frequency, float* level) const
{
    // Ties the header's channel count to the engine's, so indexes 0 to 11 stay inside both
    // frequency and level and the engine's channels.
    static_assert (kChannels == int (ymfm::opu_registers::CHANNELS));
    const auto& engine = impl->engine;
    const auto& regs = engine.regs();
    for (std::uint32_t c = 0; c < std::uint32_t (kChannels); ++c)
    {
        const std::uint32_t pitch = (regs.ch_fnum (c) << regs.ch_block (c)) >> 3;
        frequency[c] = double (pitch) * sampleRate() / 1048576.0;
        level[c] = kEnvelopeLevel[engine.channel (c).carrier().envelope_attenuation() & 0x3FF];
    }
}

bool OpuChip::isAtRest() const
{
    return impl->engine.at_rest();
}

bool OpuChip::skipAtRest (std::uint64_t n)
{
    return impl->engine.skip_at_rest (n);
}

OpuChip::Snapshot OpuChip::snapshot() const
{
    const auto& engine = impl->engine;
    const auto& regs = engine.regs();
    Snapshot s;
    for (std::uint32_t i = 0; i < s.registers.size(); ++i)
        s.registers[i] = regs.reg (i);
    s.envelopeCounter = engine.env_counter();
    s.lfoCounter = regs.lfo_counter();
    s.lfoAm = regs.lfo_am();
    s.activeChannels = engine.active_channels();
    s.modifiedChannels = engine.modified_channels();
    s.prepareCount = engine.prepare_count();
    // The feedback and operator arrays have fixed sizes of 12 and 24, and these loops index the
    // engine by those sizes.
    for (std::uint32_t c = 0; c < s.feedback.size(); ++c)
        for (std::uint32_t k = 0; k < 3; ++k)
            s.feedback[c][k] = engine.channel (c).feedback (k);
    for (std::uint32_t i = 0; i < s.operators.size(); ++i)
    {
        const auto& op = engine.op (i);
        s.operators[i] = { op.phase(), op.envelope_attenuation(), std::uint32_t (op.envelope_state_now()), op.key_state(),
                           op.live_key() };
    }
    return s;
}

void OpuChip::setWriteObserver (WriteObserver newObserver, void* context) noexcept
{
    observer = newObserver;
    observerContext = context;
}

} // namespace pss
