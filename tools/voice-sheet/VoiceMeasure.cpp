/*
 * Measures one rendering: finiteness and peaks of both the held and chord buffers, then an RMS
 * frame envelope of the held note, from which loudness, attack, fall, sustain and release are read
 * up to the key-up frame. A spectrogram and an early spectral centroid follow, and last the
 * fundamental from one long Hann window searched by lowestStrongPeak. The envelope step must run
 * first, because its attack frame and sustain level choose where that pitch window lies.
 */
#include "VoiceMeasure.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace voicesheet
{

namespace
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Powers at or below 1e-12 map to this, so silent frames give -120 dB rather than minus
    // infinity.
    constexpr float kFloorDb = -120.0f;

    float toDb (double power) { return power > 1e-12 ? (float) (10.0 * std::log10 (power)) : kFloorDb; }

    // Non-overlapping frames; a trailing partial frame is dropped, and frame must be positive or
    // the loop never advances.
    std::vector<float> rmsFrames (const std::vector<float>& x, int frame)
    {
        std::vector<float> out;
        for (size_t start = 0; start + (size_t) frame <= x.size(); start += (size_t) frame)
        {
            double sum = 0;
            for (int i = 0; i < frame; ++i)
                sum += (double) x[start + (size_t) i] * x[start + (size_t) i];
            out.push_back (toDb (sum / frame));
        }
        return out;
    }

    // Magnitudes of a Hann-windowed stretch of 2^order samples from start (zeros past the end).
    std::vector<float> spectrum (const std::vector<float>& x, size_t start, int order)
    {
        const int n = 1 << order;
        // Twice n floats, as JUCE's frequency-only transform works in place on a buffer of 2n;
        // afterwards only the first n/2 magnitudes are kept.
        std::vector<float> data ((size_t) (2 * n), 0.0f);
        for (int i = 0; i < n; ++i)
            if (start + (size_t) i < x.size())
                data[(size_t) i] = x[start + (size_t) i]
                                   * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n));
        juce::dsp::FFT fft (order);
        fft.performFrequencyOnlyForwardTransform (data.data());
        data.resize ((size_t) (n / 2));
        return data;
    }

    // Lowest spectral peak within 20 dB of the strongest one between 25 Hz and 6 kHz.
    // A peak must be the largest value within a semitone and 8 Hz either side,
    // so that the sidebands of vibrato and tremolo (5.6 Hz away) are not taken
    // for partials. Refined by a parabola through the log magnitudes around it.
    float lowestStrongPeak (const std::vector<float>& mag, double binHz)
    {
        // lo of at least 2 and hi of at most size-3 keep k-1 and k+1 inside the array for the
        // parabola below.
        const int lo = std::max (2, (int) (25.0 / binHz));
        const int hi = std::min ((int) mag.size() - 3, (int) (6000.0 / binHz));
        float strongest = 0;
        for (int k = lo; k <= hi; ++k)
            strongest = std::max (strongest, mag[(size_t) k]);
        if (strongest <= 1e-6f)
            return 0;
        // One tenth of the strongest magnitude is 20 dB down.
        const float threshold = strongest * 0.1f;
        constexpr double semitone = 1.0594630943592953;
        for (int k = lo; k <= hi; ++k)
        {
            const float m = mag[(size_t) k];
            if (m < threshold)
                continue;
            // E.g. at 48 kHz with order 15 the bin is 1.46 Hz; near 440 Hz (k=300) 8 Hz needs 6
            // bins and a semitone 18, so reach is 18.
            const int reach = std::max ((int) std::ceil (8.0 / binHz), (int) std::ceil (k * (semitone - 1.0)));
            bool isPeak = true;
            for (int j = std::max (1, k - reach); j <= std::min ((int) mag.size() - 1, k + reach) && isPeak; ++j)
                isPeak = j == k || mag[(size_t) j] <= m;
            if (! isPeak)
                continue;
            // The scan runs upward and returns at the first qualifying bin, so the result is the
            // lowest such peak, or 0 if there is none.
            const double a = std::log (mag[(size_t) k - 1] + 1e-9);
            const double b = std::log (m + 1e-9);
            const double c = std::log (mag[(size_t) k + 1] + 1e-9);
            const double denominator = a - 2 * b + c;
            const double offset = denominator != 0 ? 0.5 * (a - c) / denominator : 0.0;
            return (float) ((k + offset) * binHz);
        }
        return 0;
    }

    bool allFinite (const std::vector<float>& x)
    {
        return std::all_of (x.begin(), x.end(), [] (float v) { return std::isfinite (v); });
    }

    float peakDb (const std::vector<float>& x)
    {
        float peak = 0;
        for (float v : x)
            if (std::isfinite (v))
                peak = std::max (peak, std::abs (v));
        // Squaring the absolute peak makes toDb give 20·log10 of the amplitude; an empty or
        // all-NaN buffer gives the floor.
        return toDb ((double) peak * peak);
    }
} // namespace

