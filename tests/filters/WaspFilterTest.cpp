/*
 * Tests for the circuit-model filter. They check its rest operating point, mode selection, the
 * clamping of bias current and resonance pot, the inverter's current and derivatives, the linear
 * solver, how the per-sample Newton iteration converges and stays stable, reset, non-finite input
 * and skipping over silence. Each test builds a filter, sets it up through the helper prepare with
 * rate, cutoff, pot and mode, and drives it with process or the helper run. The checks then read
 * the statistics run returns: peak, finiteness and iteration counts. The inverter test compares
 * results with a plain reference copy over a grid of voltages on both revisions.
 */
#include "CircuitModelHelpers.h"
#include "ReferenceWaspFilter.h"
#include "ResonanceMap.h"
#include "WaspFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using dfl::WaspFilter;
using namespace circuit_test;

TEST (WaspFilter, silenceKeepsTheOperatingPoint)
{
    // The cases span both revisions, three rates and pot values from 0 to 1, all in mode 0.
    struct Case { WaspFilter::Revision revision; double rate, cutoff, pot; };
    const Case cases[] = {
        { WaspFilter::REV_0, 176400.0, 1000.0, 0.0 },
        { WaspFilter::REV_0, 44100.0, 100.0, 0.5 },
        { WaspFilter::REV_0, 192000.0, 20000.0, 1.0 },
        { WaspFilter::REV_1, 176400.0, 8000.0, 0.7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "revision " << c.revision << " rate " << c.rate << " cutoff " << c.cutoff);
        WaspFilter w (c.revision);
        prepare (w, c.rate, c.cutoff, c.pot, 0.0);

        const double vs = w.getSupply();
        // At rest every node must lie strictly between ground and the supply.
        for (int i = 0; i < WaspFilter::kNodes; ++i)
        {
            EXPECT_GT (w.nodeVoltage (i), 0.0);
            EXPECT_LT (w.nodeVoltage (i), vs);
        }

        const auto stats = run<WaspFilter> (w, 4000, [] (int) { return 0.0; });
        EXPECT_LT (stats.peak, 1e-6);
        // Only these three nodes are compared with their quiescent voltages after 4000 silent
        // samples.
        for (int node : { 1, 3, 5 })
            EXPECT_NEAR (w.nodeVoltage (node), w.quiescentVoltage (node), 1e-6) << "node " << node;
    }
}

TEST (WaspFilter, modeSelectsLowBandAndHighPass)
{
    // Cutoff 1 kHz, no resonance: each mode passes its own band and stops the
    // others. The high-pass and band-pass outputs are trimmed but not yet made
    // up for their loss (the vintage filter's loss table does that).
    struct Case { double mode, hz, minDb, maxDb; };
    // Each case gives the bounds in dB on the gain of a 0.05-amplitude sine. Mode 0 must pass 100
    // Hz, mode 0.5 the 1 kHz cutoff and mode 1 10 kHz, and each mode must stop the other bands.
    const Case cases[] = {
        { 0.0, 100.0, -1.5, 1.0 },    { 0.0, 10000.0, -120.0, -30.0 },
        { 0.5, 1000.0, 0.0, 9.0 },    { 0.5, 100.0, -120.0, -8.0 }, { 0.5, 10000.0, -120.0, -8.0 },
        { 1.0, 10000.0, 0.0, 8.0 },   { 1.0, 100.0, -120.0, -25.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " at " << c.hz << " Hz");
        WaspFilter w;
        prepare (w, kRate, 1000.0, 0.0, c.mode);
        const double db = sineGainDb (w, kRate, c.hz, 0.05);
        EXPECT_GT (db, c.minDb);
        EXPECT_LT (db, c.maxDb);
    }
}

