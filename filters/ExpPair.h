#pragma once

#include <bit>
#include <cstdint>

namespace dfl
{
    // exp(x) and exp(-x) together, for |x| <= 708 (both results normal
    // doubles), each within 1.5 units in the last place of the exact value
    // (measured largest: see ExpPairTest). Cheaper than one library exp and a
    // division: both share one range reduction and one polynomial, split into
    // its even and odd parts.
    //
    // x = k ln2 + r with k an integer and |r| <= ln2 / 2; exp(+-r) = 1 + (+-r
    // + (r^2 E(r^2) +- r^3 O(r^2))), the Taylor series to the r^13 term (the
    // first term left out is below 4e-18 of the result), with the small parts
    // summed first so that the final addition of 1 rounds once. The results
    // are scaled by 2^k and 2^-k through their exponent bits. Needs the
    // default rounding mode (round to nearest).
    [[gnu::always_inline]] inline void expPair (double x, double& plus, double& minus)
    {
        constexpr double kLog2e = 1.4426950408889634;
        constexpr double kLn2Hi = 6.93147180369123816490e-01; // trailing zeros: k kLn2Hi is exact
        constexpr double kLn2Lo = 1.90821492927058770002e-10;
        constexpr double kShifter = 6755399441055744.0;       // 1.5 2^52: adding it rounds to an integer

        const double shifted = x * kLog2e + kShifter;
        const double k = shifted - kShifter;
        // The low bits of the shifted sum hold k in two's complement.
        const std::int64_t ki = (std::int32_t) (std::uint32_t) std::bit_cast<std::uint64_t> (shifted);
        const double r = (x - k * kLn2Hi) - k * kLn2Lo;

        const double z = r * r;
        const double z2 = z * z;
        // E(z) = 1/2 + z/4! + ... + z^5/12!, O(z) = 1/3! + z/5! + ... + z^5/13!, in Estrin's form.
        const double e = (1.0 / 2.0 + z * (1.0 / 24.0)) + z2 * ((1.0 / 720.0 + z * (1.0 / 40320.0))
                                                            + z2 * (1.0 / 3628800.0 + z * (1.0 / 479001600.0)));
        const double o = (1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * ((1.0 / 5040.0 + z * (1.0 / 362880.0))
                                                             + z2 * (1.0 / 39916800.0 + z * (1.0 / 6227020800.0)));
        const double even = z * e;
        const double odd = z * r * o;
        const double ePlus = 1.0 + (r + (even + odd));
        const double eMinus = 1.0 + (-r + (even - odd));

        const double up = std::bit_cast<double> ((std::uint64_t) (1023 + ki) << 52);
        const double down = std::bit_cast<double> ((std::uint64_t) (1023 - ki) << 52);
        plus = ePlus * up;
        minus = eMinus * down;
    }
} // namespace dfl