Measurements measure (const Rendering& r)
{
    Measurements m;
    const double rate = r.sampleRate;
    m.finite = allFinite (r.held) && allFinite (r.chord);
    m.peak = peakDb (r.held);
    m.chordPeak = peakDb (r.chord);

    double sum = 0;
    for (int i = 0; i < r.noteOffAt && i < (int) r.held.size(); ++i)
        sum += (double) r.held[(size_t) i] * r.held[(size_t) i];
    // Divides by noteOffAt even when held is shorter; the max with 1 avoids dividing by zero.
    m.rms = toDb (sum / std::max (1, r.noteOffAt));

    const int frame = (int) std::lround (kFrameSeconds * rate);
    m.envelope = rmsFrames (r.held, frame);
    const auto& env = m.envelope;
    // Frame index of the key-up, capped at the envelope's length.
    const int offFrame = std::min ((int) env.size(), r.noteOffAt / frame);

    // Loudest 50 ms: ten frames' mean power.
    m.loudness = kFloorDb;
    // Powers are averaged linearly, not in dB; with fewer than ten held frames loudness stays at
    // the floor.
    for (int f = 0; f + 10 <= offFrame; ++f)
    {
        double p = 0;
        for (int i = 0; i < 10; ++i)
            p += std::pow (10.0, env[(size_t) (f + i)] / 10.0);
        m.loudness = std::max (m.loudness, toDb (p / 10));
    }

    int loudest = 0;
    for (int f = 0; f < offFrame; ++f)
        if (env[(size_t) f] > env[(size_t) loudest])
            loudest = f;
    const float top = env[(size_t) loudest];

    int attackFrame = 0;
    while (attackFrame < offFrame && env[(size_t) attackFrame] < top - 1.0f)
        ++attackFrame;
    // The +1 counts the reaching frame itself, so a note within 1 dB in frame 0 has an attack of
    // one frame.
    m.attack = (float) ((attackFrame + 1) * kFrameSeconds);

    m.fall20 = kNaN;
    for (int f = loudest; f < offFrame; ++f)
        if (env[(size_t) f] <= top - 20.0f)
        {
            m.fall20 = (float) ((f - loudest) * kFrameSeconds);
            break;
        }

    // Frames in 100 ms, at least one; indices below 0 are clamped, so a very short hold repeats
    // frame 0.
    const int last = std::max (1, (int) std::lround (0.1 / kFrameSeconds));
    double tailPower = 0;
    for (int f = offFrame - last; f < offFrame; ++f)
        tailPower += std::pow (10.0, env[(size_t) std::max (0, f)] / 10.0);
    const float atKeyUp = toDb (tailPower / last);
    m.sustain = atKeyUp - top;

    m.release = kNaN;
    for (int f = offFrame; f < (int) env.size(); ++f)
        if (env[(size_t) f] <= atKeyUp - 40.0f || env[(size_t) f] <= -100.0f)
        {
            m.release = (float) ((f - offFrame) * kFrameSeconds);
            break;
        }

    // Spectrogram: 2048-sample windows, hop 512, bins up to 12 kHz.
    constexpr int stftOrder = 11;
    const int hop = 512;
    const double stftBin = rate / (1 << stftOrder);
    const int maxBin = std::min ((1 << stftOrder) / 2, (int) (12000.0 / stftBin));
    double weighted = 0, total = 0;
    // Hop 512 over 2048-sample windows gives 75% overlap; windows near the end are zero-padded by
    // spectrum.
    for (size_t start = 0; start + (size_t) hop <= r.held.size(); start += (size_t) hop)
    {
        const auto mag = spectrum (r.held, start, stftOrder);
        std::vector<float> column ((size_t) maxBin);
        for (int k = 0; k < maxBin; ++k)
            column[(size_t) k] = 20.0f * std::log10 (mag[(size_t) k] / (1 << (stftOrder - 1)) + 1e-9f);
        m.spectrogram.push_back (std::move (column));
        // Only windows starting in the first 0.5 s feed the centroid, which is weighted by
        // magnitude over all bins below Nyquist, not just up to maxBin.
        if ((double) start < 0.5 * rate)
            for (int k = 1; k < (1 << stftOrder) / 2; ++k)
            {
                weighted += k * stftBin * mag[(size_t) k];
                total += mag[(size_t) k];
            }
    }
    m.centroid = total > 0 ? (float) (weighted / total) : 0.0f;

    // The fundamental from the steady part: the last 0.68 s of the hold when the
    // voice is still within 30 dB of its loudest there (long enough to average
    // vibrato and a growing modulation index), else the 0.34 s after the attack.
    const bool steadyAtEnd = m.sustain > -30.0f && r.noteOffAt >= (1 << 15);
    const int pitchOrder = steadyAtEnd ? 15 : 14;
    const int pitchLength = 1 << pitchOrder;
    // At least 50 ms in, or two frames past the attack frame.
    const int settled = std::max ((int) (0.05 * rate), (attackFrame + 2) * frame);
    const int pitchStart = steadyAtEnd ? r.noteOffAt - pitchLength
                                       : std::max (0, std::min (settled, r.noteOffAt - pitchLength));
    m.fundamental = lowestStrongPeak (spectrum (r.held, (size_t) pitchStart, pitchOrder), rate / pitchLength);
    return m;
}

} // namespace voicesheet
