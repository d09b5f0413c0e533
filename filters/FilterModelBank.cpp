/*
 * Routes settings, clearing, output mode and rest queries to one of five filter models, chosen by
 * type. prepare must run first: it builds each model for the rate. update records the latest
 * cutoff and resonance and applies them only to the given type. If they changed, it first marks
 * every other type stale in a bitmask. clear of a type applies the recorded settings when its bit
 * is set, then resets that model, so the model starts from current settings.
 */
#include "FilterModelBank.h"

#include "ResonanceMap.h"

#include <algorithm>

const char* FilterModelBank::name (int type)
{
    return FilterCatalogue::entry (type).key;
}

FilterModelBank::FilterModelBank() = default;
FilterModelBank::~FilterModelBank() = default;

void FilterModelBank::prepare (double rate)
{
    workingRate = rate;
    moogModel = std::make_unique<TessalyMoog> ((float) rate);
    diodeModel = std::make_unique<dfl::DiodeLadderFilter>();
    sh101Model = std::make_unique<Sh101State>();
    waspModel = std::make_unique<dfl::WaspFilter> (dfl::WaspFilter::REV_0);
    ms20Model = std::make_unique<dfl::MS20Filter>();
    diodeModel->setSampleRate (rate);
    waspModel->setSampleRate (rate);
    ms20Model->setSampleRate (rate);

    // Fresh models hold their construction settings: none is behind.
    latestCutoff = latestResonance = std::numeric_limits<float>::quiet_NaN();
    staleModels = 0;
    clear();
    setMode (false);
}

void FilterModelBank::clear()
{
    // Covers every type above Off; the single-type clear ignores Off and out-of-range values.
    for (int type = moogLadder; type < typeCount; ++type)
        clear (type);
}

void FilterModelBank::clear (int type)
{
    if (type <= off || type >= typeCount)
        return;
    // The settings go in before the reset, so the reset acts on a model that is already up to
    // date.
    if ((staleModels & (1u << type)) != 0)
        apply (type, latestCutoff, latestResonance);
    staleModels &= ~(1u << type);

    switch (type)
    {
        case moogLadder: moogModel->reset(); break;
        case tb303: diodeModel->reset(); break;
        case sh101Filter: sh101Model->clear(); break;
        case waspFilter: waspModel->reset(); break;
        case ms20Filter: ms20Model->reset(); break;
        default: break;
    }
}

void FilterModelBank::setMode (bool hp)
{
    // The low-pass mix takes only the fifth output tap, while the high-pass mix weights all five
    // by 1, -4, 6, -4, 1.
    static constexpr double highPassMix[5] = { 1, -4, 6, -4, 1 };
    static constexpr double lowPassMix[5] = { 0, 0, 0, 0, 1 };
    std::copy_n (hp ? highPassMix : lowPassMix, 5, moogModel->outputMix);

    const double mode = hp ? 1.0 : 0.0;
    diodeModel->mode = mode;
    waspModel->mode = mode;
    ms20Model->mode = mode;
    highPass = hp;
}

double FilterModelBank::restDeviation (int type) const
{
    switch (type)
    {
        case moogLadder: return moogModel->restDeviation();
        case tb303: return diodeModel->restDeviation();
        case sh101Filter: return (double) sh101Model->restDeviation();
        case waspFilter: return waspModel->restDeviation();
        case ms20Filter: return ms20Model->restDeviation();
        default: return 0.0;
    }
}

double FilterModelBank::restOutput (int type) const
{
    return type == waspFilter ? waspModel->restOutput() : 0.0;
}

double FilterModelBank::restDecay (int type) const
{
    return type == waspFilter ? waspModel->restDecay() : 0.0;
}

void FilterModelBank::skipRest (int type, double samples)
{
    if (type == waspFilter)
        waspModel->skipRest (samples);
}

void FilterModelBank::update (int type, float cutoff, float resonance)
{
    // The negated equality treats NaN as a change. Example: update(moogLadder, 1000, 0.5) followed
    // by update(tb303, 1000, 0.5) leaves the mask alone and clears only tb303's bit.
    if (! (cutoff == latestCutoff && resonance == latestResonance))
    {
        latestCutoff = cutoff;
        latestResonance = resonance;
        staleModels = ~0u;
    }
    apply (type, cutoff, resonance);
    // The range check keeps the shift within 0 to 31 bits; other types have no bit.
    if (type >= 0 && type < typeCount)
        staleModels &= ~(1u << type);
}

// Each model's settings are a function of the cutoff and resonance alone (the
// coefficients included), so applying the latest ones late gives the same model.
void FilterModelBank::apply (int type, float f, float q)
{
    switch (type)
    {
        case moogLadder:
            moogModel->SetCutoff (f);
            moogModel->SetResonance (q);
            break;
        case tb303:
            // Example: 150 Hz becomes 200 Hz and 25000 Hz becomes 20000 Hz. A NaN cutoff fails the
            // comparison, so std::min returns 20000.
            diodeModel->cutoff = f < 200.0f ? 200.0 : std::min (20000.0, (double) f);
            diodeModel->resonance = (double) q;
            diodeModel->calculateCoefficients();
            break;
        case waspFilter:
            waspModel->cutoff = f < 10.0f ? 10.0 : std::min (20000.0, (double) f);
            // The resonance goes through this type's catalogue map before updatePot derives the
            // model's settings from it.
            waspModel->resonancePot = dfl::evalResonanceMap (*FilterCatalogue::entry (waspFilter).resonanceMap, q);
            waspModel->updatePot();
            break;
        case ms20Filter:
            ms20Model->cutoff = f < 10.0f ? 10.0 : std::min (20000.0, (double) f);
            ms20Model->resonancePot = dfl::evalResonanceMap (*FilterCatalogue::entry (ms20Filter).resonanceMap, q);
            ms20Model->updatePot();
            break;
        default:
            break; // the SH-101 takes its settings per sample
    }
}
