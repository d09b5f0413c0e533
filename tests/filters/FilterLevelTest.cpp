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
    ModelDrive::Kind kind;
    bool highPass;
    float resonance;
    double hz;          // where the pass band is measured (cutoff 1000 Hz)
    double expectedDb;
    double toleranceDb;
};

} // namespace

TEST (FilterLevels, pass_band_levels_follow_the_makeup_tables)
{
    using K = ModelDrive::Kind;
    const LevelCase cases[] = {
        { K::moog,  false, 0.0f, 20.0,    0.0,   0.1 },
        { K::moog,  false, 1.0f, 20.0,    0.0,   0.1 },
        { K::moog,  true,  0.5f, 16000.0, 9.1,   0.2 },
        { K::moog,  true,  1.0f, 16000.0, 13.4,  0.2 },
        { K::tb303, false, 1.0f, 250.0,   -24.7, 0.5 },
        { K::tb303, true,  0.0f, 16000.0, 0.4,   0.2 },
        { K::tb303, true,  1.0f, 16000.0, 1.3,   0.2 },
        { K::sh101, false, 0.0f, 20.0,    0.0,   0.1 },
        { K::sh101, false, 0.5f, 20.0,    -3.6,  0.1 },
        { K::sh101, true,  0.5f, 16000.0, -0.1,  0.1 },
    };
    for (const LevelCase& c : cases)
        EXPECT_NEAR (sineLevelDb (c.kind, c.highPass, 1000.0f, c.resonance, c.hz), c.expectedDb, c.toleranceDb)
            << ModelDrive::name (c.kind) << (c.highPass ? " hp" : " lp") << ", resonance " << c.resonance;
}

TEST (FilterLevels, full_resonance_peaks_sit_at_the_cutoff)
{
    // Largest response on a fine grid around the cutoff, for each model.
    for (auto kind : { ModelDrive::Kind::moog, ModelDrive::Kind::tb303, ModelDrive::Kind::sh101 })
    {
        double bestHz = 0.0, bestDb = -1000.0;
        for (double hz = 800.0; hz <= 1250.0; hz *= 1.03)
        {
            const double db = sineLevelDb (kind, false, 1000.0f, 1.0f, hz);
            if (db > bestDb)
            {
                bestDb = db;
                bestHz = hz;
            }
        }
        EXPECT_NEAR (bestHz, 1000.0, 70.0) << ModelDrive::name (kind);
        EXPECT_GT (bestDb - sineLevelDb (kind, false, 1000.0f, 1.0f, 250.0), 15.0) << ModelDrive::name (kind);
    }
}
