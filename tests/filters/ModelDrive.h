#pragma once

#include "FilterModelBank.h"

#include <cmath>
#include <string>

// Runs one filter model the way the vintage filter does: a freshly prepared
// model bank at the oversampled rate, low-pass or high-pass, the model's
// settings at control rate (the first sample, then every ninth) and one tick
// per oversampled sample. The model starts at rest with the settings of the
// first sample, as one that the vintage filter switches in does.
class ModelDrive
{
public:
    using Type = FilterModelBank::Type;

    static constexpr double kRate = 176400.0;

    ModelDrive (Type t, bool highPass) : type (t)
    {
        bank.prepare (kRate);
        bank.setMode (highPass);
    }

    // One oversampled sample with the cutoff (Hz) and resonance of that sample.
    float tick (float x, float cutoff, float resonance)
    {
        if (countdown-- <= 0)
        {
            countdown = 8;
            bank.update (type, cutoff, resonance);
            if (! started)
                bank.clear();
            started = true;
        }
        return bank.tick (type, x, cutoff, resonance);
    }

    const FilterModelBank& models() const { return bank; }

    static std::string name (Type t) { return FilterModelBank::name (t); }

private:
    Type type;
    int countdown = 0;
    bool started = false;
    FilterModelBank bank;
};

// Steady-state level of a small sine through a fresh model, in dB: the
// output's component at the test frequency (Hann-windowed projection after
// half a second of settling), so ringing at other frequencies does not count.
inline double sineLevelDb (ModelDrive::Type type, bool highPass, float cutoff, float resonance, double hz)
{
    constexpr double amplitude = 1.0e-3;
    const long settle = (long) (0.5 * ModelDrive::kRate), window = (long) (0.2 * ModelDrive::kRate);
    const double w = 2.0 * 3.141592653589793 * hz / ModelDrive::kRate;
    ModelDrive model (type, highPass);
    double re = 0.0, im = 0.0, weight = 0.0;
    for (long n = 0; n < settle + window; ++n)
    {
        const float y = model.tick ((float) (amplitude * std::sin (w * (double) n)), cutoff, resonance);
        if (n < settle)
            continue;
        const double hann = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * (double) (n - settle) / (double) window);
        re += hann * y * std::cos (w * (double) n);
        im += hann * y * std::sin (w * (double) n);
        weight += hann;
    }
    return 20.0 * std::log10 (2.0 * std::sqrt (re * re + im * im) / weight / amplitude);
}