TEST (WaspFilter, cutoffAboveTheBiasLimitGivesTheLimitBias)
{
    WaspFilter w;
    w.setSampleRate (kRate);
    // The bias for 0.45 of the rate is the ceiling, so half the rate and 1e9 Hz must give exactly
    // the same value.
    const double atLimit = w.biasCurrentFor (0.45 * kRate);
    EXPECT_EQ (w.biasCurrentFor (0.5 * kRate), atLimit);
    EXPECT_EQ (w.biasCurrentFor (1e9), atLimit);
    EXPECT_LT (w.biasCurrentFor (0.25 * kRate), atLimit); // the 0.98 pi rate cap takes over near 0.32 of the rate

    // Zero and negative cutoffs fall to the 1e-13 floor, and NaN must still give a finite bias.
    EXPECT_EQ (w.biasCurrentFor (0.0), 1e-13);
    EXPECT_EQ (w.biasCurrentFor (-50.0), 1e-13);
    EXPECT_TRUE (std::isfinite (w.biasCurrentFor (std::numeric_limits<double>::quiet_NaN())));
}

TEST (WaspFilter, potAtOneReachesTheEndOfItsTaper)
{
    WaspFilter w;
    for (double pot : { 1.0, 3.0 })
    {
        // A pot of 3 must clamp to 1, giving a taper and upper conductance of exactly 1. A pot of
        // -1 must give a taper of 0.
        w.resonancePot = pot;
        w.updatePot();
        EXPECT_EQ (w.getPotTaper(), 1.0);
        EXPECT_EQ (w.getPotUpperConductance(), 1.0);
    }
    w.resonancePot = -1.0;
    w.updatePot();
    EXPECT_EQ (w.getPotTaper(), 0.0);
}

TEST (WaspFilter, inverterDerivativesMatchTheCurrent)
{
    // Points in each operating region: both devices on, P in triode, N in
    // triode, N off, P off.
    struct Point { double vin, vout; };
    const Point points[] = { { 2.2, 2.5 }, { 1.0, 4.0 }, { 4.0, 0.5 }, { 0.3, 2.0 }, { 4.9, 4.9 }, { 2.6, 1.2 } };
    WaspFilter w;
    for (const auto& p : points)
    {
        SCOPED_TRACE (testing::Message() << "vin " << p.vin << " vout " << p.vout);
        double dIn = 0.0, dOut = 0.0, a = 0.0, b = 0.0;
        w.inverter (p.vin, p.vout, dIn, dOut);
        // Central differences with a 1e-6 step. The tolerance is relative 1e-6 with a 1e-12
        // absolute floor for regions where a derivative is close to zero.
        const double h = 1e-6;
        const double numIn = (w.inverter (p.vin + h, p.vout, a, b) - w.inverter (p.vin - h, p.vout, a, b)) / (2.0 * h);
        const double numOut = (w.inverter (p.vin, p.vout + h, a, b) - w.inverter (p.vin, p.vout - h, a, b)) / (2.0 * h);
        EXPECT_NEAR (dIn, numIn, 1e-6 * std::abs (numIn) + 1e-12);
        EXPECT_NEAR (dOut, numOut, 1e-6 * std::abs (numOut) + 1e-12);
    }
}

TEST (WaspFilter, inverterAgreesWithThePlainCopyToTheBitInEveryRegion)
{
    // Both devices' regions (off, saturated, triode) and the gain floors, on
    // both supplies: the inverter's two devices are evaluated side by side in
    // one register, which must not change a single bit.
    for (const auto revision : { WaspFilter::REV_0, WaspFilter::REV_1 })
    {
        WaspFilter w (revision);
        reference::wasp::WaspFilter ref (revision == WaspFilter::REV_0 ? reference::wasp::WaspFilter::REV_0
                                                                      : reference::wasp::WaspFilter::REV_1);
        const double vs = w.getSupply();
        int mismatches = 0;
        double firstVin = 0.0, firstVout = 0.0;
        // The grid runs 1 V past both rails in steps of 0.0137 and 0.0191 V, so the off and
        // saturated regions are visited too. Only the voltages of the first mismatch are kept for
        // the message.
        for (double vin = -1.0; vin <= vs + 1.0; vin += 0.0137)
            for (double vout = -1.0; vout <= vs + 1.0; vout += 0.0191)
            {
                double dIn = 0.0, dOut = 0.0, refIn = 0.0, refOut = 0.0;
                const double i = w.inverter (vin, vout, dIn, dOut);
                const double refI = ref.inverter (vin, vout, refIn, refOut);
                // The post-increment compares the old count, so the voltages are recorded on the
                // first mismatch only.
                if (! (i == refI && dIn == refIn && dOut == refOut) && mismatches++ == 0)
                {
                    firstVin = vin;
                    firstVout = vout;
                }
            }
        EXPECT_EQ (mismatches, 0) << "revision " << revision << ", first at vin " << firstVin << ", vout " << firstVout;
    }
}

