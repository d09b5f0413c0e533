#include "ResponseModels.h"
#include "VintageFilter.h"

#include <array>

namespace
{
    // The whole vintage filter at a host rate, so the oversampler, the
    // smoothing, the control-rate updates, the makeup gain and the DC blocker
    // all take part. The filter does its own control updates from the
    // per-sample cutoff and resonance. Ticks are gathered into blocks of
    // kBlock host samples as a host would send them; the output comes one
    // block late, which moves the phase only (the tool measures magnitudes
    // after a settling time far longer than a block).
    class VintageChain final : public ResponseModel
    {
    public:
        VintageChain (int filterType, const char* typeName, double hostRate)
            : type (filterType), typeLabel (typeName), host (hostRate) {}

        std::string name() const override { return "vintage-" + typeLabel + "-" + std::to_string ((long) host); }
        double rate() const override { return host; }

        static constexpr int kBlock = 64;

        void prepare() override
        {
            filter = std::make_unique<VintageFilter>();
            primed = false;
            fill = 0;
            input.fill (0.0f);
            output.fill (0.0f);
        }

        void setMode (double mode) override { highPass = mode >= 0.5; }
        void control (float, float) override {}

        float tick (float x, float cutoffHz, float resonance) override
        {
            const VintageFilter::Settings s { type, highPass, cutoffHz, resonance };
            if (! primed)
            {
                // Seed the smoothing with the settings: the targets first, then prepare.
                filter->process (nullptr, 0, s);
                filter->prepare (host, kBlock);
                primed = true;
            }
            input[(size_t) fill] = x;
            const float y = output[(size_t) fill];
            if (++fill == kBlock)
            {
                filter->process (input.data(), kBlock, s);
                output = input;
                fill = 0;
            }
            return y;
        }

    private:
        int type;
        std::string typeLabel;
        double host;
        bool highPass = false, primed = false;
        int fill = 0;
        std::array<float, kBlock> input {}, output {};
        std::unique_ptr<VintageFilter> filter;
    };
} // namespace

std::vector<std::unique_ptr<ResponseModel>> makeResponseModels()
{
    std::vector<std::unique_ptr<ResponseModel>> models;
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int type = FilterModelBank::moogLadder; type < FilterModelBank::typeCount; ++type)
            models.push_back (std::make_unique<VintageChain> (type, FilterModelBank::name (type), rate));
    return models;
}
