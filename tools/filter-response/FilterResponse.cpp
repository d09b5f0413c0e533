// Measures each filter model's small-signal magnitude response the way the
// vintage filter runs it (at its own rate, 176400 Hz for the models, settings
// at control rate on every ninth sample), for each response the model offers,
// cutoffs of 100 Hz, 1 kHz and 8 kHz and resonances 0, 0.5 and 1. Writes, per
// model, a CSV of the responses, a CSV of the summary figures, a gnuplot
// script and its PNG plot (when gnuplot is on the PATH).
//
// Usage: corvane-filter-response [output-folder] [model-name]

#include "ResponseModels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

constexpr int kControlInterval = 9;
constexpr double kAmplitude = 1.0e-3;                 // small signal: -60 dBFS
constexpr double kLowestHz = 10.0;
constexpr double kHighestHz = 80000.0;                // or 0.45 of the model's rate
constexpr int kStepsPerOctave = 8;
constexpr float kCutoffs[] = { 100.0f, 1000.0f, 8000.0f };
constexpr float kResonances[] = { 0.0f, 0.5f, 1.0f };

struct Setting
{
    ResponseMode mode;
    float cutoff;
    float resonance;

    std::string label() const
    {
        char text[96];
        std::snprintf (text, sizeof (text), "%s %gHz r%g", mode.name.c_str(), cutoff, resonance);
        return text;
    }
};

// Runs the model from a fresh start and calls the sink with every output sample.
template <typename Source, typename Sink>
void run (ResponseModel& model, const Setting& s, long numSamples, Source&& source, Sink&& sink)
{
    model.prepare();
    model.setMode (s.mode.value);
    for (long n = 0; n < numSamples; ++n)
    {
        if (n % kControlInterval == 0)
            model.control (s.cutoff, s.resonance);
        sink (n, model.tick (source (n), s.cutoff, s.resonance));
    }
}

double toDb (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

// Steady-state gain at one frequency, in dB: the output's component at the
// test frequency, found with a Hann-windowed projection after the transients
// have settled (so ringing at other frequencies does not count).
double sineGainDb (ResponseModel& model, const Setting& s, double hz)
{
    const double rate = model.rate();
    const long settle = (long) (rate * (0.4 + 4.0 / hz));
    const long window = (long) (rate * std::max (0.1, 8.0 / hz));
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double re = 0.0, im = 0.0, weight = 0.0;
    run (model, s, settle + window,
         [&] (long n) { return (float) (kAmplitude * std::sin (w * (double) n)); },
         [&] (long n, float y)
         {
             if (n < settle)
                 return;
             const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) (n - settle) / (double) window);
             re += hann * y * std::cos (w * (double) n);
             im += hann * y * std::sin (w * (double) n);
             weight += hann;
         });
    return toDb (2.0 * std::sqrt (re * re + im * im) / weight / kAmplitude);
}

// Gain for a constant input, in dB: the Hann-weighted mean of the output over
// the second half of two seconds (which also averages out any ringing).
double dcGainDb (ResponseModel& model, const Setting& s)
{
    const long total = (long) (2.0 * model.rate()), tail = total / 2;
    double sum = 0.0, weight = 0.0;
    run (model, s, total, [] (long) { return (float) kAmplitude; },
         [&] (long n, float y)
         {
             if (n < total - tail)
                 return;
             const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) (n - (total - tail)) / (double) tail);
             sum += hann * y;
             weight += hann;
         });
    return toDb (std::abs (sum / weight) / kAmplitude);
}

std::vector<double> frequencyGrid (double rate)
{
    const double highest = std::min (kHighestHz, 0.45 * rate);
    std::vector<double> f;
    for (int i = 0;; ++i)
    {
        const double hz = kLowestHz * std::pow (2.0, (double) i / kStepsPerOctave);
        if (hz > highest * 1.0001)
            break;
        f.push_back (hz);
    }
    return f;
}

// Gain at hz, interpolated linearly over log frequency on the measured grid.
double gainAt (const std::vector<double>& grid, const std::vector<double>& db, double hz)
{
    if (hz <= grid.front()) return db.front();
    if (hz >= grid.back()) return db.back();
    const auto it = std::upper_bound (grid.begin(), grid.end(), hz);
    const size_t i = (size_t) (it - grid.begin());
    const double t = std::log (hz / grid[i - 1]) / std::log (grid[i] / grid[i - 1]);
    return db[i - 1] + t * (db[i] - db[i - 1]);
}

