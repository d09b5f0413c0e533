/*
 * Wraps each filter type of the model bank as a ResponseModel that owns its own FilterModelBank
 * and passes its stored type to the bank on every control and tick. Any mode value above 0 selects
 * the bank's second mode, so a value between low-pass and high-pass counts as high-pass.
 * makeResponseModels builds one model for each type from moogLadder up to, but not including,
 * typeCount.
 */
#include "ResponseModels.h"

#include "FilterModelBank.h"

namespace
{

// One type of the model bank, driven through the bank's own dispatch.
class BankModel final : public ResponseModel
{
public:
    explicit BankModel (int t) : type (t) {}

    std::string name() const override { return FilterModelBank::name (type); }

    void prepare() override { bank.prepare (rate()); }
    void setMode (double mode) override { bank.setMode (mode > 0.0); }
    void control (float cutoffHz, float resonance) override { bank.update (type, cutoffHz, resonance); }
    float tick (float x, float cutoffHz, float resonance) override { return bank.tick (type, x, cutoffHz, resonance); }

private:
    int type;
    FilterModelBank bank;
};

} // namespace

std::vector<std::unique_ptr<ResponseModel>> makeResponseModels()
{
    std::vector<std::unique_ptr<ResponseModel>> models;
    for (int type = FilterModelBank::moogLadder; type < FilterModelBank::typeCount; ++type)
        models.push_back (std::make_unique<BankModel> (type));
    return models;
}
