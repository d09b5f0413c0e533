#pragma once

namespace dfl
{

// Four-node diode ladder driven by a saturating differential input stage, with
// the resonance fed back from the ladder output through a high-pass, a
// saturator and a chain of low-frequency one-poles (the coupling network of
// the analogue circuit). The ladder is solved implicitly with two Newton steps
// per sample; a linear copy of the ladder driven by the same input current
// supplies the taps of the high-pass response. The feedback gain follows
// measured tables over cutoff and resonance and stays below the
// self-oscillation limit. Double precision throughout.
//
// Only the low-pass (mode 0) and high-pass (mode 1) responses are modelled;
// any mode above 0 gives the high-pass.
class DiodeLadderFilter
{
public:
    // What one implicit ladder step hands back.
    struct StepResult
    {
        double u;                 // input-stage current
        double y1, y2, y3, y4;    // node values
        double excess;            // feedback saturator output minus its input
    };

    // Values that calculateCoefficients derives from the settings.
    struct Coefficients
    {
        double g = 0;             // ladder integrator gain
        double v = 0;             // feedback high-pass tangent
        double x = 0;             // v / g
        double A = 0;             // coupling of the feedback node into node 4
        double Z = 0;             // v / (v + 1)
        double cHp = 0, cA = 0, cB = 0, cC = 0, cD = 0;   // one-pole coefficients
        double k = 0;             // feedback gain
        double lpGain = 1, hpGain = 1;
        // High-pass tap weights: input current, nodes m1 to m4, and the
        // feedback-node output (subtracted).
        double tapU = 0, tapM1 = 0, tapM2 = 0, tapM3 = 0, tapM4 = 0, tapO = 0;
    };

    // The linear tap ladder's tridiagonal matrix depends on the coefficients
    // only, so its elimination is done once per coefficient change:
    // elimination factors of rows 2 to 4 and the reciprocal pivots.
    struct TapSolver
    {
        double f2 = 0, f3 = 0, f4 = 0;
        double inv1 = 1, inv2 = 1, inv3 = 1, inv4 = 1;
    };

    DiodeLadderFilter();

    void setSampleRate (double sr);
    void calculateCoefficients();
    void updateTapMix (double x);
    void reset();
    double getSample (double input);

    // How far the model is from rest: the largest magnitude among its ladder,
    // feedback and output states (all zero at rest, whatever the settings).
    double restDeviation() const;

    // One implicit ladder step on the scaled input; rateFactor scales the
    // integrator gain (1 runs the ladder at the working rate).
    StepResult stepHiFi (double xin, double rateFactor);

    const Coefficients& coefficients() const { return c; }

    double cutoff = 1000.0;          // Hz
    double resonance = 0.0;          // knob, 0 to 1
    double mode = 0.0;               // 0 low-pass, 1 high-pass
    double sampleRate = 44100.0;     // Hz
    bool hiFi = true;                // selects the output-gain table of the implicit ladder
    double drive = 0.0;              // dB, indexes the output-gain table
    double fbHighPassValue = 79.0;   // sets the feedback high-pass, indexes the critical-gain table
    double kScale = 1.0;             // scale of the tabulated feedback gain
    double inputGain = 1.0;
    double outputGain = 1.0;

private:
    Coefficients c;
    TapSolver tap;

    // Inputs of calculateCoefficients and of its parts that only change with
    // some of them, so that a control-rate update recomputes just what moved.
    struct Settings
    {
        double cutoff, resonance, sampleRate, drive, fbHighPassValue, kScale;
        bool hiFi;
        bool operator== (const Settings&) const = default;
    };
    Settings computedFor { -1, -1, -1, -1, -1, -1, true };
    double coupledRate = 0, coupledFbValue = -1;
    double gainResonance = -1, gainDrive = -1;
    bool gainHiFi = true;

    // Ladder nodes and the feedback node.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    double w = 0, wOut = 0;
    double last[4] = {};             // node values of the last sample
    double beforeLast[4] = {};       // and of the one before
    // Linear tap ladder.
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, q = 0;
    // Feedback high-pass, feedback chain and output high-pass.
    double hpS = 0, sA = 0, sB = 0, sC = 0, sD = 0, outS = 0;

    struct Taps { double m1, m2, m3, m4, o; };
    Taps stepTapLadder (double u);
};

} // namespace dfl
