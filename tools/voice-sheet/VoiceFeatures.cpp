/*
 * Turns one rendered note into the NoteFeatures that the voice sheet compares and checks, and
 * defines the distance between two voices' survey features. analyse runs in a fixed order. First
 * comes K-weighted loudness, then a 5 ms level envelope that later steps read for the peak, key-up
 * and audibility. Next an FFT pass over frames yields the pitch track, brightness and
 * harmonic-level series, from which pitch, vibrato, motion and sweeps are derived, and last come
 * the spectral snapshots. The Analyser reuses one output buffer, so each powerAt result is valid
 * only until the next call. Levels are stored relative to the note's own loudest moment or
 * strongest band, so voices of different level can be compared.
 */
#include "VoiceFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace voicesheet
{

namespace
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr double kPi = juce::MathConstants<double>::pi;
    constexpr int kFftOrder = 12;           // 4096 samples: 85 ms at 48 kHz, 11.7 Hz bins
    constexpr int kFftSize = 1 << kFftOrder;
    constexpr int kHop = 1024;
    constexpr double kFrame = 0.005;        // envelope frames, s
    constexpr double kCompareFrame = 0.02;  // envelope points compared between voices, s
    constexpr int kMaxPeaks = 40;
    constexpr int kMaxHarmonic = 16;
    constexpr double kMatch = 0.02;         // a peak belongs to harmonic h within 2 % (a third of a semitone)
    constexpr double kTight = 0.015;        // and counts as harmonic power within 1.5 %

    // Anything at or below 1e-14 (-140 dB) reads as -140 dB, which keeps silence away from
    // log10(0).
    float toDb (double power) { return power > 1e-14 ? (float) (10.0 * std::log10 (power)) : -140.0f; }

    // Drops non-finite values first, so NaN pitch frames never count. It returns NaN when nothing
    // is left, and the upper middle value for an even count.
    float median (std::vector<float> v)
    {
        v.erase (std::remove_if (v.begin(), v.end(), [] (float x) { return ! std::isfinite (x); }), v.end());
        if (v.empty())
            return kNaN;
        std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
        return v[v.size() / 2];
    }

    // ITU-R BS.1770 K-weighting, its two biquads as given for 48 kHz (re-derived for other rates).
    std::vector<float> kWeighted (const std::vector<float>& x, double rate)
    {
        struct Biquad { double b0, b1, b2, a1, a2; };
        // Pre-filter (high shelf) and RLB high-pass, from the standard's analogue prototypes.
        const double f0 = 1681.974450955533, g = 3.999843853973347, q = 0.7071752369554196;
        // tan(pi f / rate) pre-warps each corner for the bilinear transform, so the response keeps
        // its analogue corner frequencies at 44.1, 96 or 192 kHz.
        const double k = std::tan (kPi * f0 / rate);
        const double vh = std::pow (10.0, g / 20.0), vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        const Biquad shelf { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                             2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        const double f1 = 38.13547087602444, q1 = 0.5003270373238773;
        const double k1 = std::tan (kPi * f1 / rate);
        const double a01 = 1.0 + k1 / q1 + k1 * k1;
        const Biquad highPass { 1.0, -2.0, 1.0, 2.0 * (k1 * k1 - 1.0) / a01, (1.0 - k1 / q1 + k1 * k1) / a01 };

        std::vector<float> y (x.size());
        // One pair of state variables per stage (transposed direct form II), kept in double. The
        // shelf runs before the high-pass.
        double s1[2] = {}, s2[2] = {};
        for (size_t i = 0; i < x.size(); ++i)
        {
            double v = x[i];
            const Biquad* stages[2] = { &shelf, &highPass };
            for (int s = 0; s < 2; ++s)
            {
                const auto& b = *stages[s];
                const double out = b.b0 * v + s1[s];
                s1[s] = b.b1 * v - b.a1 * out + s2[s];
                s2[s] = b.b2 * v - b.a2 * out;
                v = out;
            }
            y[i] = (float) v;
        }
        return y;
    }

    // Loudest window of the given length (hop 10 ms), in LUFS.
    float loudestWindow (const std::vector<float>& weighted, double rate, double seconds)
    {
        // A running sum of squares gives each window's mean square in constant time. Windows start
        // every 10 ms, and a signal shorter than the window has none, which returns -100.
        const auto length = (size_t) (seconds * rate);
        const auto hop = (size_t) (0.01 * rate);
        std::vector<double> cumulative (weighted.size() + 1, 0.0);
        for (size_t i = 0; i < weighted.size(); ++i)
            cumulative[i + 1] = cumulative[i] + (double) weighted[i] * weighted[i];
        double best = 0;
        for (size_t start = 0; start + length <= weighted.size(); start += hop)
            best = std::max (best, (cumulative[start + length] - cumulative[start]) / (double) length);
        // The -0.691 offset is the BS.1770 loudness constant: a mean square of 0.01 reads -20.691
        // LUFS.
        return best > 0 ? (float) (-0.691 + 10.0 * std::log10 (best)) : -100.0f;
    }

    struct Peak
    {
        double hz;
        double amplitude; // linear, A-weighted for the pitch
        double power;     // unweighted, for the harmonic share
    };

    double aWeight (double f)
    {
        const double f2 = f * f;
        const double ra = (12194.0 * 12194.0 * f2 * f2)
                          / ((f2 + 20.6 * 20.6) * std::sqrt ((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) * (f2 + 12194.0 * 12194.0));
        // The standard A-weighting curve; the 1.2589 factor is +2 dB, so 1 kHz has unit gain.
        return ra * 1.2589; // +2.0 dB: 0 dB at 1 kHz
    }

    class Analyser
    {
    public:
        explicit Analyser (double sampleRate) : rate (sampleRate), fft (kFftOrder), window ((size_t) kFftSize), data ((size_t) (2 * kFftSize))
        {
            for (int i = 0; i < kFftSize; ++i)
                window[(size_t) i] = (float) (0.5 - 0.5 * std::cos (2.0 * kPi * i / kFftSize));
        }

        double binHz() const { return rate / kFftSize; }

        // Power spectrum (normalised so that a full-scale sine reads about 0 dB) of the frame centred at centre.
        const std::vector<float>& powerAt (const std::vector<float>& x, long centre)
        {
            // Cleared first, so frames that run past either end of the signal are padded with
            // silence.
            std::fill (data.begin(), data.end(), 0.0f);
            const long start = centre - kFftSize / 2;
            for (int i = 0; i < kFftSize; ++i)
            {
                const long j = start + i;
                if (j >= 0 && j < (long) x.size())
                    data[(size_t) i] = x[(size_t) j] * window[(size_t) i];
            }
            fft.performFrequencyOnlyForwardTransform (data.data(), true);
            power.resize ((size_t) (kFftSize / 2));
            // The Hann window halves a sine's magnitude, so a unit sine gives N/4 at its bin, and
            // (N/4)^2 * 4 / (N^2 / 4) = 1, which is 0 dB.
            const double scale = 4.0 / ((double) kFftSize * kFftSize * 0.25);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] = (float) (data[k] * data[k] * scale);
            return power;
        }

        // Local maxima within 50 dB of the strongest, refined by a parabola through the log power.
        std::vector<Peak> peaks (const std::vector<float>& p) const
        {
            std::vector<Peak> out;
            const double bin = binHz();
            const int lo = std::max (2, (int) (20.0 / bin));
            // Searches from 20 Hz (at least bin 2) to 16 kHz, and keeps two bins on each side so
            // the neighbour tests stay in range.
            const int hi = std::min ((int) p.size() - 3, (int) (16000.0 / bin));
            float strongest = 0;
            for (int k = lo; k <= hi; ++k)
                strongest = std::max (strongest, p[(size_t) k]);
            if (strongest < 1e-13f)
                return out;
            // 1e-5 in power is the 50 dB limit.
            const float threshold = strongest * 1e-5f;
            for (int k = lo; k <= hi; ++k)
            {
                const float m = p[(size_t) k];
                // A peak must be no lower than the two bins on each side and strictly above the
                // next bin to the right, so a flat top of equal bins keeps only its rightmost bin.
                if (m < threshold || m < p[(size_t) k - 1] || m <= p[(size_t) k + 1] || m < p[(size_t) k - 2] || m < p[(size_t) k + 2])
                    continue;
                const double a = std::log (p[(size_t) k - 1] + 1e-20), b = std::log (m + 1e-20), c = std::log (p[(size_t) k + 1] + 1e-20);
                const double d = a - 2 * b + c;
                // The vertex of a parabola through the log powers of the bin and its two
                // neighbours, clamped to half a bin. A non-negative curvature d leaves the bin
                // centre as the estimate.
                const double offset = d < 0 ? std::clamp (0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
                const double hz = (k + offset) * bin;
                const double peakPower = std::exp (b - 0.25 * (a - c) * offset);
                // The A-weighted amplitude steers the pitch choice towards the partials a listener
                // hears, and the raw power goes to the harmonic share.
                out.push_back ({ hz, std::sqrt (peakPower) * aWeight (hz), peakPower });
            }
            // Keeps the 40 strongest by power; trackFrame relies on this order when it takes the
            // first eight as sources.
            std::sort (out.begin(), out.end(), [] (const Peak& x, const Peak& y) { return x.power > y.power; });
            if (out.size() > (size_t) kMaxPeaks)
                out.resize ((size_t) kMaxPeaks);
            return out;
        }

        double rate;

    private:
        juce::dsp::FFT fft;
        std::vector<float> window, data, power;
    };

    // Subharmonic summation over the peaks: every candidate is a subharmonic (1..8) of one
    // of the eight strongest peaks, in the range lowHz..highHz; a candidate scores the
    // A-weighted amplitude of each peak that lies on one of its first 16 harmonics,
    // weighted 0.84^(h-1). Returns the winner refined from its matched peaks, or 0.
    struct PitchFrame
    {
        double hz = 0;
        double matchedShare = 0;  // of the A-weighted amplitude
        double harmonicPower = 0; // share of unweighted power within kTight of the winner's harmonics
    };

    PitchFrame trackFrame (const std::vector<Peak>& peaks, double lowHz, double highHz)
    {
        PitchFrame best;
        if (peaks.empty())
            return best;
        double totalAmplitude = 0, totalPower = 0;
        for (const auto& p : peaks)
        {
            totalAmplitude += p.amplitude;
            totalPower += p.power;
        }
        std::array<double, kMaxHarmonic + 1> weight {};
        for (int h = 1; h <= kMaxHarmonic; ++h)
            weight[(size_t) h] = std::pow (0.84, h - 1);

        double bestScore = 0;
        const size_t sources = std::min<size_t> (8, peaks.size());
        // For example, a strongest peak at 660 Hz with d = 3 proposes 220 Hz. That candidate then
        // scores every peak near 220, 440, 660 Hz and so on, with harmonic 5 weighted 0.84^4,
        // about 0.5.
        for (size_t s = 0; s < sources; ++s)
            for (int d = 1; d <= 8; ++d)
            {
                const double f0 = peaks[s].hz / d;
                if (f0 < lowHz || f0 > highHz)
                    continue;
                double score = 0;
                for (const auto& p : peaks)
                {
                    const double ratio = p.hz / f0;
                    const int h = (int) std::lround (ratio);
                    if (h >= 1 && h <= kMaxHarmonic && std::abs (ratio / h - 1.0) <= kMatch)
                        score += p.amplitude * weight[(size_t) h];
                }
                // A later candidate must win by more than a hundredth of a percent. On a tie the
                // earlier one stays, which for one source is the higher frequency, so an
                // equal-scoring subharmonic does not replace it.
                if (score > bestScore * 1.0001)
                {
                    bestScore = score;
                    best.hz = f0;
                }
            }
        // hz stays 0 when no candidate fell inside lowHz..highHz or none scored above zero;
        // callers treat that as unvoiced.
        if (best.hz <= 0)
            return best;

        // Refine from the matched peaks (weighted towards the strong, low ones), and measure.
        double sum = 0, weights = 0, matched = 0, harmonicPower = 0;
        for (const auto& p : peaks)
        {
            const double ratio = p.hz / best.hz;
            const int h = (int) std::lround (ratio);
            if (h < 1 || h > kMaxHarmonic || std::abs (ratio / h - 1.0) > kMatch)
                continue;
            const double w = p.amplitude * weight[(size_t) h];
            // Each matched peak gives the estimate p.hz / h, averaged with the same weights as the
            // score.
            sum += w * p.hz / h;
            weights += w;
            matched += p.amplitude;
        }
        best.hz = weights > 0 ? sum / weights : best.hz;
        for (const auto& p : peaks)
        {
            const double ratio = p.hz / best.hz;
            const int h = (int) std::lround (ratio);
            // The harmonic share uses the tighter 1.5 % window and allows up to 32 harmonics, so a
            // sharp but harmonic tone counts fully, while stretched partials, as on bells, fall
            // out.
            if (h >= 1 && h <= kMaxHarmonic * 2 && std::abs (ratio / h - 1.0) <= kTight)
                harmonicPower += p.power;
        }
        best.matchedShare = totalAmplitude > 0 ? matched / totalAmplitude : 0;
        best.harmonicPower = totalPower > 0 ? harmonicPower / totalPower : 0;
        return best;
    }

    // Amplitude of the component at hz in a series sampled every dt seconds, after removing
    // a quadratic trend (least squares).
    float componentAt (const std::vector<double>& t, const std::vector<double>& y, double hz)
    {
        // Fewer than 8 points give 0, so a short or mostly inaudible hold reports no modulation.
        const size_t n = t.size();
        if (n < 8)
            return 0;
        // Quadratic trend by normal equations on centred time.
        const double tm = std::accumulate (t.begin(), t.end(), 0.0) / (double) n;
        double s[5] = {}, r[3] = {};
        for (size_t i = 0; i < n; ++i)
        {
            const double u = t[i] - tm;
            double p = 1;
            for (int k = 0; k < 5; ++k, p *= u)
                s[k] += p;
            r[0] += y[i];
            r[1] += y[i] * u;
            r[2] += y[i] * u * u;
        }
        juce::ignoreUnused (s);
        // Solve [[s0 s1 s2][s1 s2 s3][s2 s3 s4]] c = r by Cramer's rule.
        const auto det3 = [] (double a, double b, double c, double d, double e, double f, double g, double h, double i) {
            return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
        };
        const double det = det3 (s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
        double c0 = 0, c1 = 0, c2 = 0;
        // When the system is near singular, the trend coefficients stay 0 and the residual is the
        // raw series.
        if (std::abs (det) > 1e-18)
        {
            c0 = det3 (r[0], s[1], s[2], r[1], s[2], s[3], r[2], s[3], s[4]) / det;
            c1 = det3 (s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / det;
            c2 = det3 (s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / det;
        }
        double cs = 0, sn = 0, cc = 0, ss = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const double u = t[i] - tm;
            const double residual = y[i] - (c0 + c1 * u + c2 * u * u);
            const double phase = 2.0 * kPi * hz * t[i];
            cs += residual * std::cos (phase);
            sn += residual * std::sin (phase);
            cc += std::cos (phase) * std::cos (phase);
            ss += std::sin (phase) * std::sin (phase);
        }
        // cos and sin are normalised separately, so the fit holds for unevenly spaced times. A
        // residual of A sin(2 pi hz t) gives b close to A and a close to 0, so the result is A.
        const double a = cc > 0 ? cs / cc : 0, b = ss > 0 ? sn / ss : 0;
        return (float) std::sqrt (a * a + b * b);
    }

    // RMS of a series after removing its quadratic trend and its LFO-rate component.
    float residualRms (const std::vector<double>& t, const std::vector<double>& y)
    {
        const size_t n = t.size();
        // Fewer than 8 points give 0.
        if (n < 8)
            return 0;
        const double tm = std::accumulate (t.begin(), t.end(), 0.0) / (double) n;
        // A straight line is enough here: decays are close to straight in dB.
        double su = 0, suu = 0, sy = 0, suy = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const double u = t[i] - tm;
            su += u;
            suu += u * u;
            sy += y[i];
            suy += u * y[i];
        }
        // The least-squares line on centred time; the result is the RMS of what the line leaves.
        const double slope = suu > 0 ? suy / suu : 0, mean = sy / (double) n;
        double sum = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const double r = y[i] - (mean + slope * (t[i] - tm));
            sum += r * r;
        }
        return (float) std::sqrt (sum / (double) n);
    }
} // namespace

// Equal temperament with A4 = 440 Hz: note 69 gives 440 Hz, note 60 gives 261.63 Hz.
double noteHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

NoteFeatures analyse (const Rendering& r, int note)
{
    NoteFeatures f;
    f.note = note;
    const double rate = r.sampleRate;
    const double f0 = noteHz (note);
    const auto& x = r.held;

    // Loudness.
    const auto weighted = kWeighted (x, rate);
    // The loudest 400 ms and the loudest 100 ms of the held signal, both K-weighted.
    f.loudness = loudestWindow (weighted, rate, 0.4);
    f.loudness100 = loudestWindow (weighted, rate, 0.1);

    // Envelope in 5 ms frames.
    const int frame = (int) std::lround (kFrame * rate);
    std::vector<float> env;
    for (size_t start = 0; start + (size_t) frame <= x.size(); start += (size_t) frame)
    {
        double sum = 0;
        for (int i = 0; i < frame; ++i)
            sum += (double) x[start + (size_t) i] * x[start + (size_t) i];
        env.push_back (toDb (sum / frame));
    }
    // Key-up as a frame index, clamped to the envelope. The peak is searched only before key-up,
    // so release tails never set top.
    const int offFrame = std::min ((int) env.size(), r.noteOffAt / frame);
    int loudest = 0;
    for (int i = 0; i < offFrame; ++i)
        if (env[(size_t) i] > env[(size_t) loudest])
            loudest = i;
    const float top = env.empty() ? -140.0f : env[(size_t) loudest];
    int attackFrame = 0;
    while (attackFrame < offFrame && env[(size_t) attackFrame] < top - 1.0f)
        ++attackFrame;
    // The first frame within 1 dB of the peak, counted as its end: frame 0 gives 5 ms.
    f.attack = (float) ((attackFrame + 1) * kFrame);
    f.decay20 = kNaN;
    // NaN unless the level falls 20 dB under the peak before key-up.
    for (int i = loudest; i < offFrame; ++i)
        if (env[(size_t) i] <= top - 20.0f)
        {
            f.decay20 = (float) ((i - loudest) * kFrame);
            break;
        }
    // The mean power of the 20 frames (100 ms) before key-up; indices before the start read frame
    // 0. A peak of -10 dB and -30 dB at key-up give a sustain of -20 dB.
    const int last = (int) std::lround (0.1 / kFrame);
    double tailPower = 0;
    for (int i = offFrame - last; i < offFrame; ++i)
        tailPower += std::pow (10.0, env[(size_t) std::max (0, i)] / 10.0);
    const float atKeyUp = toDb (tailPower / last);
    f.sustain = atKeyUp - top;
    f.release = kNaN;
    // The first frame after key-up that is 40 dB under the key-up level or below -100 dBFS; NaN if
    // neither happens before the end.
    for (int i = offFrame; i < (int) env.size(); ++i)
        if (env[(size_t) i] <= atKeyUp - 40.0f || env[(size_t) i] <= -100.0f)
        {
            f.release = (float) ((i - offFrame) * kFrame);
            break;
        }
    {
        // Peak minus the level at 100 ms (frame 20), or at the last frame before key-up if key-up
        // comes sooner. A positive value means the note kept growing after 100 ms; with no frame
        // before key-up it is 0.
        const int early = std::min (offFrame - 1, (int) std::lround (0.1 / kFrame));
        f.swell = early >= 0 ? top - env[(size_t) early] : 0.0f;
    }
    // Groups of 4 frames (20 ms) are power-averaged, then stored relative to the peak and floored
    // at kFloorDb.
    const int per = (int) std::lround (kCompareFrame / kFrame);
    for (size_t i = 0; i + (size_t) per <= env.size(); i += (size_t) per)
    {
        double p = 0;
        for (int j = 0; j < per; ++j)
            p += std::pow (10.0, env[i + (size_t) j] / 10.0);
        f.envelope.push_back (std::max (kFloorDb, toDb (p / per) - top));
    }

    // Tremolo: the level's LFO-rate component over the hold after 0.25 s, where audible.
    {
        std::vector<double> t, y;
        // Frames from 0.25 s (frame 50) to key-up within 50 dB of the peak; the result is the dB
        // amplitude of the level's kLfoHz component.
        for (int i = (int) (0.25 / kFrame); i < offFrame; ++i)
            if (env[(size_t) i] > top - 50.0f)
            {
                t.push_back (i * kFrame);
                y.push_back (env[(size_t) i]);
            }
        f.tremolo = componentAt (t, y, kLfoHz);
    }

    // Spectral frames.
    Analyser analyser (rate);
    const double bin = analyser.binHz();
    // Scales the 1024-sample hop with the rate, so frames stay about 21.3 ms apart: 941 samples at
    // 44.1 kHz and 2048 at 96 kHz.
    const long hop = (long) std::lround (kHop * rate / 48000.0);
    const long keyUp = r.noteOffAt;
    std::vector<double> trackTimes;
    std::vector<float> harmonicShare;
    std::array<std::vector<double>, 4> harmonicSeries; // dB of harmonics 1..4 over the held frames
    std::vector<double> seriesTimes;
    // Pitch candidates lie within a factor 4.5 of the note, bounded to 20..8000 Hz; for A4 that is
    // 97.8..1980 Hz.
    const double lowHz = std::max (20.0, f0 / 4.5), highHz = std::min (8000.0, f0 * 4.5);
    double voicedCount = 0, audibleCount = 0;
    for (long centre = 0; centre < (long) x.size(); centre += hop)
    {
        const auto& p = analyser.powerAt (x, centre);
        const auto peaks = analyser.peaks (p);
        const double t = (double) centre / rate;
        const int envIndex = std::min ((int) env.size() - 1, (int) (t / kFrame));
        // Audible means within 40 dB of the peak and above -90 dBFS. An empty envelope gives index
        // -1, and no frame is audible.
        const bool audible = envIndex >= 0 && env[(size_t) envIndex] > top - 40.0f && env[(size_t) envIndex] > -90.0f;
        const auto pf = audible ? trackFrame (peaks, lowHz, highHz) : PitchFrame {};
        // At least half of the frame's A-weighted peak amplitude must lie on the winner's
        // harmonics. The track stores cents from the note, or NaN.
        const bool voiced = pf.hz > 0 && pf.matchedShare >= 0.5;
        f.pitchTrack.push_back (voiced ? (float) (1200.0 * std::log2 (pf.hz / f0)) : kNaN);
        {
            double weightedHz = 0, total = 0;
            for (size_t k = 1; k < p.size(); ++k)
            {
                const double a = p[k]; // power-weighted: the noise floor's many bins do not pull it up
                weightedHz += a * (double) k * bin;
                total += a;
            }
            // Brightness is the power-weighted centroid divided by the note frequency, so 3.0
            // means three times the note.
            f.brightness.push_back (audible && total > 0 ? (float) (weightedHz / total / f0) : kNaN);
        }
        trackTimes.push_back (t);
        // The voiced share and the harmonic share count only audible frames before key-up.
        if (centre < keyUp && audible)
        {
            audibleCount += 1;
            voicedCount += voiced ? 1 : 0;
            if (pf.hz > 0)
                harmonicShare.push_back ((float) pf.harmonicPower);
        }
        // From 0.2 s to key-up, each of harmonics 1..4 takes the strongest bin within two bins of
        // h * f0, floored at -120 dB.
        if (centre >= (long) (0.2 * rate) && centre < keyUp)
        {
            seriesTimes.push_back (t);
            for (int h = 1; h <= 4; ++h)
            {
                const int k = (int) std::lround (h * f0 / bin);
                float m = 0;
                for (int j = std::max (1, k - 2); j <= std::min ((int) p.size() - 1, k + 2); ++j)
                    m = std::max (m, p[(size_t) j]);
                harmonicSeries[(size_t) h - 1].push_back (std::max (-120.0f, toDb (m)));
            }
        }
    }
    f.voiced = audibleCount > 0 ? (float) (voicedCount / audibleCount) : 0.0f;
    // One minus the median share of power on the winner's harmonics; a note with no pitched frame
    // counts as fully inharmonic.
    f.inharmonicity = harmonicShare.empty() ? 1.0f : 1.0f - median (harmonicShare);

    const auto centsBetween = [&] (double from, double to) {
        std::vector<float> v;
        for (size_t i = 0; i < trackTimes.size(); ++i)
            if (trackTimes[i] >= from && trackTimes[i] < to)
                v.push_back (f.pitchTrack[i]);
        return median (v);
    };
    const double holdEnd = (double) keyUp / rate;
    {
        // The pitch a listener names is the pitch of the loud part: frames within 20 dB of the peak.
        std::vector<float> v;
        for (size_t i = 0; i < trackTimes.size(); ++i)
        {
            const int e = std::min ((int) env.size() - 1, (int) (trackTimes[i] / kFrame));
            // From 30 ms to key-up, only frames within 20 dB of the peak vote; NaN frames are
            // dropped by median.
            if (trackTimes[i] >= 0.03 && trackTimes[i] < holdEnd && e >= 0 && env[(size_t) e] > top - 20.0f)
                v.push_back (f.pitchTrack[i]);
        }
        f.pitch = median (v);
    }
    {
        const auto brightnessBetween = [&] (double from, double to) {
            std::vector<float> v;
            for (size_t i = 0; i < trackTimes.size(); ++i)
                if (trackTimes[i] >= from && trackTimes[i] < to)
                    v.push_back (f.brightness[i]);
            return median (v);
        };
        const float early = brightnessBetween (0.03, 0.1);
        const float later = brightnessBetween (0.3, 0.4);
        const float end = brightnessBetween (holdEnd - 0.25, holdEnd);
        // Log2 ratios of centroids: a centroid of 8 times the note early and 4 times at 0.3-0.4 s
        // give a fall of 1 octave. NaN fails the > 0 tests and leaves 0.
        f.brightnessFall = early > 0 && later > 0 ? std::log2 (early / later) : 0.0f;
        f.brightnessRise = early > 0 && end > 0 ? std::log2 (end / early) : 0.0f;
        // The sweep: from the start to the last frame still within 20 dB of the peak.
        int lastLoud = -1;
        for (size_t i = 0; i < trackTimes.size(); ++i)
        {
            const int e = std::min ((int) env.size() - 1, (int) (trackTimes[i] / kFrame));
            if (trackTimes[i] < holdEnd && e >= 0 && env[(size_t) e] > top - 20.0f && std::isfinite (f.brightness[i]))
                lastLoud = (int) i;
        }
        if (lastLoud >= 0 && early > 0)
        {
            // The sweep runs from the start of the note to the last loud frame with a brightness.
            // sweepTime is that frame's time, and sweep is only taken once it exceeds 0.1 s.
            f.sweepTime = (float) trackTimes[(size_t) lastLoud];
            f.sweep = f.sweepTime > 0.1f ? std::log2 (early / f.brightness[(size_t) lastLoud]) : 0.0f;
        }
        const float middle = brightnessBetween (0.4, 0.6);
        f.overtones = std::isfinite (middle) ? middle : 0.0f;
    }
    // Median pitch over 30-200 ms and over the last 250 ms before key-up.
    f.pitchStart = centsBetween (0.03, 0.2);
    f.pitchEnd = centsBetween (holdEnd - 0.25, holdEnd);

    // Vibrato: the pitch track's LFO-rate component over the hold after 0.25 s, in frames near
    // the median (an octave jump is not vibrato). The 85 ms window smooths a 5.6 Hz wobble to
    // 0.86 of its depth; that is undone.
    {
        std::vector<double> t, y;
        for (size_t i = 0; i < trackTimes.size(); ++i)
            if (trackTimes[i] >= 0.25 && trackTimes[i] < holdEnd && std::isfinite (f.pitchTrack[i])
                && std::abs (f.pitchTrack[i] - f.pitch) < 300.0f)
            {
                t.push_back (trackTimes[i]);
                y.push_back (f.pitchTrack[i]);
            }
        // At least half the frames the hold after 0.25 s could hold must be kept, or vibrato is 0.
        // Dividing by 0.86 restores the depth the window smoothed away.
        f.vibrato = t.size() * 2 >= (size_t) std::max (1.0, (holdEnd - 0.25) / kAnalysisHop) ? componentAt (t, y, kLfoHz) / 0.86f : 0.0f;
    }

    // Motion of the strongest harmonics' levels (beating, wobble, tremolo), over the audible held frames.
    {
        // Only readings within 30 dB of the strongest harmonic reading count. Each harmonic's
        // level is judged by what a straight line leaves, and the largest of the four is kept.
        float strongestHarmonic = -200;
        for (const auto& s : harmonicSeries)
            for (double v : s)
                strongestHarmonic = std::max (strongestHarmonic, (float) v);
        for (const auto& s : harmonicSeries)
        {
            std::vector<double> t, y;
            for (size_t i = 0; i < s.size(); ++i)
                if (s[i] > strongestHarmonic - 30.0)
                {
                    t.push_back (seriesTimes[i]);
                    y.push_back (s[i]);
                }
            if (t.size() >= 8)
                f.motion = std::max (f.motion, residualRms (t, y));
        }
    }

    // Snapshots: bands, centroid, harmonics.
    const double snapshotTimes[kSnapshots] = { 0.06, 0.5, std::max (0.1, holdEnd - 0.05) };
    float loudestBand = -200;
    std::array<std::array<float, kBands>, kSnapshots> bandDb {};
    for (int s = 0; s < kSnapshots; ++s)
    {
        const auto& p = analyser.powerAt (x, (long) (snapshotTimes[s] * rate));
        double weightedHz = 0, total = 0;
        for (size_t k = 1; k < p.size(); ++k)
        {
            weightedHz += (double) p[k] * (double) k * bin;
            total += p[k];
        }
        const float centroid = total > 1e-14 ? (float) (weightedHz / total / f0) : 0.0f;
        if (s == 0)
            f.centroidEarly = centroid;
        // A note 50 dB or more down at key-up gets a late centroid of 0 rather than one taken from
        // noise.
        if (s == kSnapshots - 1)
            f.centroidLate = f.sustain > -50.0f ? centroid : 0.0f;
        for (int b = 0; b < kBands; ++b)
        {
            // Third-octave bands centred at f0 * 2^((b - 3) / 3), each ±1/6 octave wide: band 3 is
            // centred on the note, and band 0 on 220 Hz for A4. A band narrower than one bin sums
            // nothing and reads -140 dB.
            const double centre = f0 * std::pow (2.0, (b - 3) / 3.0);
            const int k0 = std::max (1, (int) std::ceil (centre * std::pow (2.0, -1.0 / 6.0) / bin));
            const int k1 = std::min ((int) p.size() - 1, (int) std::floor (centre * std::pow (2.0, 1.0 / 6.0) / bin));
            double sum = 0;
            for (int k = k0; k <= k1; ++k)
                sum += p[(size_t) k];
            bandDb[(size_t) s][(size_t) b] = toDb (sum);
            loudestBand = std::max (loudestBand, bandDb[(size_t) s][(size_t) b]);
        }
    }
    for (int s = 0; s < kSnapshots; ++s)
        for (int b = 0; b < kBands; ++b)
            f.bands[(size_t) s][(size_t) b] = std::max (kFloorDb, bandDb[(size_t) s][(size_t) b] - loudestBand);

    {
        const auto& p = analyser.powerAt (x, (long) (0.25 * rate));
        float strongest = -200;
        for (int h = 1; h <= kHarmonics; ++h)
        {
            // Harmonic levels at 0.25 s, each the strongest bin within one bin of h * f0, stored
            // relative to the strongest and floored.
            const int k = (int) std::lround (h * f0 / bin);
            float m = 0;
            for (int j = std::max (1, k - 1); j <= std::min ((int) p.size() - 1, k + 1); ++j)
                m = std::max (m, p[(size_t) j]);
            f.harmonics[(size_t) h - 1] = toDb (m);
            strongest = std::max (strongest, f.harmonics[(size_t) h - 1]);
        }
        for (auto& h : f.harmonics)
            h = std::max (kFloorDb, h - strongest);
    }
    return f;
}

// For each survey note, the envelope error (mean square over the shared points) and the band error
// (mean square) are averaged. The vibrato difference is scaled so that 5 cents weighs like 1 dB,
// and the tremolo difference is added. The result is the RMS over the notes. Envelope 4, bands 16
// and a 10-cent vibrato gap give 0.5 * 20 + 4 = 14 per note; equal on every note, that is
// sqrt(14), about 3.7 dB, which is under kNearCopyDb.
float distance (const std::array<NoteFeatures, kSurveyCount>& a, const std::array<NoteFeatures, kSurveyCount>& b)
{
    double sum = 0;
    for (int n = 0; n < kSurveyCount; ++n)
    {
        const auto& x = a[(size_t) n];
        const auto& y = b[(size_t) n];
        double e = 0;
        const size_t points = std::min (x.envelope.size(), y.envelope.size());
        for (size_t i = 0; i < points; ++i)
            e += (x.envelope[i] - y.envelope[i]) * (x.envelope[i] - y.envelope[i]);
        e = points > 0 ? e / (double) points : 0;
        double s = 0;
        for (int k = 0; k < kSnapshots; ++k)
            for (int j = 0; j < kBands; ++j)
            {
                const double d = x.bands[(size_t) k][(size_t) j] - y.bands[(size_t) k][(size_t) j];
                s += d * d;
            }
        s /= (double) (kSnapshots * kBands);
        const double vib = (x.vibrato - y.vibrato) / 5.0;
        const double trem = x.tremolo - y.tremolo;
        sum += 0.5 * (e + s) + vib * vib + trem * trem;
    }
    return (float) std::sqrt (sum / kSurveyCount);
}

} // namespace voicesheet