TEST (WaspFilter, solveLinearPivotsAndSolvesExactly)
{
    // Zero diagonal: only a pivoting elimination gets through.
    double a[8][8] = {};
    double x[8] = { 1.0, -2.0, 3.0, 0.5, -0.25, 4.0, -1.5, 2.0 };
    for (int i = 0; i < 8; ++i)
    {
        // Each row has entries only in columns i+1, i+3 and i+5 modulo 8, which leaves the whole
        // diagonal zero.
        a[i][(i + 1) % 8] = 2.0 + i;
        a[i][(i + 3) % 8] = 1e-3 * (i + 1);
        a[i][(i + 5) % 8] = -0.5;
    }
    double b[8] = {};
    // b is built as a times x, so once solveLinear has written its solution into b, b must equal
    // x.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            b[i] += a[i][j] * x[j];

    double m[8][8];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            m[i][j] = a[i][j];
    EXPECT_TRUE (WaspFilter::solveLinear<8> (m, b));
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (b[i], x[i], 1e-12);

    // The second row is twice the first, so the matrix is singular. solveLinear must return false
    // and still leave the right-hand side finite.
    double singular[4][4] = { { 1, 2, 0, 0 }, { 2, 4, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
    double rhs[4] = { 1, 2, 3, 4 };
    EXPECT_FALSE (WaspFilter::solveLinear<4> (singular, rhs));
    for (double v : rhs)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (WaspFilter, newtonConvergesInAFewStepsOnALoudBrightSignal)
{
    WaspFilter w;
    // The pot comes from the resonance map at knob 0.5, and the input is a full-scale 110 Hz saw
    // over 44100 samples.
    prepare (w, kRate, 1000.0, dfl::evalResonanceMap (dfl::RESONANCE_MAP_WASP, 0.5), 0.0);
    const auto stats = run<WaspFilter> (w, 44100, [] (int i) { return saw (i, 110.0, 1.0); });
    EXPECT_TRUE (stats.finite);
    EXPECT_LT (stats.meanIterations, 2.0);
    EXPECT_LE (stats.maxIterations, 8);
}

TEST (WaspFilter, survivesFullResonanceLoudInputAndFastSweeps)
{
    for (double mode : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        WaspFilter w;
        // A pot of 1.0 is full resonance, driven by the helper's loud bursts while the cutoff is
        // swept. Peak, iteration count and node voltages must each stay within bounds, the nodes
        // within 1 V of the rails.
        prepare (w, kRate, 1000.0, 1.0, mode);
        const auto stats = run<WaspFilter> (
            w, 88200, loudBursts, sweepCutoff<WaspFilter>);
        EXPECT_TRUE (stats.finite);
        EXPECT_LT (stats.peak, 50.0);
        EXPECT_LE (stats.maxIterations, 50);
        for (int i = 0; i < WaspFilter::kNodes; ++i)
        {
            EXPECT_GT (w.nodeVoltage (i), -1.0);
            EXPECT_LT (w.nodeVoltage (i), w.getSupply() + 1.0);
        }
    }
}

TEST (WaspFilter, resetReturnsToTheSameOperatingPoint)
{
    WaspFilter w;
    prepare (w, kRate, 2000.0, 0.3, 0.0);
    double before[WaspFilter::kNodes];
    for (int i = 0; i < WaspFilter::kNodes; ++i)
        before[i] = w.nodeVoltage (i);

    // A loud saw first moves the circuit away from rest, so the reset has real work to undo.
    run<WaspFilter> (w, 5000, [] (int i) { return saw (i, 300.0, 5.0); });
    w.reset();
    for (int i = 0; i < WaspFilter::kNodes; ++i)
        EXPECT_NEAR (w.nodeVoltage (i), before[i], 1e-9) << "node " << i;

    const auto stats = run<WaspFilter> (w, 1000, [] (int) { return 0.0; });
    EXPECT_LT (stats.peak, 1e-6);
}

TEST (WaspFilter, nonFiniteInputCountsAsSilence)
{
    WaspFilter w;
    prepare (w, kRate, 1000.0, 0.5, 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Non-finite input must give finite output and leave the circuit able to settle back to
    // silence.
    EXPECT_TRUE (std::isfinite (w.process (nan)));
    EXPECT_TRUE (std::isfinite (w.process (inf)));
    const auto stats = run<WaspFilter> (w, 1000, [] (int) { return 0.0; });
    EXPECT_LT (stats.peak, 1e-6);
}

// After a short note the circuit comes to rest within about a second, as the
// other types do, while its output average still holds an offset that takes
// seconds to decay. From there a skip over any stretch of silence lands where
// running it would: the output decays by restDecay() a sample from
// restOutput(), and the next note plays as after the silence run in full, to
// within -140 dB (at a deviation of 1e-8 the circuit may yet move that much).
TEST (WaspFilter, afterAShortNoteTheCircuitRestsWithinASecondAndSkippingTheRestIsRunningIt)
{
    struct Case { double cutoff, knob, mode; };
    const Case cases[] = { { 1500.0, 0.5, 0.0 }, { 400.0, 0.3, 1.0 }, { 3000.0, 0.8, 0.5 }, { 20000.0, 1.0, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz, knob " << c.knob << ", mode " << c.mode);
        WaspFilter w;
        prepare (w, kRate, c.cutoff, dfl::evalResonanceMap (dfl::RESONANCE_MAP_WASP, c.knob), c.mode);
        const int note = (int) (0.2 * kRate);
        for (int i = 0; i < note; ++i)
            w.process (saw (i, 110.0, 0.8));

        int silent = 0;
        // Silence runs until restDeviation falls below 1e-8. The ten-second cap ends the loop if
        // the circuit never settles, and the check after it then fails.
        while (w.restDeviation() >= 1e-8 && silent < (int) (10.0 * kRate))
        {
            w.process (0.0);
            ++silent;
        }
        EXPECT_LT (silent, (int) (1.0 * kRate));
        EXPECT_GT (std::abs (w.restOutput()), 1e-6); // the average is still decaying

        // The copy starts from the same rest state. skipRest jumps it over the gap of 1.5 seconds
        // plus 17 samples, while w runs every silent sample of that gap.
        WaspFilter skipped = w;
        const int gap = (int) (1.5 * kRate) + 17;
        skipped.skipRest (gap);
        const double first = w.restOutput();
        double worst = 0.0;
        for (int i = 0; i < gap; ++i)
            worst = std::max (worst, std::abs (w.process (0.0) - first * std::pow (w.restDecay(), i)));
        EXPECT_LT (worst, 1e-7);
        EXPECT_NEAR (skipped.restOutput(), w.restOutput(), 1e-7);

        worst = 0.0;
        // Both filters then play the same 220 Hz note, and their outputs are compared sample by
        // sample.
        for (int i = 0; i < note; ++i)
        {
            const double x = saw (i, 220.0, 0.8);
            worst = std::max (worst, std::abs (w.process (x) - skipped.process (x)));
        }
        EXPECT_LT (worst, 1e-7);
    }
}
