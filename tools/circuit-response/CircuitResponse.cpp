// corvane-circuit-response [output folder]
//
// Measures the Wasp and MS-20 circuit models at 176400 Hz the way the vintage
// filter drives them (settings and updatePot() every ninth sample): the
// small-signal magnitude response from a small impulse, for low-pass, band-pass
// (mode 0.5) and high-pass, cutoffs 100 Hz, 1 kHz and 8 kHz and resonance knob
// 0, 0.5 and 1 through the models' resonance maps; and the Newton iteration
// counts per sample on a loud sawtooth and on a cutoff sweep. Writes one CSV and
// one PNG per model and mode, a summary CSV, and prints the figures.

#include "MS20Filter.h"
#include "ResonanceMap.h"
#include "WaspFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Each filter class is wrapped by makeModel into a Model whose four closures share one filter
    // instance and one stored knob value, so prepare has to run before control, process or
    // iterations for every new measurement. measure drives a Model with a single impulse sample,
    // updates its settings on every ninth sample, transforms the whole run with fft and converts
    // the bins to dB relative to the impulse. levelAt and peakBetween read figures from those
    // bins. responses walks the modes, cutoffs and knobs, appending summary rows and plot columns
    // in the same order, and newtonCounts reuses the same Model to feed a sawtooth and count
    // iterations.
    constexpr double kRate = 176400.0;
    constexpr double kPi = 3.141592653589793;
    constexpr int kLog2Length = 18;              // 2^18 samples, about 1.5 s
    // fft handles only power-of-two sizes, so the length must stay a power of two. The bin spacing
    // is kRate / kLength, about 0.673 Hz, which puts 100 Hz near bin 148.6.
    constexpr int kLength = 1 << kLog2Length;
    constexpr double kImpulse = 1e-3;            // small enough to stay linear
    constexpr double kCutoffs[] = { 100.0, 1000.0, 8000.0 };
    constexpr double kKnobs[] = { 0.0, 0.5, 1.0 };

    struct ModeInfo { const char* name; double mode; };
    constexpr ModeInfo kModes[] = { { "lp", 0.0 }, { "bp", 0.5 }, { "hp", 1.0 } };

    // One model behind a common face, so the measurements are written once.
    struct Model
    {
        // Clears the filter and applies cutoff, knob and mode; control, process and iterations act
        // on whatever state it leaves.
        std::function<void (double cutoff, double knob, double mode)> prepare;
        // Takes only the cutoff and re-applies the knob stored by prepare.
        std::function<void (double cutoff)> control;  // at control rate
        std::function<double (double)> process;
        // Reports the filter's iteration count for the most recent process call.
        std::function<int()> iterations;
    };

    template <typename Filter>
    Model makeModel (const dfl::ResonanceMap& map)
    {
        // The closures copy these shared pointers, so all four, and any copy of the Model, act on
        // one filter and one knob value.
        auto f = std::make_shared<Filter>();
        auto knobValue = std::make_shared<double> (0.0);
        Model m;
        // The map is captured by reference, so it must outlive every call of these closures.
        m.prepare = [f, knobValue, &map] (double cutoff, double knob, double mode) {
            *f = Filter();
            *knobValue = knob;
            f->setSampleRate (kRate);
            f->cutoff = cutoff;
            f->resonancePot = dfl::evalResonanceMap (map, knob);
            f->mode = mode;
            f->updatePot();
            f->reset();
        };
        m.control = [f, knobValue, &map] (double cutoff) {
            f->cutoff = cutoff;
            f->resonancePot = dfl::evalResonanceMap (map, *knobValue);
            f->updatePot();
        };
        m.process = [f] (double x) { return f->process (x); };
        m.iterations = [f] { return f->lastIterations(); };
        return m;
    }

    // In-place iterative radix-2 transform with the negative-exponent sign and no scaling; the
    // size must be a power of two.
    void fft (std::vector<std::complex<double>>& a)
    {
        const std::size_t n = a.size();
        // j holds the bit-reversed i, found by adding one from the top bit down; for n = 8, i = 1,
        // 2, 3 gives j = 4, 2, 6.
        for (std::size_t i = 1, j = 0; i < n; ++i)
        {
            std::size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            // Swapping only when i < j exchanges each pair once.
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (std::size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = -2.0 * kPi / (double) len;
            // The twiddle factor is advanced by repeated multiplication, so rounding builds up
            // over the len / 2 steps of a stage.
            const std::complex<double> step (std::cos (angle), std::sin (angle));
            for (std::size_t i = 0; i < n; i += len)
            {
                std::complex<double> w (1.0, 0.0);
                for (std::size_t k = 0; k < len / 2; ++k)
                {
                    const auto u = a[i + k];
                    const auto v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                    w *= step;
                }
            }
        }
    }

    struct Response
    {
        std::vector<double> db;   // per FFT bin, 0 .. kLength / 2
        bool sustained = false;   // the impulse response does not die away
        double tailPeak = 0.0;    // peak output over the last 1/16 of the run
    };

    Response measure (Model& m, double cutoff, double knob, double mode)
    {
        m.prepare (cutoff, knob, mode);
        std::vector<std::complex<double>> y ((std::size_t) kLength);
        double peak = 0.0, tail = 0.0;
        for (int i = 0; i < kLength; ++i)
        {
            // Sample 0 gets its control update before the first process call, matching the
            // nine-sample schedule.
            if (i % 9 == 0)
                m.control (cutoff);
            const double out = m.process (i == 0 ? kImpulse : 0.0);
            y[(std::size_t) i] = out;
            peak = std::max (peak, std::abs (out));
            if (i >= kLength - kLength / 16)
                tail = std::max (tail, std::abs (out));
        }
        // Without normalisation, the transform of an impulse response divided by the impulse
        // height is the transfer function itself.
        fft (y);

        Response r;
        r.db.resize ((std::size_t) kLength / 2 + 1);
        for (std::size_t k = 0; k < r.db.size(); ++k)
            r.db[k] = 20.0 * std::log10 (std::max (1e-30, std::abs (y[k]) / kImpulse));
        r.tailPeak = tail / kImpulse;
        // A tail above 5 % of the overall peak, within about 26 dB of it, counts as
        // self-oscillation.
        r.sustained = tail > 0.05 * peak;
        return r;
    }

    double binHz (std::size_t k) { return (double) k * kRate / kLength; }

    // Interpolates linearly in dB between neighbouring bins; 1 kHz sits at position 1486.08,
    // blending bins 1486 and 1487 by 0.08.
    double levelAt (const Response& r, double hz)
    {
        const double pos = hz * kLength / kRate;
        // Clamping keeps k + 1 inside the vector; frequencies past Nyquist read the last bin.
        const auto k = (std::size_t) std::clamp (pos, 0.0, (double) r.db.size() - 2.0);
        const double t = pos - (double) k;
        return r.db[k] + std::clamp (t, 0.0, 1.0) * (r.db[k + 1] - r.db[k]);
    }

    struct Peak { double hz, db; };

    Peak peakBetween (const Response& r, double lo, double hi)
    {
        Peak p { 0.0, -1e9 };
        // Starts at bin 1 or later so DC is skipped; truncation can begin one bin below lo, for
        // example 25 Hz gives bin 37 at about 24.9 Hz.
        for (std::size_t k = (std::size_t) std::max (1.0, lo * kLength / kRate);
             k < r.db.size() && binHz (k) <= hi; ++k)
            if (r.db[k] > p.db)
                p = { binHz (k), r.db[k] };
        // An empty range returns 0 Hz at -1e9 dB.
        return p;
    }

    std::vector<double> logFrequencies()
    {
        std::vector<double> f;
        // 24 steps per octave produce 312 points from 10 Hz to about 79.6 kHz.
        for (double hz = 10.0; hz <= 80000.0; hz *= std::pow (2.0, 1.0 / 24.0))
            f.push_back (hz);
        return f;
    }

    void plot (const std::filesystem::path& csv, const std::filesystem::path& png, const std::string& title)
    {
        const auto script = std::filesystem::path (png).replace_extension (".gp");
        {
            std::ofstream gp (script);
            gp << "set terminal pngcairo size 1100,700 font ',10'\n"
               << "set output '" << png.string() << "'\n"
               << "set title '" << title << "'\n"
               << "set datafile separator ','\n"
               << "set logscale x\nset xrange [10:80000]\nset yrange [-80:50]\n"
               << "set xlabel 'Hz'\nset ylabel 'dB'\nset grid\nset key outside right\n"
               << "plot for [c=2:10] '" << csv.string() << "' using 1:c with lines lw 1.5 title columnheader(c)\n";
        }
        const std::string cmd = "gnuplot '" + script.string() + "' 2>/dev/null";
        // A nonzero status covers both a missing gnuplot and a failed run, and its error output is
        // discarded.
        if (std::system (cmd.c_str()) != 0)
            std::printf ("  (gnuplot failed or is missing: %s not written)\n", png.string().c_str());
    }

    void responses (const char* name, Model& model, const std::filesystem::path& dir, std::ofstream& summary)
    {
        const auto freqs = logFrequencies();
        for (const auto& mode : kModes)
        {
            std::vector<Response> all;
            std::vector<std::string> labels;
            for (double fc : kCutoffs)
            {
                for (double knob : kKnobs)
                {
                    all.push_back (measure (model, fc, knob, mode.mode));
                    char label[64];
                    std::snprintf (label, sizeof label, "fc %g res %.1f%s", fc, knob,
                                   all.back().sustained ? " (self-osc.)" : "");
                    labels.emplace_back (label);

                    const Response& r = all.back();
                    double level = 0.0, slope = 0.0;
                    // Each mode has its own level and slope. Low-pass uses the passband at fc / 8
                    // and the octave from 2 fc to 4 fc. High-pass uses 8 fc, capped so that 8 kHz
                    // reads 60 kHz rather than 64 kHz, and the octave from fc / 4 to fc / 2.
                    // Band-pass uses the peak level.
                    if (mode.mode == 0.0)
                    {
                        level = levelAt (r, fc / 8.0);
                        slope = levelAt (r, 4.0 * fc) - levelAt (r, 2.0 * fc);
                    }
                    else if (mode.mode == 1.0)
                    {
                        level = levelAt (r, std::min (8.0 * fc, 60000.0));
                        slope = levelAt (r, fc / 2.0) - levelAt (r, fc / 4.0);
                    }
                    else
                    {
                        level = peakBetween (r, fc / 4.0, 4.0 * fc).db;
                        slope = levelAt (r, 4.0 * fc) - levelAt (r, 2.0 * fc);
                    }
                    // The upper bound is at most 32 kHz for these cutoffs, so for band-pass this
                    // peak equals level and the excess column is 0.
                    const Peak pk = peakBetween (r, fc / 4.0, std::min (4.0 * fc, 80000.0));
                    summary << name << ',' << mode.name << ',' << fc << ',' << knob << ',' << level << ',' << slope << ','
                            << pk.hz << ',' << pk.db << ',' << pk.db - level << ',' << (r.sustained ? 1 : 0) << '\n';
                    std::printf ("%-5s %s fc %6g res %.1f | %s %7.2f dB | slope %7.2f dB/oct | peak %8.1f Hz %7.2f dB (%+6.2f dB)%s\n",
                                 name, mode.name, fc, knob,
                                 mode.mode == 0.0 ? "level fc/8" : mode.mode == 1.0 ? "level 8 fc" : "peak level",
                                 level, slope, pk.hz, pk.db, pk.db - level,
                                 r.sustained ? "  self-oscillates" : "");
                }
            }

            // The column order follows labels and all, which matches the columns plot expects;
            // levels are resampled onto the log grid.
            const auto csv = dir / (std::string (name) + "-" + mode.name + ".csv");
            {
                std::ofstream out (csv);
                out << "hz";
                for (const auto& l : labels)
                    out << ',' << l;
                out << '\n';
                for (double hz : freqs)
                {
                    out << hz;
                    for (const auto& r : all)
                        out << ',' << levelAt (r, hz);
                    out << '\n';
                }
            }
            plot (csv, dir / (std::string (name) + "-" + mode.name + ".png"),
                  std::string (name) + " " + mode.name + " (impulse 1e-3, 176400 Hz)");
        }
    }

    void newtonCounts (const char* name, Model& model)
    {
        struct Case { const char* what; double knob, amplitude; bool sweep; };
        const Case cases[] = {
            { "saw 110 Hz amp 1, fc 1 kHz", 0.0, 1.0, false },
            { "saw 110 Hz amp 1, fc 1 kHz", 0.5, 1.0, false },
            { "saw 110 Hz amp 1, fc 1 kHz", 1.0, 1.0, false },
            { "saw 110 Hz amp 1, sweep 50 Hz-12.8 kHz", 0.5, 1.0, true },
            { "saw 110 Hz amp 1, sweep 50 Hz-12.8 kHz", 1.0, 1.0, true },
            { "saw 110 Hz amp 10, sweep 50 Hz-12.8 kHz", 1.0, 10.0, true },
        };
        for (const auto& c : cases)
        {
            // Every case starts as a low-pass at 1 kHz with fresh filter state and runs for one
            // second.
            model.prepare (1000.0, c.knob, 0.0);
            const int n = (int) kRate;
            long long total = 0;
            int most = 0;
            double octave = 0.0, direction = 1.0, phase = 0.0, cutoff = 1000.0;
            for (int i = 0; i < n; ++i)
            {
                if (i % 9 == 0)
                {
                    if (c.sweep)
                    {
                        // Each update moves 9 / 5292 of an octave, so one octave takes 5292
                        // samples (30 ms). The 8-octave range spans 50 Hz to 12.8 kHz, and a full
                        // up-and-down cycle lasts about 0.48 s.
                        octave += 9.0 / (0.03 * kRate) * direction; // one octave per 30 ms
                        // The direction flips only after a bound has been crossed, so the cutoff
                        // overshoots a bound by under one step before turning.
                        if (octave > 8.0 || octave < 0.0)
                            direction = -direction;
                        cutoff = 50.0 * std::exp2 (octave);
                    }
                    model.control (cutoff);
                }
                // The sawtooth rises from -amplitude to +amplitude over each 110 Hz period.
                model.process (c.amplitude * (2.0 * phase - 1.0));
                phase += 110.0 / kRate;
                phase -= std::floor (phase);
                total += model.iterations();
                most = std::max (most, model.iterations());
            }
            std::printf ("%-5s newton: %-40s res %.1f: mean %.3f, max %d\n", name, c.what, c.knob,
                         (double) total / n, most);
        }
    }
} // namespace

int main (int argc, char** argv)
{
    const std::filesystem::path dir = argc > 1 ? argv[1] : "circuit-response";
    std::filesystem::create_directories (dir);
    // Both responses calls append to this one file, so it stays open for the whole run.
    std::ofstream summary (dir / "summary.csv");
    summary << "model,mode,cutoff_hz,knob,level_db,slope_db_per_octave,peak_hz,peak_db,peak_above_level_db,self_oscillates\n";

    Model wasp = makeModel<dfl::WaspFilter> (dfl::RESONANCE_MAP_WASP);
    Model ms20 = makeModel<dfl::MS20Filter> (dfl::RESONANCE_MAP_MS20);

    responses ("wasp", wasp, dir, summary);
    responses ("ms20", ms20, dir, summary);
    newtonCounts ("wasp", wasp);
    newtonCounts ("ms20", ms20);
    std::printf ("written to %s\n", dir.string().c_str());
    return 0;
}
