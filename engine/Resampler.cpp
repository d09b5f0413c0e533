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
    // The same sum over all 96 taps, eight at a time: distances and their
    // fractions in double vectors, the table pairs by gathers, weights and
    // products in float vectors. Every lane performs the same IEEE operations
    // as windowSum(), and the products are still added one by one in tap
    // order, so the result is identical.
    __attribute__ ((target ("avx2")))
    float windowSumAvx2 (const float* h, const float* in, std::int64_t readPos, double frac)
    {
        const __m256d f = _mm256_set1_pd (frac);
        const __m256d absMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
        const __m256d steps = _mm256_set1_pd (Resampler::kTableSteps);
        const __m256d eight = _mm256_set1_pd (8.0);
        __m256d k0 = _mm256_setr_pd (kFirstTap, kFirstTap + 1, kFirstTap + 2, kFirstTap + 3);
        __m256d k1 = _mm256_setr_pd (kFirstTap + 4, kFirstTap + 5, kFirstTap + 6, kFirstTap + 7);

        alignas (32) float products[Resampler::kTaps];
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

            const __m256i j = _mm256_set_m128i (j1, j0);
            const __m256 t = _mm256_set_m128 (t1, t0);
            const __m256 lo = _mm256_i32gather_ps (h, j, 4);
            const __m256 hi = _mm256_i32gather_ps (h + 1, j, 4);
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

        float acc = 0.0f;
        for (float p : products)
            acc += p;
        return acc;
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
    // t lies in [0, 4097), where truncation is the floor.
    const double t = ratio + frac;
    const auto whole = (std::int64_t) t;
    readPos += whole;
    frac = t - (double) whole;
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
