#include "ModelDrive.h"

#include <gtest/gtest.h>

// The level each model gains or loses as the resonance rises, in its pass
// band: the figures the vintage filter's makeup gain divides out (its loss
// tables), so a model that drifts from them would come out too loud or too
// quiet.

namespace
{

struct LevelCase
{
    ModelDrive::Type type;
    bool highPass;
    float resonance;
    float cutoff;       // Hz
    double hz;          // where the pass band is measured
    double expectedDb;
    double toleranceDb;
};

} // namespace

// The Wasp's input coupling capacitor makes a high-pass near 20 Hz of its own
// (-4.5 dB there), so its low-pass pass band is measured at 1 kHz below a
// 10 kHz cutoff. The MS-20's high-pass ends near 20 kHz (-2.6 dB there), so it
// is measured at 4 kHz above a 100 Hz cutoff; with resonance its low-pass is
// measured at 100 Hz, since below about 50 Hz the resonance loop's coupling
// capacitor takes its feedback away and the level dips by 0.2 dB. At full
// resonance the MS-20 oscillates by itself, which leaves a small signal beside
// the oscillation no steady level to measure.
TEST (FilterLevels, passBandLevelsFollowTheMakeupTables)
{
    using K = FilterModelBank::Type;
    const LevelCase cases[] = {
        { K::moogLadder,  false, 0.0f, 1000.0f,  20.0,    0.0,   0.1 },
        { K::moogLadder,  false, 1.0f, 1000.0f,  20.0,    0.0,   0.1 },
        { K::moogLadder,  true,  0.5f, 1000.0f,  16000.0, 9.1,   0.2 },
        { K::moogLadder,  true,  1.0f, 1000.0f,  16000.0, 13.4,  0.2 },
        { K::tb303,       false, 1.0f, 1000.0f,  250.0,   -24.7, 0.5 },
        { K::tb303,       true,  0.0f, 1000.0f,  16000.0, 0.4,   0.2 },
        { K::tb303,       true,  1.0f, 1000.0f,  16000.0, 1.3,   0.2 },
        { K::sh101Filter, false, 0.0f, 1000.0f,  20.0,    0.0,   0.1 },
        { K::sh101Filter, false, 0.5f, 1000.0f,  20.0,    -3.6,  0.1 },
        { K::sh101Filter, true,  0.5f, 1000.0f,  16000.0, -0.1,  0.1 },
        { K::waspFilter,  false, 0.0f, 10000.0f, 1000.0,  0.0,   0.1 },
        { K::waspFilter,  false, 1.0f, 10000.0f, 1000.0,  0.0,   0.1 },
        { K::waspFilter,  true,  0.0f, 1000.0f,  16000.0, 5.4,   0.1 },
        { K::waspFilter,  true,  1.0f, 1000.0f,  16000.0, 5.5,   0.1 },
        { K::ms20Filter,  false, 0.0f, 1000.0f,  20.0,    -0.1,  0.1 },
        { K::ms20Filter,  false, 0.9f, 1000.0f,  100.0,   0.0,   0.1 },
        { K::ms20Filter,  true,  0.0f, 100.0f,   4000.0,  -1.1,  0.1 },
        { K::ms20Filter,  true,  0.9f, 100.0f,   4000.0,  -1.0,  0.1 },
    };
    for (const LevelCase& c : cases)
        EXPECT_NEAR (sineLevelDb (c.type, c.highPass, c.cutoff, c.resonance, c.hz), c.expectedDb, c.toleranceDb)
            << ModelDrive::name (c.type) << (c.highPass ? " hp" : " lp") << ", resonance " << c.resonance;
}

TEST (FilterLevels, fullResonancePeaksSitAtTheCutoff)
{
    // Largest response on a fine grid around the cutoff, for each model.
    for (auto type : { FilterModelBank::moogLadder, FilterModelBank::tb303, FilterModelBank::sh101Filter })
    {
        double bestHz = 0.0, bestDb = -1000.0;
        for (double hz = 800.0; hz <= 1250.0; hz *= 1.03)
        {
            const double db = sineLevelDb (type, false, 1000.0f, 1.0f, hz);
            if (db > bestDb)
            {
                bestDb = db;
                bestHz = hz;
            }
        }
        EXPECT_NEAR (bestHz, 1000.0, 70.0) << ModelDrive::name (type);
        EXPECT_GT (bestDb - sineLevelDb (type, false, 1000.0f, 1.0f, 250.0), 15.0) << ModelDrive::name (type);
    }
}
