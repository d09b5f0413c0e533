#include "FilterCatalogue.h"
#include "LossTables.h"
#include "ResonanceMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using dfl::evalResonanceMap;
using dfl::ResonanceMap;

namespace
{
    struct NamedMap { const char* name; const ResonanceMap& map; };

    // The map of every type that has one.
    std::vector<NamedMap> catalogueMaps()
    {
        std::vector<NamedMap> maps;
        for (const auto& type : FilterCatalogue::kEntries)
            if (type.resonanceMap != nullptr)
                maps.push_back ({ type.hostName, *type.resonanceMap });
        return maps;
    }
    const std::vector<NamedMap> kMaps = catalogueMaps();
} // namespace

// The tests below check every map the catalogue names; these are the two.
TEST (ResonanceMap, theWaspAndTheMs20EachTakeTheKnobThroughTheirOwn)
{
    EXPECT_EQ (kMaps.size(), 2u);
    EXPECT_EQ (FilterCatalogue::entry (FilterCatalogue::waspFilter).resonanceMap, &dfl::RESONANCE_MAP_WASP);
    EXPECT_EQ (FilterCatalogue::entry (FilterCatalogue::ms20Filter).resonanceMap, &dfl::RESONANCE_MAP_MS20);
}

TEST (ResonanceMap, endsAtZeroAndOneAndPassesThroughEveryKnot)
{
    for (const auto& m : kMaps)
    {
        SCOPED_TRACE (m.name);
        EXPECT_EQ (evalResonanceMap (m.map, 0.0), 0.0);
        EXPECT_EQ (evalResonanceMap (m.map, 1.0), 1.0);
        for (int k = 0; k < 11; ++k)
            EXPECT_NEAR (evalResonanceMap (m.map, m.map.x[k]), m.map.y[k], 1e-15) << "knot " << k;
    }
}

TEST (ResonanceMap, isMonotoneAndSmoothAcrossKnots)
{
    for (const auto& m : kMaps)
    {
        SCOPED_TRACE (m.name);
        double last = 0.0;
        for (int i = 0; i <= 20000; ++i)
        {
            const double v = evalResonanceMap (m.map, i / 20000.0);
            ASSERT_GE (v, last) << "knob " << i / 20000.0;
            last = v;
        }

        // The slope is continuous at every interior knot (each segment uses the
        // knot's own slope on both sides).
        for (int k = 1; k < 10; ++k)
        {
            const double x = m.map.x[k], h = 1e-7;
            const double left = (evalResonanceMap (m.map, x) - evalResonanceMap (m.map, x - h)) / h;
            const double right = (evalResonanceMap (m.map, x + h) - evalResonanceMap (m.map, x)) / h;
            EXPECT_NEAR (left, right, 1e-4 * (std::abs (left) + 1.0)) << "knot " << k;
        }
    }
}

TEST (ResonanceMap, knobOutsideTheRangeIsClamped)
{
    for (const auto& m : kMaps)
    {
        SCOPED_TRACE (m.name);
        EXPECT_EQ (evalResonanceMap (m.map, -0.3), 0.0);
        EXPECT_EQ (evalResonanceMap (m.map, -1e300), 0.0);
        EXPECT_EQ (evalResonanceMap (m.map, 1.5), 1.0);
        EXPECT_EQ (evalResonanceMap (m.map, std::numeric_limits<double>::infinity()), 1.0);
        EXPECT_EQ (evalResonanceMap (m.map, std::numeric_limits<double>::quiet_NaN()), 0.0);
    }
}

// The taper ends a hair above 1: the circuit models hold it to 1, the TB-303's
// tables take it as it is, so a helper that clamped it would change the TB-303
// at full resonance.
TEST (ResonancePotTaper, isLogarithmicAndEndsJustPastOne)
{
    EXPECT_EQ (dfl::resonancePotTaper (0.0), 0.0);
    EXPECT_NEAR (dfl::resonancePotTaper (0.5), 0.214853, 1e-6);
    const double end = dfl::resonancePotTaper (1.0);
    EXPECT_GT (end, 1.0);
    EXPECT_LT (end, 1.0 + 1e-6);
}

TEST (ResonancePotTaper, positionOutsideTheTravelCountsAsItsEnd)
{
    EXPECT_EQ (dfl::resonancePotTaper (-0.5), 0.0);
    EXPECT_EQ (dfl::resonancePotTaper (std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ (dfl::resonancePotTaper (3.0), dfl::resonancePotTaper (1.0));
}

TEST (LossTables, makeupGainCancelsTheTabulatedLoss)
{
    struct Case { int type; bool highPass; float resonance; float gain; };
    const Case cases[] = {
        { 2, false, 1.0f, 17.1791f },   // TB-303 low-pass, full resonance: +24.7 dB
        { 1, true, 1.0f, 0.213796f },   // Moog high-pass, full resonance: -13.4 dB
        { 2, false, 0.05f, 1.42889f },  // halfway between -1.6 and -4.6 dB
        { 4, true, 0.0f, 0.537032f },   // Wasp high-pass: -5.4 dB
        { 0, false, 0.7f, 1.0f },       // Off
        { 2, false, 3.0f, 17.1791f },   // resonance clamped to 1
        { 2, false, -1.0f, 1.20227f },  // and to 0
        { 9, false, 0.5f, 1.0f },       // no such type
    };
    for (const auto& c : cases)
        EXPECT_NEAR (dfl::lossMakeupGain (c.type, c.highPass, c.resonance), c.gain, 1e-4f * c.gain)
            << "type " << c.type << (c.highPass ? " HP" : " LP") << " resonance " << c.resonance;
}
