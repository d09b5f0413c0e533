#pragma once

#include "DiodeLadderFilter.h"
#include "FilterCatalogue.h"
#include "MS20Filter.h"
#include "Sh101State.h"
#include "TessalyMoog.h"
#include "WaspFilter.h"

#include <limits>
#include <memory>

// The five analogue filter models, one object of each, run by filter type at
// one working rate: settings at control rate and one sample at a time for the
// active type only. Settings go to the active model alone; a model that sat
// idle while they changed takes the latest ones when it is cleared, so that it
// starts again exactly as if it had followed every update (the Wasp and the
// MS-20 clear to the operating point of their cutoff). Every method but
// prepare requires a prepared bank.
//
// The bank derives from the catalogue for the names of the types alone
// (FilterModelBank::moogLadder is the catalogue's moogLadder).
class FilterModelBank : public FilterCatalogue
{
public:
    // Short lower-case name of a type ("moog", "tb303", ...), "off" outside the range.
    static const char* name (int type);

    FilterModelBank();
    ~FilterModelBank();

    // Fresh, cleared models for the working rate, in low-pass; the only method
    // that allocates.
    void prepare (double rate);

    // Silences every model: the Moog, the TB-303, the SH-101, the Wasp, the MS-20.
    void clear();

    // Silences the model of one type (nothing for Off), bringing its settings up to date.
    void clear (int type);

    // Low-pass or high-pass output, for every model; the state is kept.
    void setMode (bool highPass);

    // Control-rate settings of the model of a type: cutoff in Hz and resonance
    // 0 to 1, held to each model's range (the TB-303 200 Hz to 20 kHz, the Wasp
    // and MS-20 10 Hz to 20 kHz). The SH-101 takes them per sample instead.
    void update (int type, float cutoff, float resonance);

    // One sample through the model of a type; Off (or any other value) passes x.
    // Only the SH-101 reads the cutoff and resonance here.
    float tick (int type, float x, float cutoff, float resonance)
    {
        switch (type)
        {
            case moogLadder:
                moogModel->Process (&x, 1);
                return x;
            case tb303:
                return (float) diodeModel->getSample ((double) x);
            case sh101Filter:
                return sh101Step (*sh101Model, x, cutoff, resonance, (float) workingRate, highPass);
            case waspFilter:
                return (float) waspModel->process ((double) x);
            case ms20Filter:
                return (float) ms20Model->process ((double) x);
            default:
                return x;
        }
    }

    // How far the model of a type is from rest (0 for Off): the largest
    // magnitude among its states, or for the Wasp and the MS-20 the movement
    // of their nodes and their output, in the model's own units (its output
    // level, or volts). A model below a tiny deviation and given silence stays
    // there and gives silence, or for the Wasp its DC blocker's decay
    // (restOutput, restDecay); a self-oscillating one never gets there.
    double restDeviation (int type) const;

    // The output at rest of the model of a type: the next sample's, and the
    // factor by which it shrinks each sample (both 0 for all but the Wasp).
    double restOutput (int type) const;
    double restDecay (int type) const;

    // Advances the model of a type, at rest, over that many samples of
    // silence without running it.
    void skipRest (int type, double samples);

    double rate() const { return workingRate; }
    bool isHighPass() const { return highPass; }

    // The models as they are, for measurements and tests.
    const TessalyMoog& moog() const { return *moogModel; }
    const dfl::DiodeLadderFilter& diode() const { return *diodeModel; }
    const Sh101State& sh101() const { return *sh101Model; }
    const dfl::WaspFilter& wasp() const { return *waspModel; }
    const dfl::MS20Filter& ms20() const { return *ms20Model; }

private:
    void apply (int type, float cutoff, float resonance);

    std::unique_ptr<TessalyMoog> moogModel;
    std::unique_ptr<dfl::DiodeLadderFilter> diodeModel;
    std::unique_ptr<Sh101State> sh101Model;
    std::unique_ptr<dfl::WaspFilter> waspModel;
    std::unique_ptr<dfl::MS20Filter> ms20Model;

    double workingRate = 176400.0;  // Hz
    bool highPass = false;

    // The settings of the last update (not a number before the first one), and
    // the models that have not had them yet, one bit per type.
    float latestCutoff = std::numeric_limits<float>::quiet_NaN();
    float latestResonance = std::numeric_limits<float>::quiet_NaN();
    unsigned staleModels = 0;
};
