#include "Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The full-window sum has an AVX2 version, chosen at run time, where the
// compiler can target it per function.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
 #define CORVANE_RESAMPLER_AVX2 1
 #include <immintrin.h>
#else
 #define CORVANE_RESAMPLER_AVX2 0
#endif

namespace pss
{

namespace
{
    constexpr double kBeta = 9.0;       // Kaiser window shape
    constexpr double kBand = 0.92;      // pass band as a fraction of the lower Nyquist frequency
    constexpr double kMaxRatio = 4096.0;

    // Modified Bessel function of the first kind, order 0, by its power series.
    double besselI0 (double x)
    {
        double sum = 1.0;
        double term = 1.0;
        for (int j = 2; j <= 98; j += 2)
        {
            const double q = x / j;
            term *= q * q;
            sum += term;
            if (term < 1e-12 * sum)
                break;
        }
        return sum;
    }

    bool usableRates (double inRate, double outRate)
    {
        if (! std::isfinite (inRate) || ! std::isfinite (outRate) || inRate <= 0.0 || outRate <= 0.0)
            return false;
        const double r = inRate / outRate;
        return r >= 1.0 / kMaxRatio && r <= kMaxRatio;
    }

    constexpr std::int64_t kRingMask = Resampler::kHistorySize - 1;
    constexpr int kFirstTap = 1 - Resampler::kHalfWidth;   // taps run from -47 to +48

    // The output sum tap by tap: the weight of the tap at input offset k is
    // the kernel at distance |frac - k|, interpolated linearly between its two
    // nearest table entries; products are added in float in tap order. Taps
    // below firstTap are skipped. Distances stay below 48 input samples, so
    // j + 1 <= 12289 is always inside the table.
    float windowSum (const float* h, const float* in, std::int64_t readPos, double frac, int firstTap)
    {
        float acc = 0.0f;
        for (int k = firstTap; k <= Resampler::kHalfWidth; ++k)
        {
            const double d = std::abs (frac - k) * Resampler::kTableSteps;
            const auto j = (std::uint32_t) d;
            const float w = h[j] + (h[j + 1] - h[j]) * float (d - j);
            acc += w * in[(readPos + k) & kRingMask];
        }
        return acc;
    }

#if CORVANE_RESAMPLER_AVX2
    // Eight floats from the order l0 l1 l4 l5 | l2 l3 l6 l7 into l0 to l7.
    __attribute__ ((target ("avx2")))
    inline __m256 inTapOrder (__m256 v)
    {
        return _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (v), _MM_SHUFFLE (3, 1, 2, 0)));
    }

    // The products of windowSum() over all 96 taps, eight at a time:
    // distances and their fractions in double vectors, the table pairs by
    // gathers, weights and products in float vectors. Every lane performs the
    // same IEEE operations as windowSum().
    __attribute__ ((target ("avx2")))
    void windowProductsAvx2 (const float* h, const float* in, std::int64_t readPos, double frac, float* products)
    {
        const __m256d f = _mm256_set1_pd (frac);
        const __m256d absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
        const __m256d steps = _mm256_set1_pd (Resampler::kTableSteps);
        const __m256d eight = _mm256_set1_pd (8.0);
        __m256d k0 = _mm256_setr_pd (kFirstTap, kFirstTap + 1, kFirstTap + 2, kFirstTap + 3);
        __m256d k1 = _mm256_setr_pd (kFirstTap + 4, kFirstTap + 5, kFirstTap + 6, kFirstTap + 7);

        auto pos = (std::size_t) ((readPos + kFirstTap) & kRingMask);
        for (int group = 0; group < Resampler::kTaps / 8; ++group)
        {
            const __m256d d0 = _mm256_mul_pd (_mm256_and_pd (_mm256_sub_pd (f, k0), absMask), steps);
            const __m256d d1 = _mm256_mul_pd (_mm256_and_pd (_mm256_sub_pd (f, k1), absMask), steps);
            const __m128i j0 = _mm256_cvttpd_epi32 (d0);
            const __m128i j1 = _mm256_cvttpd_epi32 (d1);
            const __m128 t0 = _mm256_cvtpd_ps (_mm256_sub_pd (d0, _mm256_cvtepi32_pd (j0)));
            const __m128 t1 = _mm256_cvtpd_ps (_mm256_sub_pd (d1, _mm256_cvtepi32_pd (j1)));
            k0 = _mm256_add_pd (k0, eight);
            k1 = _mm256_add_pd (k1, eight);

            const __m256 t = _mm256_set_m128 (t1, t0);

            // Each table pair h[j], h[j + 1] in one 64-bit gather, then the lower
            // and upper entries of the eight pairs sorted back into tap order.
            const auto* pairs = reinterpret_cast<const long long*> (h);
            const __m256 p0 = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, j0, 4)); // l0 h0 l1 h1 | l2 h2 l3 h3
            const __m256 p1 = _mm256_castsi256_ps (_mm256_i32gather_epi64 (pairs, j1, 4)); // l4 h4 l5 h5 | l6 h6 l7 h7
            const __m256 lo = inTapOrder (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (2, 0, 2, 0)));
            const __m256 hi = inTapOrder (_mm256_shuffle_ps (p0, p1, _MM_SHUFFLE (3, 1, 3, 1)));
            const __m256 w = _mm256_add_ps (lo, _mm256_mul_ps (_mm256_sub_ps (hi, lo), t));

            // Eight inputs in a row, unless they wrap around the ring.
            const __m256 x = pos <= Resampler::kHistorySize - 8
                               ? _mm256_loadu_ps (in + pos)
                               : _mm256_setr_ps (in[pos], in[(pos + 1) & kRingMask], in[(pos + 2) & kRingMask],
                                                 in[(pos + 3) & kRingMask], in[(pos + 4) & kRingMask],
                                                 in[(pos + 5) & kRingMask], in[(pos + 6) & kRingMask],
                                                 in[(pos + 7) & kRingMask]);
            pos = (pos + 8) & kRingMask;
            _mm256_store_ps (products + 8 * group, _mm256_mul_ps (w, x));
        }
    }

    // windowSum() over all 96 taps: the products, added one by one in tap
    // order, so the result is identical.
    __attribute__ ((target ("avx2")))
    float windowSumAvx2 (const float* h, const float* in, std::int64_t readPos, double frac)
    {
        alignas (32) float products[Resampler::kTaps];
        windowProductsAvx2 (h, in, readPos, frac, products);
        float acc = 0.0f;
        for (float p : products)
            acc += p;
        return acc;
    }

    // Four windowSumAvx2() at once: each sum adds its own products in tap
    // order, the four chains of additions interleaved.
    __attribute__ ((target ("avx2")))
    void fourWindowSumsAvx2 (const float* h, const float* in, const std::int64_t* readPos, const double* frac, float* out)
    {
        alignas (32) float products[4][Resampler::kTaps];
        for (int i = 0; i < 4; ++i)
            windowProductsAvx2 (h, in, readPos[i], frac[i], products[i]);
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
        for (int k = 0; k < Resampler::kTaps; ++k)
        {
            a += products[0][k];
            b += products[1][k];
            c += products[2][k];
            d += products[3][k];
        }
        out[0] = a;
        out[1] = b;
        out[2] = c;
        out[3] = d;
    }

    // Decided once when the library loads, so the audio thread never waits
    // on a first-use guard.
    const bool hasAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
