/*
 * Checks that ModeWeights::of cross-fades linearly from pure low-pass at 0 through pure band-pass
 * at 0.5 to pure high-pass at 1, with exact weights, and that a NaN mode gives pure band-pass.
 */
#include "ModeWeights.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ModeWeights, blendLowPassBandPassAndHighPassAlongTheMode)
{
    struct Case { double mode, lo, bp, hi; };
    const Case cases[] = {
        { 0.0, 1.0, 0.0, 0.0 },   { 0.25, 0.5, 0.5, 0.0 }, { 0.5, 0.0, 1.0, 0.0 },
        { 0.75, 0.0, 0.5, 0.5 },  { 1.0, 0.0, 0.0, 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 0.0 },
    };
    for (const Case& c : cases)
    {
        const dfl::ModeWeights w = dfl::ModeWeights::of (c.mode);
        EXPECT_EQ (w.lo, c.lo) << "mode " << c.mode;
        EXPECT_EQ (w.bp, c.bp) << "mode " << c.mode;
        EXPECT_EQ (w.hi, c.hi) << "mode " << c.mode;
    }
}
