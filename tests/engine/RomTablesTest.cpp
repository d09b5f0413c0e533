/*
 * Checks the pss::rom tables against literal rows: the frequency-number table against its
 * exponential rule, the velocity attenuation table, and the low and high key-scaling curves. Rows
 * are written as space-separated text, which parseRow turns into integers before each table is
 * compared entry by entry.
 */
#include "RomTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace
{

using namespace pss::rom;

std::vector<int> parseRow (const std::string& text, std::size_t length)
{
    std::vector<int> values;
    // "all 0" is shorthand for length zeros; length is used only here, and other rows take their
    // size from the text, which callers then check.
    if (text == "all 0")
        return std::vector<int> (length, 0);
    std::istringstream in (text);
    int v;
    // Stops at the first token that is not an integer, so a typo shortens the row and the size
    // assertion catches it.
    while (in >> v)
        values.push_back (v);
    return values;
}

TEST (RomTables, FnumTableFollowsItsRuleExceptEntry257)
{
    for (int i = 0; i < 384; ++i)
    {
        // 384 entries span one octave: entry 288 is 2394.41 * 2^0.75, about 4026.9, rounded to
        // 4027; entry 257 is expected to be 3838 instead of its rule value.
        const long rule = std::lround (2394.41 * std::exp2 (i / 384.0));
        EXPECT_EQ (kFnumTable[std::size_t (i)], i == 257 ? 3838 : rule) << i;
    }
    EXPECT_EQ (kFnumTable[0], 2394);
    EXPECT_EQ (kFnumTable[288], 4027);
    EXPECT_EQ (kFnumTable[383], 4780);
}

TEST (RomTables, VelocityAttenuationRows)
{
    const char* rows[8] = {
        "31 31 31 30 29 28 27 26 26 25 24 24 23 22 22 21", "21 20 20 19 19 19 18 18 17 17 17 16 16 16 15 15",
        "15 15 14 14 14 13 13 13 13 12 12 12 12 12 11 11", "11 11 11 10 10 10 10 10 9 9 9 9 9 9 8 8",
        "8 8 8 8 7 7 7 7 7 7 6 6 6 6 6 6",                 "5 5 5 5 5 5 5 4 4 4 4 4 4 4 3 3",
        "3 3 3 3 3 3 2 2 2 2 2 2 2 2 2 1",                 "1 1 1 1 1 1 0 0 0 0 0 0 0 0 0 0",
    };
    for (int r = 0; r < 8; ++r)
    {
        const auto row = parseRow (rows[r], 16);
        ASSERT_EQ (row.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (kVelocityAttenuation[std::size_t (16 * r + i)], row[std::size_t (i)]) << 16 * r + i;
    }
    // Softer never attenuates less.
    for (int v = 1; v < 128; ++v)
        EXPECT_LE (kVelocityAttenuation[std::size_t (v)], kVelocityAttenuation[std::size_t (v - 1)]);
}

TEST (RomTables, KeyScalingCurves)
{
    const char* low[16] = {
        "all 0",
        "-22 -22 -21 -21 -20 -20 -19 -18 -16 -15 -14 -12 -11 -9 -7 -6 -4 -2",
        "-18 -18 -17 -17 -16 -16 -15 -14 -13 -12 -11 -10 -9 -7 -6 -4 -3 -2",
        "-14 -14 -13 -13 -12 -12 -11 -11 -10 -9 -8 -7 -6 -5 -4 -3 -2 -1",
        "-11 -11 -11 -10 -10 -9 -9 -8 -8 -7 -6 -6 -5 -4 -3 -3 -2 -1",
        "-8 -8 -8 -7 -7 -7 -6 -6 -5 -5 -5 -4 -4 -3 -2 -2 -1 -1",
        "-5 -5 -5 -4 -4 -4 -4 -4 -3 -3 -3 -2 -2 -2 -1 -1 -1 0",
        "-3 -3 -3 -3 -3 -3 -2 -2 -2 -2 -2 -2 -1 -1 -1 -1 0 0",
        "3 3 3 3 2 2 2 2 2 2 1 1 1 1 1 0 0 0",
        "6 6 5 5 5 4 4 4 3 3 3 2 2 2 1 1 1 0",
        "9 9 8 8 7 7 6 6 5 5 4 3 3 2 2 2 1 0",
        "13 12 12 11 10 9 9 8 7 6 6 5 4 4 3 2 1 1",
        "19 18 17 16 15 14 13 11 10 9 8 7 6 5 4 3 2 1",
        "26 25 24 22 21 19 18 16 15 13 12 10 9 7 5 4 2 1",
        "31 29 28 26 24 22 21 19 17 15 14 12 10 8 7 5 3 1",
        "35 33 31 29 27 25 23 21 19 17 15 13 11 9 7 5 3 1",
    };
    const char* high[16] = {
        "all 0",
        "0 0 -1 -2 -2 -2 -3 -3 -4 -5 -5 -6 -6 -7 -7 -8 -8 -9 -9 -10 -10 -11",
        "0 0 -1 -1 -1 -2 -2 -2 -3 -3 -3 -4 -4 -4 -5 -5 -5 -6 -6 -6 -6 -6",
        "0 0 0 0 -1 -1 -1 -1 -1 -2 -2 -2 -2 -2 -2 -3 -3 -3 -3 -3 -3 -3",
        "0 0 0 0 1 1 1 1 1 2 2 2 2 2 2 3 3 3 3 3 3 3",
        "0 0 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5 6 6 6 7 7",
        "0 0 1 2 2 2 3 3 4 5 5 6 6 7 7 8 8 9 9 10 10 11",
        "0 1 2 2 3 4 5 5 6 7 8 8 9 10 11 11 12 13 14 14 15 16",
        "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21",
        "0 1 3 4 5 7 8 9 11 12 13 15 16 17 19 20 21 23 24 25 27 28",
        "0 2 3 5 7 8 10 12 13 15 17 18 20 22 23 25 27 28 30 32 34 35",
        "0 0 0 0 1 1 1 1 1 2 2 2 3 3 4 4 5 6 7 8 9 10",
        "0 0 0 1 1 1 2 2 2 3 3 4 5 6 6 7 9 10 11 12 13 14",
        "0 0 1 1 1 2 2 3 3 4 5 6 7 8 9 10 12 13 15 16 17 18",
        "0 0 1 1 2 2 3 4 4 5 6 8 9 10 12 14 16 18 21 23 25 27",
        "0 0 1 2 2 3 4 5 6 7 8 10 11 13 15 18 20 23 27 29 32 35",
    };
    for (int curve = 0; curve < 16; ++curve)
    {
        const auto lo = parseRow (low[curve], 18);
        const auto hi = parseRow (high[curve], 22);
        ASSERT_EQ (lo.size(), 18u);
        ASSERT_EQ (hi.size(), 22u);
        // Every curve has 32 slots, and those past the 18 listed low values or the 22 listed high
        // values must be zero.
        for (int i = 0; i < 32; ++i)
        {
            EXPECT_EQ (kLksLow[curve][i], i < 18 ? lo[std::size_t (i)] : 0) << curve << "," << i;
            EXPECT_EQ (kLksHigh[curve][i], i < 22 ? hi[std::size_t (i)] : 0) << curve << "," << i;
        }
    }
}

} // namespace