// The figures that describe one response; which ones matter depends on the
// response (the DC level of a low-pass, the top level of a high-pass).
struct Summary
{
    double dcDb = 0;            // constant input
    double lowestDb = 0;        // at the lowest measured frequency
    double quarterDb = 0;       // at cutoff / 4
    double topHz = 0, topDb = 0; // at 16 x cutoff, at most 40 kHz and the top of the grid
    double slopeBelow = 0;      // dB per octave from cutoff / 8 to cutoff / 4
    double slopeAbove = 0;      // dB per octave from 4 x to 8 x cutoff
    double peakHz = 0, peakDb = 0;
};

// Finds the maximum near the grid's highest point by golden-section search
// over log frequency.
void refinePeak (ResponseModel& model, const Setting& s, const std::vector<double>& grid,
                 const std::vector<double>& db, Summary& out)
{
    const size_t i = (size_t) (std::max_element (db.begin(), db.end()) - db.begin());
    double lo = std::log (grid[i > 0 ? i - 1 : i]), hi = std::log (grid[std::min (i + 1, grid.size() - 1)]);
    const double r = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = hi - r * (hi - lo), b = lo + r * (hi - lo);
    double fa = sineGainDb (model, s, std::exp (a)), fb = sineGainDb (model, s, std::exp (b));
    for (int n = 0; n < 10; ++n)
    {
        if (fa > fb) { hi = b; b = a; fb = fa; a = hi - r * (hi - lo); fa = sineGainDb (model, s, std::exp (a)); }
        else         { lo = a; a = b; fa = fb; b = lo + r * (hi - lo); fb = sineGainDb (model, s, std::exp (b)); }
    }
    out.peakHz = std::exp (fa > fb ? a : b);
    out.peakDb = std::max (fa, fb);
    if (db[i] > out.peakDb)
    {
        out.peakHz = grid[i];
        out.peakDb = db[i];
    }
}

std::string gnuplotScript (const std::string& name, double rate, double topHz, const std::vector<ResponseMode>& modes,
                           const std::vector<Setting>& settings)
{
    const char* colours[] = { "#1f77b4", "#d62728", "#2ca02c" };   // by cutoff
    const char* dashes[] = { "1", "2", "4" };                      // by resonance
    std::string s;
    s += "set terminal pngcairo size " + std::to_string (600 * modes.size()) + ",520 font ',10'\n";
    s += "set output '" + name + ".png'\n";
    s += "set datafile separator ','\n";
    s += "set logscale x\nset xrange [" + std::to_string (kLowestHz) + ":" + std::to_string (topHz) + "]\n";
    s += "set yrange [-100:*]\nset grid xtics mxtics ytics\nset xlabel 'Hz'\nset ylabel 'dB'\n";
    s += "set key bottom right font ',8'\n";
    s += "set multiplot layout 1," + std::to_string (modes.size()) + " title '" + name
       + ": small-signal magnitude response at " + std::to_string ((long) rate) + " Hz (solid r0, dashed r0.5, dotted r1)'\n";
    for (const ResponseMode& mode : modes)
    {
        s += "set title '" + mode.name + "'\nplot ";
        bool first = true;
        for (size_t i = 0; i < settings.size(); ++i)
        {
            if (settings[i].mode.name != mode.name)
                continue;
            const size_t ci = (size_t) (std::find (std::begin (kCutoffs), std::end (kCutoffs), settings[i].cutoff) - std::begin (kCutoffs));
            const size_t ri = (size_t) (std::find (std::begin (kResonances), std::end (kResonances), settings[i].resonance) - std::begin (kResonances));
            s += std::string (first ? "" : ", \\\n     ") + "'" + name + ".csv' using 1:" + std::to_string (i + 2)
               + " with lines lw 1.5 lc rgb '" + colours[ci] + "' dt " + dashes[ri] + " title columnheader";
            first = false;
        }
        s += "\n";
    }
    s += "unset multiplot\n";
    return s;
}

