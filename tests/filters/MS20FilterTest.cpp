/*
 * Tests the MS-20 circuit model through the shared circuit_test helpers: the table that turns a
 * cutoff into a control voltage, how cutoffs beyond the table are held at its ends, the operating
 * point kept in silence, the per-mode pass bands, the resonance pot's taper, and how the nonlinear
 * solver and the amplifier behave under huge, bright or non-finite input. Each test prepares a
 * fresh filter, so no state carries between them.
 */
#include "CircuitModelHelpers.h"
#include "MS20Filter.h"
#include "ResonanceMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dfl::MS20Filter;
using namespace circuit_test;

namespace
{
    // Corner frequency that entry i is meant to give: entries are spaced evenly in log frequency,
    // so entry 0 gives exp(lnCornerMin) and each step multiplies by exp(lnCornerStep).
    double tableCornerHz (int i)
    {
        return std::exp (MS20Filter::lnCornerMin + i * MS20Filter::lnCornerStep);
    }
} // namespace

TEST (MS20Filter, controlVoltageTablePutsTheCoreCornerWhereAsked)
{
    const MS20Filter m;
    // Both ends of the table and points between them are checked.
    for (int i : { 0, 1, 30, 55, 80, 100, 108, 109 })
    {
        double w[4] = { 0.55, 0.0, 0.0, 0.0 };
        // k35CornerAt gives an angular corner; dividing by 2π gives Hz to compare with the table's
        // target.
        const double hz = m.k35CornerAt (m.tableEntry (i), w) / (2.0 * kPi);
        EXPECT_NEAR (hz / tableCornerHz (i), 1.0, 2e-3) << "entry " << i;
    }
    // Entries must rise strictly with the index, so a higher cutoff never maps to a lower or equal
    // voltage.
    for (int i = 1; i < MS20Filter::kTableSize; ++i)
        EXPECT_GT (m.tableEntry (i), m.tableEntry (i - 1)) << "entry " << i;
}

TEST (MS20Filter, cutoffOutsideTheTableUsesItsEnds)
{
    MS20Filter m;
    m.setSampleRate (400000.0); // high enough that 100 kHz is not limited by the rate
    for (double hz : { 5.0, 1.0, 0.0, -20.0 })
        EXPECT_NEAR (m.controlVoltageFor (hz), m.tableEntry (0), 1e-9) << hz << " Hz";
    // Only finiteness is asked of a NaN cutoff, not which end of the table it lands on.
    EXPECT_TRUE (std::isfinite (m.controlVoltageFor (std::numeric_limits<double>::quiet_NaN())));
    // Anything even slightly above 100 kHz must give the last entry.
    for (double hz : { 100000.0 * 1.0001, 150000.0, 1e9 })
        EXPECT_NEAR (m.controlVoltageFor (hz), m.tableEntry (MS20Filter::kTableSize - 1), 1e-9) << hz << " Hz";
}

TEST (MS20Filter, silenceKeepsTheOperatingPoint)
{
    struct Case { double rate, cutoff, pot; };
    const Case cases[] = { { 176400.0, 1000.0, 0.0 }, { 44100.0, 100.0, 0.5 }, { 192000.0, 20000.0, 0.9 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "rate " << c.rate << " cutoff " << c.cutoff);
        MS20Filter m;
        prepare (m, c.rate, c.cutoff, c.pot, 0.0);
        double start[6];
        for (int i = 0; i < 6; ++i)
            start[i] = m.nodeVoltage (i);
        // Node 3 must start exactly at the quiescent value the model reports.
        EXPECT_EQ (start[3], m.quiescentNode3());

        // After 4000 samples of silence, the output must stay below 1e-9 and every node within
        // 1e-9 of where it started.
        const auto stats = run<MS20Filter> (m, 4000, [] (int) { return 0.0; });
        EXPECT_LT (stats.peak, 1e-9);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (m.nodeVoltage (i), start[i], 1e-9) << "node " << i;
    }
}

TEST (MS20Filter, modeSelectsInjectionAndNormalisation)
{
    // Cutoff 1 kHz, no resonance: each mode is normalised to about 0 dB in its
    // pass band and stops the others.
    struct Case { double mode, hz, minDb, maxDb; };
    // Mode 0 passes 100 Hz and stops 10 kHz, mode 0.5 passes 1 kHz and stops both sides, and mode
    // 1 passes 10 kHz and stops 100 Hz.
    const Case cases[] = {
        { 0.0, 100.0, -1.0, 1.0 },    { 0.0, 10000.0, -120.0, -30.0 },
        { 0.5, 1000.0, -1.5, 1.5 },   { 0.5, 100.0, -120.0, -8.0 }, { 0.5, 10000.0, -120.0, -8.0 },
        { 1.0, 10000.0, -2.0, 1.0 },  { 1.0, 100.0, -120.0, -15.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " at " << c.hz << " Hz");
        MS20Filter m;
        prepare (m, kRate, 1000.0, 0.0, c.mode);
        const double db = sineGainDb (m, kRate, c.hz, 0.05);
        EXPECT_GT (db, c.minDb);
        EXPECT_LT (db, c.maxDb);
    }
}

