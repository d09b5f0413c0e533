#include "HalfBandOversampler.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dfl
{
    namespace
    {
        // out[j] = sum over m < count of taps[m] (a[j + m] + b[j - m]) for j = 0 to 3,
        // each sum in tap order: pair added, product taken, product added.
        inline void fourSymmetricSums (const float* taps, int count, const float* a, const float* b, float* out)
        {
#if defined(__SSE2__)
            __m128 acc = _mm_setzero_ps();
            for (int m = 0; m < count; ++m)
            {
                const __m128 pair = _mm_add_ps (_mm_loadu_ps (a + m), _mm_loadu_ps (b - m));
                acc = _mm_add_ps (acc, _mm_mul_ps (pair, _mm_set1_ps (taps[m])));
            }
            _mm_storeu_ps (out, acc);
#else
            float acc[4] = {};
            for (int m = 0; m < count; ++m)
                for (int j = 0; j < 4; ++j)
                    acc[j] += (a[j + m] + b[j - m]) * taps[m];
            std::copy (acc, acc + 4, out);
#endif
        }

        inline float symmetricSum (const float* taps, int count, const float* a, const float* b)
        {
            float acc = 0.0f;
            for (int m = 0; m < count; ++m)
                acc += (a[m] + b[-m]) * taps[m];
            return acc;
        }

        // The taps of the sum (every other one from the first, up to the centre),
        // the centre tap and its index, of an odd-length half-band FIR.
        void splitHalfBand (const std::vector<float>& fir, std::vector<float>& taps, float& centre, int& span)
        {
            span = (int) fir.size() / 2;
            centre = fir[(size_t) span];
            taps.clear();
            for (int k = 0; k < span; k += 2)
                taps.push_back (fir[(size_t) k]);
        }

        // Moves the last `kept` samples of a history-then-block buffer to its front.
        void keepHistory (std::vector<float>& buffer, int kept, int blockLength)
        {
            std::copy (buffer.begin() + blockLength, buffer.begin() + blockLength + kept, buffer.begin());
        }
    }

    void HalfBandOversampler::prepare (const std::vector<StageDesign>& designs, int maxBlockSize)
    {
        maxBlock = std::max (1, maxBlockSize);
        stages.assign (designs.size(), Stage {});

        // The latency in host samples, summed as the framework's oversampler sums it.
        latency = 0.0f;
        int inputLength = maxBlock;
        int rate = 1;
        for (size_t i = 0; i < designs.size(); ++i)
        {
            Stage& s = stages[i];
            splitHalfBand (designs[i].up, s.upTaps, s.upCentre, s.upSpan);
            splitHalfBand (designs[i].down, s.downTaps, s.downCentre, s.downSpan);
            s.upInput.assign ((size_t) (s.upSpan + inputLength), 0.0f);
            const int oddDelay = (s.downSpan + 1) / 2;
            s.evens.assign ((size_t) (s.downSpan + inputLength), 0.0f);
            s.odds.assign ((size_t) (oddDelay + inputLength), 0.0f);
            s.output.assign ((size_t) (2 * inputLength), 0.0f);

            rate *= 2;
            latency += (float) (designs[i].up.size() - 1 + designs[i].down.size() - 1) * 0.5f / (float) rate;
            inputLength *= 2;
        }

        // The allpass makes the whole latency the next whole number, at least 0.618 samples on.
        fractionalDelay = 1.0f - (latency - std::floor (latency));
        if (fractionalDelay == 1.0f)
            fractionalDelay = 0.0f;
        else if (fractionalDelay < 0.618f)
            fractionalDelay += 1.0f;

        // Its delay is d = 1 + (1 - a) / (1 + a) - 1 with a the coefficient, taken at
        // the sample of the input or the one before so that d stays above 0.618.
        const int whole = (int) std::floor (fractionalDelay);
        float fraction = fractionalDelay - (float) whole;
        if (fraction < 0.618f && whole >= 1)
            fraction += 1.0f;
        allpassCoeff = (1.0f - fraction) / (1.0f + fraction);

        reset();
    }

    void HalfBandOversampler::reset()
    {
        for (Stage& s : stages)
        {
            std::fill (s.upInput.begin(), s.upInput.end(), 0.0f);
            std::fill (s.evens.begin(), s.evens.end(), 0.0f);
            std::fill (s.odds.begin(), s.odds.end(), 0.0f);
        }
        allpassLastInput = allpassLastOutput = 0.0f;
    }

    // Down, the last stage runs first. A stage's next output, from its history and the
    // next two inputs, is the next input of the stage after it, where the sequence grows by
    // the square of the ratio per sample.
    void HalfBandOversampler::holdDown (double next, double ratio)
    {
        for (size_t i = stages.size(); i-- > 0;)
        {
            Stage& s = stages[i];
            const int span = s.downSpan;
            const int oddDelay = (span + 1) / 2;
            // Input 2 j - 2 span of the history is evens[j]; input 2 j - 2 oddDelay + 1 is odds[j].
            const auto at = [next, ratio] (int t) { return next * std::pow (ratio, (double) t); };
            for (int j = 0; j < span; ++j)
                s.evens[(size_t) j] = (float) at (2 * (j - span));
            for (int j = 0; j < oddDelay; ++j)
                s.odds[(size_t) j] = (float) at (2 * (j - oddDelay) + 1);

            double out = s.downCentre * (double) s.odds[0];
            for (int m = 0; m < (int) s.downTaps.size(); ++m)
                out += s.downTaps[(size_t) m] * ((double) s.evens[(size_t) m] + (m == 0 ? at (0) : (double) s.evens[(size_t) (span - m)]));
            next = out;
            ratio *= ratio;
        }

        // y[n] = x[n - 1] + a (x[n] - y[n - 1]) on x[n] = next ratio^n gives y[n] = Y ratio^n.
        const double a = allpassCoeff;
        const double y = next * (1.0 / ratio + a) / (1.0 + a / ratio);
        allpassLastInput = (float) (next / ratio);
        allpassLastOutput = (float) (y / ratio);
    }

    float* HalfBandOversampler::up (float* in, int n)
    {
        if (stages.empty())
            return in;
        const float* stageInput = in;
        int length = n;
        for (Stage& s : stages)
        {
            upStage (s, stageInput, length);
            stageInput = s.output.data();
            length *= 2;
        }
        return stages.back().output.data();
    }

    void HalfBandOversampler::down (float* out, int n)
    {
        if (stages.empty())
            return;
        for (size_t i = stages.size() - 1; i > 0; --i)
            downStage (stages[i], stages[i].output.data(), stages[i - 1].output.data(), n << i);
        downStage (stages[0], stages[0].output.data(), out, n);
        if (fractionalDelay > 0.0f)
            runAllpass (out, n);
    }

    void HalfBandOversampler::upStage (Stage& s, const float* in, int n)
    {
        const int span = s.upSpan;
        float* x = s.upInput.data(); // x[span + i] is input i, times two
        for (int i = 0; i < n; ++i)
            x[span + i] = 2.0f * in[i];

        const int count = (int) s.upTaps.size();
        const float* taps = s.upTaps.data();
        const int centreDelay = (span - 1) / 2;
        float sums[4];
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            fourSymmetricSums (taps, count, x + i, x + span + i, sums);
            for (int j = 0; j < 4; ++j)
            {
                s.output[(size_t) (2 * (i + j))] = sums[j];
                s.output[(size_t) (2 * (i + j) + 1)] = x[span + i + j - centreDelay] * s.upCentre;
            }
        }
        for (; i < n; ++i)
        {
            s.output[(size_t) (2 * i)] = symmetricSum (taps, count, x + i, x + span + i);
            s.output[(size_t) (2 * i + 1)] = x[span + i - centreDelay] * s.upCentre;
        }
        keepHistory (s.upInput, span, n);
    }

    void HalfBandOversampler::downStage (Stage& s, const float* in, float* out, int n)
    {
        const int span = s.downSpan;
        const int oddDelay = (span + 1) / 2;
        float* e = s.evens.data(); // e[span + i] is the even input of output i
        float* o = s.odds.data();  // o[oddDelay + i] the odd one
        for (int i = 0; i < n; ++i)
        {
            e[span + i] = in[2 * i];
            o[oddDelay + i] = in[2 * i + 1];
        }

        const int count = (int) s.downTaps.size();
        const float* taps = s.downTaps.data();
        float sums[4];
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            fourSymmetricSums (taps, count, e + i, e + span + i, sums);
            for (int j = 0; j < 4; ++j)
                out[i + j] = sums[j] + o[i + j] * s.downCentre;
        }
        for (; i < n; ++i)
            out[i] = symmetricSum (taps, count, e + i, e + span + i) + o[i] * s.downCentre;

        keepHistory (s.evens, span, n);
        keepHistory (s.odds, oddDelay, n);
    }

    // y[n] = x[n - 1] + a (x[n] - y[n - 1]).
    void HalfBandOversampler::runAllpass (float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            const float x = samples[i];
            const float y = allpassLastInput + allpassCoeff * (x - allpassLastOutput);
            allpassLastInput = x;
            allpassLastOutput = y;
            samples[i] = y;
        }
    }
} // namespace dfl
