#include "ResponseModels.h"

#include "DiodeLadderFilter.h"
#include "Sh101State.h"
#include "TessalyMoog.h"

#include <algorithm>

namespace
{

class MoogModel final : public ResponseModel
{
public:
    std::string name() const override { return "moog"; }

    void prepare() override
    {
        moog = std::make_unique<TessalyMoog> ((float) rate());
        moog->reset();
    }

    void setMode (double mode) override
    {
        const double hp[5] = { 1, -4, 6, -4, 1 }, lp[5] = { 0, 0, 0, 0, 1 };
        std::copy_n (mode > 0.0 ? hp : lp, 5, moog->outputMix);
    }

    void control (float cutoffHz, float resonance) override
    {
        moog->SetCutoff (cutoffHz);
        moog->SetResonance (resonance);
    }

    float tick (float x, float, float) override
    {
        moog->Process (&x, 1);
        return x;
    }

private:
    std::unique_ptr<TessalyMoog> moog;
};

class DiodeModel final : public ResponseModel
{
public:
    std::string name() const override { return "tb303"; }

    void prepare() override
    {
        diode = dfl::DiodeLadderFilter();
        diode.setSampleRate (rate());
        diode.reset();
    }

    void setMode (double mode) override { diode.mode = mode; }

    void control (float cutoffHz, float resonance) override
    {
        if (diode.cutoff != (double) cutoffHz)
        {
            diode.cutoff = cutoffHz < 200.0f ? 200.0 : std::min (20000.0, (double) cutoffHz);
            diode.calculateCoefficients();
        }
        diode.resonance = (double) resonance;
        diode.calculateCoefficients();
    }

    float tick (float x, float, float) override { return (float) diode.getSample ((double) x); }

private:
    dfl::DiodeLadderFilter diode;
};

class Sh101Model final : public ResponseModel
{
public:
    std::string name() const override { return "sh101"; }

    void prepare() override { state = {}; }
    void setMode (double mode) override { highPass = mode > 0.0; }
    void control (float, float) override {}

    float tick (float x, float cutoffHz, float resonance) override
    {
        return sh101Step (state, x, cutoffHz, resonance, (float) rate(), highPass);
    }

private:
    Sh101State state;
    bool highPass = false;
};

} // namespace

std::vector<std::unique_ptr<ResponseModel>> makeResponseModels()
{
    std::vector<std::unique_ptr<ResponseModel>> models;
    models.push_back (std::make_unique<MoogModel>());
    models.push_back (std::make_unique<DiodeModel>());
    models.push_back (std::make_unique<Sh101Model>());
    return models;
}
