#include "ChipPitch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pss
{

namespace
{
    constexpr int kStepsPerOctave = 384;
    constexpr int kHighestBlock = 7;
    constexpr int kMaxFnum = 8191;              // 13 bits
    constexpr int kRomTopPitch = 3744;          // from here on the ROM path holds its fnum
    constexpr int kRomTopFnum = 8054;           // the fnum of kRomTopPitch; keeps fnum within 13 bits
    constexpr int kLowestOctave = -4;           // fine pitches are held within these octaves
    constexpr int kOctaveAboveHighest = 14;

    // 2^x for x in [0, 1]: the exponential series of x ln 2, which has
    // converged to double precision long before the last term.
    constexpr double exp2Fraction (double x)
    {
        const double y = x * std::numbers::ln2;
        double term = 1.0, sum = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= y / k;
            sum += term;
        }
        return sum;
    }

    // The rule behind the ROM fnum table, in units of 2^-16 fnum, one entry per
    // 1/32 semitone and one more for the next octave's start.
    constexpr std::array<std::int64_t, kStepsPerOctave + 1> kRuleFnum = [] {
        std::array<std::int64_t, kStepsPerOctave + 1> t {};
        for (int i = 0; i <= kStepsPerOctave; ++i)
            t[std::size_t (i)] = std::int64_t (rom::kFnumAtOctaveStart * exp2Fraction (i / double (kStepsPerOctave))
                                                   * double (ChipPitch::kFineStep) + 0.5);
        return t;
    }();

    constexpr std::int64_t floorDiv (std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }
} // namespace

ChipPitch ChipPitch::ofSteps (int p)
{
    const int q = std::clamp (p, 0, 4095);
    const int octave = q / kStepsPerOctave;
    const int step = q - kStepsPerOctave * octave;
    const int fnum = rom::kFnumTable[std::size_t (step)];

    if (p < kStepsPerOctave)
        return { 0, fnum >> 1 };
    if (p < (kHighestBlock + 2) * kStepsPerOctave)
        return { octave - 1, fnum };
    if (p < kRomTopPitch)
        return { kHighestBlock, fnum << 1 };
    return { kHighestBlock, kRomTopFnum };
}

ChipPitch ChipPitch::ofFinePitch (std::int64_t fine)
{
    fine = std::clamp (fine, std::int64_t (kLowestOctave) * kStepsPerOctave * kFineStep,
                       std::int64_t (kOctaveAboveHighest) * kStepsPerOctave * kFineStep - 1);
    const std::int64_t whole = fine >> kFineBits;
    const std::int64_t fraction = fine & (kFineStep - 1);
    const std::int64_t octave = floorDiv (whole, kStepsPerOctave);
    const std::size_t step = std::size_t (whole - kStepsPerOctave * octave);

    // The rule's fnum in 2^-16 units at the block the keyboard uses for this
    // octave, moved by the octaves that block cannot reach.
    const std::int64_t lo = kRuleFnum[step], hi = kRuleFnum[step + 1];
    std::int64_t target = lo + (((hi - lo) * fraction + kFineStep / 2) >> kFineBits);
    const int block = int (std::clamp<std::int64_t> (octave - 1, 0, kHighestBlock));
    const int beyond = int (octave - 1) - block;
    target = beyond >= 0 ? target << beyond : target >> -beyond;

    // Below block 3 the chip keeps only the top bits of fnum << block: round
    // the frequency it keeps, then take the fnum among those that give it
    // which lies nearest the rule's.
    const int dropped = std::max (0, 3 - block);
    const std::int64_t kept = (target + (std::int64_t (1) << (kFineBits + dropped - 1))) >> (kFineBits + dropped);
    const std::int64_t nearest = (target + kFineStep / 2) >> kFineBits;
    const std::int64_t fnum = std::clamp (nearest, kept << dropped, ((kept + 1) << dropped) - 1);
    return { block, int (std::min<std::int64_t> (fnum, kMaxFnum)) };
}

std::int64_t ChipPitch::finePitchOf (double hz)
{
    const double limit = double (kOctaveAboveHighest) * kStepsPerOctave * double (kFineStep);
    if (!(hz > 0.0)) // 0, negative or NaN: as low as it goes
        return std::int64_t (-limit);
    const double fine = std::log2 (hz / pitchZeroHz()) * kStepsPerOctave * double (kFineStep);
    return std::int64_t (std::llround (std::clamp (fine, -limit, limit)));
}

} // namespace pss
