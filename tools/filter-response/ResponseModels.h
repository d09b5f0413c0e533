#pragma once

#include <memory>
#include <string>
#include <vector>

// One response a model offers: a name for the files and plots, and the value
// its mode setting takes (0 low-pass, 1 high-pass, in between whatever the
// model makes of it, such as a band-pass).
struct ResponseMode
{
    std::string name;
    double value;
};

// A filter model as the vintage filter drives it: built fresh, switched to a
// response, given cutoff and resonance at control rate (on the first sample
// and then on every ninth) and ticked once per sample at its own rate with the
// per-sample cutoff and resonance too (models that take their settings at
// control rate ignore those; a whole filter chain that smooths and updates
// its models itself can ignore the control call).
class ResponseModel
{
public:
    virtual ~ResponseModel() = default;

    virtual std::string name() const = 0;                 // also the file name stem
    virtual double rate() const { return 176400.0; }      // Hz, the rate tick runs at
    virtual std::vector<ResponseMode> modes() const { return { { "lp", 0.0 }, { "hp", 1.0 } }; }

    virtual void prepare() = 0;                           // a new, cleared model at rate()
    virtual void setMode (double mode) = 0;
    virtual void control (float cutoffHz, float resonance) = 0;
    virtual float tick (float x, float cutoffHz, float resonance) = 0;
};

// Every model the tool measures, one for each filter type but Off (a new type
// gets its CSV and plot without a change here).
std::vector<std::unique_ptr<ResponseModel>> makeResponseModels();
