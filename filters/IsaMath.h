#pragma once

#include <cstdint>
#include <cstring>

// The per-sample code of the circuit models is compiled twice: once for
// baseline x86-64 (SSE2) and once, in FilterKernelsAvx2.cpp, for processors
// with AVX2 and FMA; FilterKernels picks one at load. Everything that is
// compiled into both lives in an inline namespace named after the instruction
// set of the unit that compiles it, so that the linker never takes one unit's
// copy of an inline function for the other's: code reads dfl::IsaMath, and
// each unit gets its own. The solvers are templates on IsaMath for the same
// reason.
#if defined(__AVX2__) && defined(__FMA__)
#define CORVANE_ISA avx2fma
#else
#define CORVANE_ISA baseline
#endif

namespace dfl
{
inline namespace CORVANE_ISA
{
    // Vectors of doubles and the elementary functions the models need on
    // them. V2 holds two lanes, V4 four: one register each in the AVX2 build
    // (with products and sums fused where the compiler can), and in the
    // baseline build V4 is two SSE2 pairs side by side. Lane masks are
    // integer vectors, all ones where a comparison holds.
    struct IsaMath
    {
        using V2 = double __attribute__ ((vector_size (16)));
        using M2 = std::int64_t __attribute__ ((vector_size (16)));

#if defined(__AVX2__) && defined(__FMA__)
        static constexpr const char* kName = "AVX2+FMA";
        using V4 = double __attribute__ ((vector_size (32)));
        using M4 = std::int64_t __attribute__ ((vector_size (32)));
#else
        static constexpr const char* kName = "baseline";

        // The compiler lowers four-lane vectors to pairs poorly (through
        // memory); these pairs stay in registers.
        struct M4
        {
            M2 lo, hi;
            friend M4 operator& (M4 a, M4 b) { return { a.lo & b.lo, a.hi & b.hi }; }
            friend M4 operator| (M4 a, M4 b) { return { a.lo | b.lo, a.hi | b.hi }; }
            friend M4 operator~ (M4 a) { return { ~a.lo, ~a.hi }; }
        };
        struct V4
        {
            V2 lo {}, hi {};
            V4() = default;
            V4 (V2 l, V2 h) : lo (l), hi (h) {}
            V4 (double a, double b, double c, double d) : lo (V2 { a, b }), hi (V2 { c, d }) {}
            double operator[] (int i) const { return i < 2 ? lo[i] : hi[i - 2]; }

            friend V4 operator+ (V4 a, V4 b) { return { a.lo + b.lo, a.hi + b.hi }; }
            friend V4 operator- (V4 a, V4 b) { return { a.lo - b.lo, a.hi - b.hi }; }
            friend V4 operator* (V4 a, V4 b) { return { a.lo * b.lo, a.hi * b.hi }; }
            friend V4 operator/ (V4 a, V4 b) { return { a.lo / b.lo, a.hi / b.hi }; }
            friend V4 operator+ (V4 a, double b) { return { a.lo + b, a.hi + b }; }
            friend V4 operator- (V4 a, double b) { return { a.lo - b, a.hi - b }; }
            friend V4 operator* (V4 a, double b) { return { a.lo * b, a.hi * b }; }
            friend V4 operator+ (double a, V4 b) { return { a + b.lo, a + b.hi }; }
            friend V4 operator- (double a, V4 b) { return { a - b.lo, a - b.hi }; }
            friend V4 operator* (double a, V4 b) { return { a * b.lo, a * b.hi }; }
            friend V4 operator/ (double a, V4 b) { return { a / b.lo, a / b.hi }; }
            friend V4 operator- (V4 a) { return { -a.lo, -a.hi }; }
            friend M4 operator< (V4 a, V4 b) { return { a.lo < b.lo, a.hi < b.hi }; }
            friend M4 operator> (V4 a, V4 b) { return { a.lo > b.lo, a.hi > b.hi }; }
            friend M4 operator<= (V4 a, V4 b) { return { a.lo <= b.lo, a.hi <= b.hi }; }
            friend M4 operator< (V4 a, double b) { return { a.lo < b, a.hi < b }; }
            friend M4 operator> (V4 a, double b) { return { a.lo > b, a.hi > b }; }
        };
#endif

        // Loads, stores and lane-wise helpers.
        static V2 load2 (const double* p)
        {
            V2 v;
            std::memcpy (&v, p, sizeof v);
            return v;
        }
        static void store (double* p, V2 v) { std::memcpy (p, &v, sizeof v); }
        static V2 splat2 (double a) { return V2 { a, a }; }
        static V2 select (M2 mask, V2 a, V2 b) { return (V2) (((M2) a & mask) | ((M2) b & ~mask)); }
        static V2 abs (V2 a) { return (V2) ((M2) a & ~(M2) V2 { -0.0, -0.0 }); }
        static V2 copySign (V2 a, V2 s)
        {
            const M2 sign = (M2) V2 { -0.0, -0.0 };
            return (V2) (((M2) a & ~sign) | ((M2) s & sign));
        }
        // The smaller and the larger lane by lane; where a lane of either is
        // NaN, b's lane.
        static V2 min (V2 a, V2 b) { return a < b ? a : b; }
        static V2 max (V2 a, V2 b) { return a > b ? a : b; }
        // a held to [lo, hi]; NaN stays NaN.
        static V2 clamp (V2 a, double lo, double hi)
        {
            a = a < lo ? splat2 (lo) : a;
            return a > hi ? splat2 (hi) : a;
        }
        static bool all (M2 mask) { return (mask[0] & mask[1]) != 0; }
        static bool any (M2 mask) { return (mask[0] | mask[1]) != 0; }

#if defined(__AVX2__) && defined(__FMA__)
        static V4 load4 (const double* p)
        {
            V4 v;
            std::memcpy (&v, p, sizeof v);
            return v;
        }
        static void store (double* p, V4 v) { std::memcpy (p, &v, sizeof v); }
        static V4 splat4 (double a) { return V4 { a, a, a, a }; }
        static V4 select (M4 mask, V4 a, V4 b) { return (V4) (((M4) a & mask) | ((M4) b & ~mask)); }
        static V4 abs (V4 a) { return (V4) ((M4) a & ~(M4) splat4 (-0.0)); }
        static V4 copySign (V4 a, V4 s)
        {
            const M4 sign = (M4) splat4 (-0.0);
            return (V4) (((M4) a & ~sign) | ((M4) s & sign));
        }
        static V4 min (V4 a, V4 b) { return a < b ? a : b; }
        static V4 max (V4 a, V4 b) { return a > b ? a : b; }
        static V4 clamp (V4 a, double lo, double hi)
        {
            a = a < lo ? splat4 (lo) : a;
            return a > hi ? splat4 (hi) : a;
        }
        static bool all (M4 mask) { return ((mask[0] & mask[1]) & (mask[2] & mask[3])) != 0; }
        static bool any (M4 mask) { return ((mask[0] | mask[1]) | (mask[2] | mask[3])) != 0; }
        static V4 exp (V4 x) { return expLanes (x); }
        static V4 tanh (V4 w) { return tanhLanes (w); }
#else
        static V4 load4 (const double* p) { return { load2 (p), load2 (p + 2) }; }
        static void store (double* p, V4 v)
        {
            store (p, v.lo);
            store (p + 2, v.hi);
        }
        static V4 splat4 (double a) { return { splat2 (a), splat2 (a) }; }
        static V4 select (M4 mask, V4 a, V4 b) { return { select (mask.lo, a.lo, b.lo), select (mask.hi, a.hi, b.hi) }; }
        static V4 abs (V4 a) { return { abs (a.lo), abs (a.hi) }; }
        static V4 copySign (V4 a, V4 s) { return { copySign (a.lo, s.lo), copySign (a.hi, s.hi) }; }
        static V4 min (V4 a, V4 b) { return { min (a.lo, b.lo), min (a.hi, b.hi) }; }
        static V4 max (V4 a, V4 b) { return { max (a.lo, b.lo), max (a.hi, b.hi) }; }
        static V4 clamp (V4 a, double lo, double hi) { return { clamp (a.lo, lo, hi), clamp (a.hi, lo, hi) }; }
        static bool all (M4 mask) { return ((mask.lo[0] & mask.lo[1]) & (mask.hi[0] & mask.hi[1])) != 0; }
        static bool any (M4 mask) { return ((mask.lo[0] | mask.lo[1]) | (mask.hi[0] | mask.hi[1])) != 0; }
        static V4 exp (V4 x) { return { expLanes (x.lo), expLanes (x.hi) }; }
        static V4 tanh (V4 w) { return { tanhLanes (w.lo), tanhLanes (w.hi) }; }
#endif
        static V2 exp (V2 x) { return expLanes (x); }
        static V2 tanh (V2 w) { return tanhLanes (w); }

        // exp(x) and exp(-x) for |x| <= 708, from one reduction.
        static void expPair (double x, double& plus, double& minus)
        {
            const V2 e = exp (V2 { x, -x });
            plus = e[0];
            minus = e[1];
        }

        // tanh near the origin, |w| below kTanhNear, as in tanh() below.
        static constexpr double kTanhNear = 0.55;
        static V2 tanhNear (V2 w)
        {
            const V2 z = w * w;
            const V2 z2 = z * z;
            return copySign (w - w * z * ((z + 594.0) * z2 + (45045.0 * z + 675675.0))
                                     / ((z2 + (630.0 * z + 51975.0)) * z2 + (945945.0 * z + 2027025.0)),
                             w);
        }

    private:
        // exp(x) lane by lane for |x| <= 708 (results normal doubles), within
        // 1.5 units in the last place (ElementaryFunctions tests measure it):
        // x = k ln2 + r with |r| <= ln2 / 2, exp(r) = 1 + (r + (r^2 E(r^2) +
        // r^3 O(r^2))) from the Taylor series to the r^13 term (the first term
        // left out is below 4e-18 of the result), the small terms summed first
        // so that adding 1 rounds once, and the result scaled by 2^k through
        // its exponent bits. Needs the default rounding mode.
        template <typename V>
        static V expLanes (V x)
        {
            using M = decltype (x < x);
            constexpr double kLog2e = 1.4426950408889634;
            constexpr double kLn2Hi = 6.93147180369123816490e-01; // trailing zeros: k kLn2Hi is exact
            constexpr double kLn2Lo = 1.90821492927058770002e-10;
            constexpr double kShifter = 6755399441055744.0;       // 1.5 2^52: adding it rounds to an integer

            const V shifted = x * kLog2e + kShifter;
            const V k = shifted - kShifter;
            // The shifted sum's bits are the shifter's plus k.
            const M ki = (M) shifted - (M) (V {} + kShifter);
            const V r = (x - k * kLn2Hi) - k * kLn2Lo;

            const V z = r * r;
            const V z2 = z * z;
            // E(z) = 1/2 + z/4! + ... + z^5/12!, O(z) = 1/3! + z/5! + ... + z^5/13!, in Estrin's form.
            const V e = (1.0 / 2.0 + z * (1.0 / 24.0)) + z2 * ((1.0 / 720.0 + z * (1.0 / 40320.0))
                                                          + z2 * (1.0 / 3628800.0 + z * (1.0 / 479001600.0)));
            const V o = (1.0 / 6.0 + z * (1.0 / 120.0)) + z2 * ((1.0 / 5040.0 + z * (1.0 / 362880.0))
                                                           + z2 * (1.0 / 39916800.0 + z * (1.0 / 6227020800.0)));
            const V p = 1.0 + (r + (z * e + z * r * o));
            return p * (V) ((ki + 1023) << 52);
        }

        // tanh lane by lane, within 2 units in the last place (ElementaryFunctions
        // tests measure it), as a small quotient taken from a leading term:
        // below |w| = 0.55 w - w z S(z) / Q(z) with z = w^2, Lambert's continued
        // fraction cut after the term 15 (relative error below 1e-18 there);
        // above it sign(w) (1 - 2e / (1 + e)) with e = exp(-2|w|), exactly +-1
        // beyond |w| = 22. NaN stays NaN.
        template <typename V>
        static V tanhLanes (V w)
        {
            const V a = abs (w);
            const V e = expLanes (-2.0 * (a > 22.0 ? V {} + 22.0 : a));
            const V z = w * w;
            const V z2 = z * z;
            const auto near = a < kTanhNear;
            const V one = copySign (V {} + 1.0, w);
            const V base = select (near, w, one);
            const V num = select (near, w * z * ((z + 594.0) * z2 + (45045.0 * z + 675675.0)), 2.0 * e * one);
            const V den = select (near, (z2 + (630.0 * z + 51975.0)) * z2 + (945945.0 * z + 2027025.0), 1.0 + e);
            return copySign (base - num / den, w); // -0 stays -0
        }
    };
} // namespace CORVANE_ISA
} // namespace dfl
