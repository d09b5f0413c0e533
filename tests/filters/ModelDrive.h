#pragma once

#include "DiodeLadderFilter.h"
#include "Sh101State.h"
#include "TessalyMoog.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

// Runs one filter model the way the vintage filter does: a fresh model at the
// oversampled rate, low-pass or high-pass, settings at control rate (the first
// sample, then every ninth) and one tick per oversampled sample.
class ModelDrive
{
public:
    enum class Kind { moog, tb303, sh101 };

    static constexpr double kRate = 176400.0;

    ModelDrive (Kind k, bool highPass) : kind (k), hp (highPass)
    {
        moog = std::make_unique<TessalyMoog> ((float) kRate);
        moog->reset();
        const double hpMix[5] = { 1, -4, 6, -4, 1 }, lpMix[5] = { 0, 0, 0, 0, 1 };
        std::copy_n (hp ? hpMix : lpMix, 5, moog->outputMix);
        diode.setSampleRate (kRate);
        diode.reset();
        diode.mode = hp ? 1.0 : 0.0;
    }

    // One oversampled sample with the cutoff (Hz) and resonance of that sample.
    float tick (float x, float cutoff, float resonance)
    {
        if (countdown-- <= 0)
        {
            countdown = 8;
            moog->SetCutoff (cutoff);
            moog->SetResonance (resonance);
            if (diode.cutoff != (double) cutoff)
            {
                diode.cutoff = cutoff < 200.0f ? 200.0 : std::min (20000.0, (double) cutoff);
                diode.calculateCoefficients();
            }
            diode.resonance = (double) resonance;
            diode.calculateCoefficients();
        }
        switch (kind)
        {
            case Kind::moog: moog->Process (&x, 1); return x;
            case Kind::tb303: return (float) diode.getSample ((double) x);
            case Kind::sh101: return sh101Step (sh101, x, cutoff, resonance, (float) kRate, hp);
        }
        return x;
    }

    static std::string name (Kind k)
    {
        return k == Kind::moog ? "moog" : (k == Kind::tb303 ? "tb303" : "sh101");
    }

private:
    Kind kind;
    bool hp;
    int countdown = 0;
    std::unique_ptr<TessalyMoog> moog;
    dfl::DiodeLadderFilter diode;
    Sh101State sh101;
};

// Steady-state level of a small sine through a fresh model, in dB: the
// output's component at the test frequency (Hann-windowed projection after
// half a second of settling), so ringing at other frequencies does not count.
inline double sineLevelDb (ModelDrive::Kind kind, bool highPass, float cutoff, float resonance, double hz)
{
    constexpr double amplitude = 1.0e-3;
    const long settle = (long) (0.5 * ModelDrive::kRate), window = (long) (0.2 * ModelDrive::kRate);
    const double w = 2.0 * 3.141592653589793 * hz / ModelDrive::kRate;
    ModelDrive model (kind, highPass);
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