void measureModel (ResponseModel& model, const std::filesystem::path& folder)
{
    const std::string name = model.name();
    const std::vector<double> grid = frequencyGrid (model.rate());
    const std::vector<ResponseMode> modes = model.modes();

    std::vector<Setting> settings;
    for (const ResponseMode& mode : modes)
        for (float c : kCutoffs)
            for (float r : kResonances)
                settings.push_back ({ mode, c, r });

    std::vector<std::vector<double>> db (settings.size());
    std::vector<Summary> summaries (settings.size());
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const Setting& s = settings[i];
        for (double hz : grid)
            db[i].push_back (sineGainDb (model, s, hz));

        Summary& m = summaries[i];
        m.dcDb = dcGainDb (model, s);
        m.lowestDb = db[i].front();
        m.quarterDb = gainAt (grid, db[i], s.cutoff / 4.0);
        m.topHz = std::min ({ grid.back(), 16.0 * s.cutoff, 40000.0 });
        m.topDb = gainAt (grid, db[i], m.topHz);
        m.slopeBelow = gainAt (grid, db[i], s.cutoff / 4.0) - gainAt (grid, db[i], s.cutoff / 8.0);
        m.slopeAbove = gainAt (grid, db[i], 8.0 * s.cutoff) - gainAt (grid, db[i], 4.0 * s.cutoff);
        refinePeak (model, s, grid, db[i], m);
        std::cerr << name << " " << s.label() << " done\n";
    }

    std::ofstream csv (folder / (name + ".csv"));
    csv << "hz";
    for (const Setting& s : settings)
        csv << "," << s.label();
    csv << "\n";
    for (size_t f = 0; f < grid.size(); ++f)
    {
        csv << grid[f];
        for (size_t i = 0; i < settings.size(); ++i)
            csv << "," << db[i][f];
        csv << "\n";
    }
    csv.close();

    std::ofstream sum (folder / (name + "-summary.csv"));
    sum << "setting,dc_db,lowest_db,quarter_cutoff_db,top_hz,top_db,slope_below_db_per_octave,"
           "slope_above_db_per_octave,peak_hz,peak_db\n";
    std::printf ("%s (levels in dB, slopes in dB per octave)\n%-18s %8s %8s %8s %8s %8s %8s %8s %9s %8s\n",
                 name.c_str(), "setting", "DC", "lowest", "fc/4", "top Hz", "top", "slope<", "slope>", "peak Hz", "peak");
    for (size_t i = 0; i < settings.size(); ++i)
    {
        const Summary& m = summaries[i];
        sum << settings[i].label() << "," << m.dcDb << "," << m.lowestDb << "," << m.quarterDb << "," << m.topHz << ","
            << m.topDb << "," << m.slopeBelow << "," << m.slopeAbove << "," << m.peakHz << "," << m.peakDb << "\n";
        std::printf ("%-18s %8.2f %8.2f %8.2f %8.0f %8.2f %8.2f %8.2f %9.0f %8.2f\n", settings[i].label().c_str(), m.dcDb,
                     m.lowestDb, m.quarterDb, m.topHz, m.topDb, m.slopeBelow, m.slopeAbove, m.peakHz, m.peakDb);
    }
    sum.close();
    std::fflush (stdout);

    std::ofstream (folder / (name + ".gp")) << gnuplotScript (name, model.rate(), grid.back(), modes, settings);
    const std::string command = "cd '" + folder.string() + "' && gnuplot '" + name + ".gp'";
    if (std::system (command.c_str()) != 0)
        std::cerr << "gnuplot failed or is missing; " << name << ".png not written\n";
}

} // namespace

int main (int argc, char** argv)
{
    const std::filesystem::path folder = argc > 1 ? argv[1] : "filter-response";
    const std::string only = argc > 2 ? argv[2] : "";
    std::filesystem::create_directories (folder);

    bool any = false;
    for (auto& model : makeResponseModels())
    {
        if (! only.empty() && model->name() != only)
            continue;
        any = true;
        measureModel (*model, folder);
    }
    if (! any)
    {
        std::cerr << "no model named '" << only << "'\n";
        return 1;
    }
    return 0;
}
