#pragma once

#include <memory>
#include <string>
#include <vector>

// A filter model as the vintage filter drives it: built fresh for a working
// rate, switched to low-pass or high-pass, given cutoff and resonance at
// control rate (on the first sample and then on every ninth), and ticked once
// per oversampled sample with the per-sample cutoff and resonance too (the
// models that take their settings at control rate ignore those).
class ResponseModel
{
public:
    virtual ~ResponseModel() = default;

    virtual std::string name() const = 0;     // also the file name stem
    virtual void prepare (double rate) = 0;   // a new, cleared model
    virtual void setHighPass (bool highPass) = 0;
    virtual void control (float cutoffHz, float resonance) = 0;
    virtual float tick (float x, float cutoffHz, float resonance) = 0;
};

// Every model the tool measures. Add a model here to get its CSV and plot.
std::vector<std::unique_ptr<ResponseModel>> makeResponseModels();