TEST (MS20Filter, potAtOneReachesTheEndOfItsTaper)
{
    MS20Filter m;
    // A pot at 1 must map to a taper of exactly 1, and a NaN pot to 0.
    m.resonancePot = 1.0;
    m.updatePot();
    EXPECT_EQ (m.getPotTaper(), 1.0);
    m.resonancePot = std::numeric_limits<double>::quiet_NaN();
    m.updatePot();
    EXPECT_EQ (m.getPotTaper(), 0.0);
}

TEST (MS20Filter, aVeryLargeInputDrivesTheAmplifierHardAndTheLoopSettlesAfterwards)
{
    // 3000 times full scale: far beyond anything the processor can deliver.
    MS20Filter m;
    prepare (m, kRate, 1000.0, 0.0, 0.0);
    double amp = 0.0;
    // The observer records the largest amplifier output over every sample of the 100 Hz drive.
    const auto stats = run<MS20Filter> (m, 17640, [] (int i) { return 3000.0 * std::sin (2.0 * kPi * 100.0 * i / kRate); },
                                        [&] (MS20Filter& f, int) { amp = std::max (amp, std::abs (f.amplifierOutput())); });
    EXPECT_TRUE (stats.finite);
    EXPECT_GT (amp, 10.0);
    EXPECT_LE (amp, 13.5);

    // Two seconds of silence at 176400 Hz must bring the output back below 1e-3.
    const auto after = run<MS20Filter> (m, 2 * 176400, [] (int) { return 0.0; });
    EXPECT_TRUE (after.finite);
    EXPECT_LT (std::abs (m.process (0.0)), 1e-3);
}

TEST (MS20Filter, anOverloadToTheAmplifierLimitStaysFinite)
{
    MS20Filter m;
    prepare (m, kRate, 1000.0, 0.0, 0.0);
    double amp = 0.0;
    bool stateFinite = true;
    const auto stats = run<MS20Filter> (m, 88200, [] (int i) { return 1e4 * std::sin (2.0 * kPi * 1000.0 * i / kRate); },
                                        [&] (MS20Filter& f, int) {
                                            amp = std::max (amp, std::abs (f.amplifierOutput()));
                                            for (int n = 0; n < 6; ++n)
                                                stateFinite = stateFinite && std::isfinite (f.nodeVoltage (n));
                                        });
    EXPECT_TRUE (stats.finite);
    EXPECT_TRUE (stateFinite);
    EXPECT_GT (amp, 13.4);
    EXPECT_LE (amp, 13.5);
    // Even at the amplifier limit, the solver must need no more than 32 iterations on any sample.
    EXPECT_LE (stats.maxIterations, 32);
    EXPECT_LT (stats.peak, 13.5 * 2.0 / (0.8 * 0.22)); // the output is bounded by the clipped amplifier
}

TEST (MS20Filter, newtonConvergesInAFewStepsOnALoudBrightSignal)
{
    MS20Filter m;
    // The pot is set from the MS-20 resonance map at half travel.
    prepare (m, kRate, 1000.0, dfl::evalResonanceMap (dfl::RESONANCE_MAP_MS20, 0.5), 0.0);
    const auto stats = run<MS20Filter> (m, 44100, [] (int i) { return saw (i, 110.0, 1.0); });
    EXPECT_TRUE (stats.finite);
    EXPECT_LT (stats.meanIterations, 2.5);
    EXPECT_LE (stats.maxIterations, 8);
}

TEST (MS20Filter, survivesFullResonanceLoudInputAndFastSweeps)
{
    for (double mode : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode);
        MS20Filter m;
        prepare (m, kRate, 1000.0, 1.0, mode);
        const auto stats = run<MS20Filter> (
            m, 88200, loudBursts, sweepCutoff<MS20Filter>);
        EXPECT_TRUE (stats.finite);
        EXPECT_LT (stats.peak, 50.0);
        EXPECT_LE (stats.maxIterations, 32);
        // The amplifier must end the run within its 13.5 limit.
        EXPECT_LE (std::abs (m.amplifierOutput()), 13.5);
    }
}

TEST (MS20Filter, nonFiniteInputCountsAsSilence)
{
    MS20Filter m;
    prepare (m, kRate, 1000.0, 0.5, 0.0);
    EXPECT_TRUE (std::isfinite (m.process (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isfinite (m.process (-std::numeric_limits<double>::infinity())));
    // Silence after the non-finite samples must stay below 1e-9, so they left nothing behind in
    // the state.
    const auto stats = run<MS20Filter> (m, 1000, [] (int) { return 0.0; });
    EXPECT_LT (stats.peak, 1e-9);
}