#endif
} // namespace

void Resampler::setup (double inRate, double outRate)
{
    if (! usableRates (inRate, outRate))
        inRate = outRate = 1.0;

    ratio = inRate / outRate;
    const double fc = kBand * std::min (outRate / inRate, 1.0);  // in units of the input Nyquist band

    const double i0Beta = besselI0 (kBeta);
    kernel.assign (kKernelSize, 0.0f);
    for (int i = 0; i < kKernelSize; ++i)
    {
        const double x = i / double (kTableSteps);
        if (x >= kHalfWidth)
            continue;
        const double a = fc * x;
        const double s = a == 0.0 ? 1.0 : std::sin (std::numbers::pi * a) / (std::numbers::pi * a);
        const double r = x / kHalfWidth;
        const double w = besselI0 (kBeta * std::sqrt (1.0 - r * r)) / i0Beta;
        kernel[(std::size_t) i] = float (s * fc * w);
    }

    reset();
}

void Resampler::reset()
{
    history.fill (0.0f);
    written = 0;
    readPos = 0;
    frac = 0.0;
    silentInputs = kHistorySize;
}

long Resampler::inputNeeded() const
{
    return (long) std::max<std::int64_t> (0, readPos - written + kHalfWidth + 1);
}

void Resampler::push (float x)
{
    history[(std::size_t) (written & (kHistorySize - 1))] = x;
    ++written;
    silentInputs = x == 0.0f ? std::min<std::int64_t> (silentInputs + 1, kHistorySize) : 0;
}

bool Resampler::windowSilent() const
{
    // The oldest input read is readPos - 47, or input 0 while the window
    // still reaches before it.
    return written - silentInputs <= std::max<std::int64_t> (readPos + kFirstTap, 0);
}

float Resampler::pullSilent()
{
    advance();
    return 0.0f;
}

void Resampler::advance()
{
    nextPosition (readPos, frac);
}

long Resampler::inputNeededForFour() const
{
    std::int64_t position = readPos;
    double fraction = frac;
    for (int i = 0; i < 3; ++i)
        nextPosition (position, fraction);
    return (long) std::max<std::int64_t> (0, position - written + kHalfWidth + 1);
}

void Resampler::pullFour (float* out)
{
#if CORVANE_RESAMPLER_AVX2
    // Side by side when all four windows lie past input 0 and the oldest input the first
    // one reads is still in the ring (the ratio is small enough for four outputs to span
    // well under the ring's length).
    std::int64_t positions[4];
    double fractions[4];
    positions[0] = readPos;
    fractions[0] = frac;
    for (int i = 1; i < 4; ++i)
    {
        positions[i] = positions[i - 1];
        fractions[i] = fractions[i - 1];
        nextPosition (positions[i], fractions[i]);
    }
    const bool inRing = written - (readPos + kFirstTap) <= kHistorySize;
    if (hasAvx2 && kernel.size() == (std::size_t) kKernelSize && readPos >= -kFirstTap && inRing)
    {
        fourWindowSumsAvx2 (kernel.data(), history.data(), positions, fractions, out);
        readPos = positions[3];
        frac = fractions[3];
        advance();
        return;
    }
#endif
    for (int i = 0; i < 4; ++i)
        out[i] = pull();
}

float Resampler::pull()
{
    float acc = 0.0f;

    // Without a kernel (setup never ran) every tap weighs nothing. Until the
    // window has passed input 0, the taps before it are silence.
    if (kernel.size() == (std::size_t) kKernelSize)
    {
        const float* h = kernel.data();
        const float* in = history.data();
        if (readPos < -kFirstTap)
            acc = windowSum (h, in, readPos, frac, (int) -readPos);
        else
        {
#if CORVANE_RESAMPLER_AVX2
            acc = hasAvx2 ? windowSumAvx2 (h, in, readPos, frac) : windowSum (h, in, readPos, frac, kFirstTap);
#else
            acc = windowSum (h, in, readPos, frac, kFirstTap);
#endif
        }
    }

    advance();
    return acc;
}

} // namespace pss
