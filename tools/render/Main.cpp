// corvane-render: renders a Standard MIDI File (or a built-in phrase) through
// the plug-in to a WAV file and reports how fast it rendered.
//
// It drives the PluginProcessor exactly as a host does: prepared for the rate
// and block size, fed MIDI at sample positions block by block, with the
// message thread's echo of loaded voices run between blocks. What it writes
// is what a host would hear from a mono output.

#include "MidiFileReader.h"
#include "ParameterLayout.h"
#include "PluginProcessor.h"
#include "TechnoBank.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace
{

// A parameter set at a time during the render.
struct TimedChange
{
    // Seconds from the start of the render; main rounds it to a sample position, so 1.5 s at 48000
    // Hz becomes sample 72000.
    double seconds = 0.0;
    std::string id, value;
};

// Holds the defaults the tool uses when an option is absent; parseArguments overwrites them from
// the command line.
struct Options
{
    std::string midiPath;                  // empty: the built-in phrase
    std::string demo = "phrase";           // "phrase" or "twelve"
    std::string outputPath = "corvane-render.wav";
    double sampleRate = 48000.0;
    int blockSize = 512;
    int voice = 0;
    double tailSeconds = 2.0;
    // Set by -v, so an explicitly given voice, even voice 0, replaces the voice held in a loaded
    // state.
    bool voiceGiven = false;
    std::optional<int> subOctave;          // unset: the voice's own switch word
    // When unset, the sub-octave level stays as the voice load and any state left it.
    std::optional<double> subLevelDb;
    std::optional<double> gainDb;          // output gain before the soft clip
    // Applied in command-line order after the voice is loaded, so a later entry for the same
    // identifier wins.
    std::vector<std::pair<std::string, std::string>> parameters; // identifier, value
    std::vector<TimedChange> changes;      // parameters set during the render
    std::string statePath;                 // a saved state to start from
    std::string saveStatePath;             // where to save the state after rendering
    bool floatOutput = false;
};

using render::Event;

// Printed for -h; the ranges listed here are the ones parseArguments enforces.
const char* const kUsage =
    "usage: corvane-render [options] [file.mid]\n"
    "Renders a Standard MIDI File (all tracks, all channels) to a mono WAV file.\n"
    "Without a file it plays a built-in phrase.\n"
    "  -o, --output FILE      WAV file to write (default corvane-render.wav)\n"
    "  -r, --rate HZ          sample rate, 8000 to 384000 (default 48000)\n"
    "  -b, --block N          block size in samples, 1 to 65536 (default 512)\n"
    "  -v, --voice N          voice number: 0-99 FACTORY, 100-199 TECHNO/ELECTRO,\n"
    "                         200-299 USER, from the user's bank file (default 0)\n"
    "  -t, --tail SECONDS     release tail after the last event, 0 to 60 (default 2)\n"
    "  -s, --sub off|1|2      sub-octave layer (default: the voice's own setting)\n"
    "      --sub-level DB     sub-octave level, -24 to 6 dB (default -6)\n"
    "  -g, --gain DB          output gain before the soft clip, -24 to 12 dB (default 0)\n"
    "  -p, --param ID=VALUE   set a parameter by its identifier to a value in its own\n"
    "                         units or text (filterType=TB-303, filterCutoff=800);\n"
    "                         may be repeated; applied after the voice is loaded\n"
    "  -a, --at SECONDS ID=VALUE\n"
    "                         sets a parameter during the render, before the block\n"
    "                         that holds that time (as a host automates); may be\n"
    "                         repeated\n"
    "      --state FILE       start from a state saved by a host or by --save-state\n"
    "      --save-state FILE  save the plug-in's state after rendering\n"
    "  -f, --float            write 32-bit float samples (default 24-bit integer)\n"
    "      --demo NAME        built-in phrase when no file is given: phrase (default)\n"
    "                         or twelve (twelve notes held for ten seconds)\n"
    "  -h, --help             this text\n";

// Prints the message to stderr with the tool's name in front and yields exit status 1 for main to
// return.
int fail (const std::string& message)
{
    std::fprintf (stderr, "corvane-render: %s\n", message.c_str());
    return 1;
}

// Accepts the text only when stod consumes all of it and the result is finite, so "12abc", "inf"
// and "nan" give nothing; stod's exceptions for empty, non-numeric or out-of-range text end up as
// the same empty result.
std::optional<double> parseNumber (const std::string& text)
{
    try
    {
        std::size_t used = 0;
        const double v = std::stod (text, &used);
        if (used == text.size() && std::isfinite (v))
            return v;
    }
    catch (...) {}
    return std::nullopt;
}

// Parses the command line into options; returns an error message on failure.
std::string parseArguments (int argc, char** argv, Options& o, bool& helpOnly)
{
    // Each option reads its value from the following argument, which the value lambda consumes by
    // advancing i; the first error ends parsing.
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Yields the next argument and steps past it, or nothing when the option is the last
        // argument.
        const auto value = [&] () -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string (argv[++i]);
        };
        // Reads the next argument as a number within lo to hi inclusive into target, returning an
        // error message or an empty string.
        const auto number = [&] (double lo, double hi, double& target) -> std::string {
            const auto text = value();
            if (! text)
                return arg + " needs a value";
            const auto v = parseNumber (*text);
            if (! v || *v < lo || *v > hi)
                return arg + ": '" + *text + "' is not a number from " + juce::String (lo).toStdString()
                     + " to " + juce::String (hi).toStdString();
            target = *v;
            return {};
        };

        std::string problem;
        double v = 0.0;
        // -h only marks help and parsing goes on, so a bad option later on still fails instead of
        // printing help.
        if (arg == "-h" || arg == "--help")
            helpOnly = true;
        else if (arg == "-o" || arg == "--output")
        {
            const auto text = value();
            if (! text || text->empty())
                return arg + " needs a file name";
            o.outputPath = *text;
        }
        else if (arg == "-r" || arg == "--rate")
        {
            // The rate is stored first and refused afterwards if it is fractional: 44100.5 passes
            // the range check but fails here.
            if ((problem = number (8000.0, 384000.0, v)).empty())
                o.sampleRate = v;
            if (problem.empty() && std::floor (v) != v)
                problem = arg + " must be a whole number of Hz";
        }
        else if (arg == "-b" || arg == "--block")
        {
            // int() truncates, so comparing the result back with v catches a fraction: 512.5
            // stores 512, which differs, and is refused.
            if ((problem = number (1.0, 65536.0, v)).empty())
                o.blockSize = int (v);
            if (problem.empty() && double (o.blockSize) != v)
                problem = arg + " must be a whole number";
        }
        else if (arg == "-v" || arg == "--voice")
        {
            if ((problem = number (0.0, 299.0, v)).empty())
                o.voice = int (v), o.voiceGiven = true;
            if (problem.empty() && double (o.voice) != v)
                problem = arg + " must be a whole number";
            // Voice numbers from 100 + kCount up to 199 lie past the last TECHNO/ELECTRO voice and
            // are refused; the USER range 200-299 is not checked here.
            if (problem.empty() && o.voice >= 100 + pss::techno::kCount && o.voice < 200)
                problem = "voice " + std::to_string (o.voice) + " does not exist";
        }
        else if (arg == "-t" || arg == "--tail")
        {
            if ((problem = number (0.0, 60.0, v)).empty())
                o.tailSeconds = v;
        }
        else if (arg == "-s" || arg == "--sub")
        {
            const auto text = value();
            if (! text)
                return arg + " needs a value";
            // "0" counts as off alongside the word; only "1" and "2" reach stoi, so it never sees
            // other text.
            if (*text == "off" || *text == "0")
                o.subOctave = 0;
            else if (*text == "1" || *text == "2")
                o.subOctave = std::stoi (*text);
            else
                return arg + ": '" + *text + "' is not off, 1 or 2";
        }
        else if (arg == "--sub-level")
        {
            if ((problem = number (-24.0, 6.0, v)).empty())
                o.subLevelDb = v;
        }
        else if (arg == "-g" || arg == "--gain")
        {
            if ((problem = number (-24.0, 12.0, v)).empty())
                o.gainDb = v;
        }
        else if (arg == "-p" || arg == "--param")
        {
            const auto text = value();
            const auto equals = text ? text->find ('=') : std::string::npos;
            // A missing argument, a value with no '=' or an empty identifier such as "=5" is
            // refused; an empty value such as "filterCutoff=" is kept and left for setParameter to
            // judge.
            if (equals == std::string::npos || equals == 0)
                return arg + " takes ID=VALUE";
            o.parameters.emplace_back (text->substr (0, equals), text->substr (equals + 1));
        }
        else if (arg == "-a" || arg == "--at")
        {
            TimedChange change;
            // --at takes two arguments: the time, limited to 0 to 3600 s, then ID=VALUE; the
            // identifier and value are checked against the plug-in only later, in main.
            if ((problem = number (0.0, 3600.0, change.seconds)).empty())
            {
                const auto text = value();
                const auto equals = text ? text->find ('=') : std::string::npos;
                if (equals == std::string::npos || equals == 0)
                    return arg + " takes SECONDS ID=VALUE";
                change.id = text->substr (0, equals);
                change.value = text->substr (equals + 1);
                o.changes.push_back (change);
            }
        }
        else if (arg == "--state" || arg == "--save-state")
        {
            const auto text = value();
            if (! text || text->empty())
                return arg + " needs a file name";
            (arg == "--state" ? o.statePath : o.saveStatePath) = *text;
        }
        else if (arg == "-f" || arg == "--float")
            o.floatOutput = true;
        else if (arg == "--demo")
        {
            const auto text = value();
            if (! text || (*text != "phrase" && *text != "twelve"))
                return "--demo takes phrase or twelve";
            o.demo = *text;
        }
        else if (! arg.empty() && arg[0] == '-')
            return "unknown option " + arg + " (try --help)";
        else if (o.midiPath.empty())
            o.midiPath = arg;
        else
            return "more than one MIDI file given";

        // Errors from number() and the whole-number checks are collected in problem and returned
        // here, after the option's branch.
        if (! problem.empty())
            return problem;
    }
    // An empty string means every argument was accepted.
    return {};
}

// The built-in phrases, in seconds.
std::vector<std::pair<double, std::array<std::uint8_t, 3>>> demoEvents (const std::string& name)
{
    // Pairs of a time in seconds and three MIDI bytes on channel 1; note-offs use status 0x80 with
    // velocity 0.
    std::vector<std::pair<double, std::array<std::uint8_t, 3>>> e;
    const auto note = [&] (double start, double length, int key, int velocity) {
        e.push_back ({ start, { 0x90, std::uint8_t (key), std::uint8_t (velocity) } });
        e.push_back ({ start + length, { 0x80, std::uint8_t (key), 0 } });
    };

    // Twelve notes a minor third apart, keys 40 to 73, all starting at 0 s and released at 10 s.
    if (name == "twelve")
    {
        for (int i = 0; i < 12; ++i)
            note (0.0, 10.0, 40 + 3 * i, 100);
        return e;
    }

    // Four bars at 120 bpm (A minor, F, C, G) and a closing A minor: chords,
    // a bass line and a melody, with vibrato on one long note and a bend up
    // a whole tone on the last melody note.
    const int chords[4][4] = { { 45, 57, 60, 64 }, { 41, 57, 60, 65 }, { 48, 55, 60, 64 }, { 43, 55, 59, 62 } };
    const int melody[4][4] = { { 76, 72, 69, 72 }, { 77, 76, 72, 69 }, { 79, 79, 76, 72 }, { 74, 71, 67, 74 } };
    for (int bar = 0; bar < 4; ++bar)
    {
        // Each bar lasts 2 s, four beats at 120 bpm; the chord root sounds at the bar start and
        // the three upper notes follow 10, 20 and 30 ms later, played more softly.
        const double t = 2.0 * bar;
        note (t, 1.9, chords[bar][0], 110);
        for (int k = 1; k < 4; ++k)
            note (t + 0.01 * k, 1.85, chords[bar][k], 70);
        // In the third bar the first melody note lasts two beats, with controller 1 (the
        // modulation wheel) raised at 0.3 s and dropped at 1.0 s; melody[2][1] is not played.
        if (bar == 2)
        {
            note (t, 0.95, melody[bar][0], 100);
            e.push_back ({ t + 0.3, { 0xB0, 1, 127 } });
            e.push_back ({ t + 1.0, { 0xB0, 1, 0 } });
            note (t + 1.0, 0.45, melody[bar][2], 90);
            note (t + 1.5, 0.45, melody[bar][3], 90);
        }
        else
        {
            // The other bars play four quarter-note melody notes, each 0.45 s long, with the first
            // at velocity 105.
            for (int k = 0; k < 4; ++k)
                note (t + 0.5 * k, 0.45, melody[bar][k], k == 0 ? 105 : 85);
        }
    }
    // The last note bends up a whole tone (range 12: 8192 + 8192 / 6).
    for (int step = 1; step <= 16; ++step)
    {
        // Steps up from the centre 8192 by 1365 (8192 / 6) over 16 steps 20 ms apart, from 7.52 to
        // 7.82 s: step 8 gives 8192 + 1365 * 8 / 16 = 8874, and step 16 gives 9557.
        const int bend = 8192 + (8192 / 6) * step / 16;
        // Pitch bend sends the low 7 bits first and the high 7 bits second, so 9557 goes out as
        // 85, 74.
        e.push_back ({ 7.5 + 0.02 * step, { 0xE0, std::uint8_t (bend & 0x7F), std::uint8_t (bend >> 7) } });
    }
    // LSB 0 with MSB 0x40 is the centre 8192, which resets the bend just before the final chord.
    e.push_back ({ 7.99, { 0xE0, 0x00, 0x40 } });
    for (int key : { 45, 57, 60, 64, 69 })
        note (8.0, 1.5, key, 100);
    // The notes are pushed bar by bar rather than in time order; the stable sort orders them by
    // time and keeps events with equal times in the order they were pushed.
    std::stable_sort (e.begin(), e.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return e;
}

// Reads a MIDI file into events at host-sample positions; returns an error message on failure.
std::string readMidiFile (const std::string& path, double sampleRate, std::vector<Event>& events)
{
    // A relative path is resolved from the working directory, and the 64 MiB cap is checked before
    // anything is loaded.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    if (! file.existsAsFile())
        return "cannot read '" + path + "': no such file";
    if (file.getSize() > 64 * 1024 * 1024)
        return "'" + path + "' is too large to be a MIDI file";
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return "cannot read '" + path + "'";

    // The reader's messages begin with a verb phrase such as "is not a valid MIDI file", so they
    // read on after the quoted path.
    if (const auto problem = render::readMidiFile (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize(),
                                                   sampleRate, events);
        ! problem.empty())
        return "'" + path + "' " + problem;
    return {};
}

// The normalised value of a parameter given as text: a number in its own units, or one of
// its value texts. Returns an error message when there is no such parameter or value.
std::string parameterValue (PluginProcessor& processor, const std::string& id, const std::string& text,
                            juce::RangedAudioParameter*& parameter, float& normalised)
{
    // A null result means no parameter has this identifier.
    parameter = processor.parameters.getParameter (juce::String (id));
    if (parameter == nullptr)
        return "there is no parameter '" + id + "'";

    // Text that parses fully as a number is read in the parameter's own units; it must lie within
    // the normalisable range and is then mapped to 0 to 1, as in filterCutoff=800.
    if (const auto number = parseNumber (text))
    {
        const auto& range = parameter->getNormalisableRange();
        if (*number < range.start || *number > range.end)
            return id + ": " + text + " is outside " + juce::String (range.start).toStdString() + " to "
                 + juce::String (range.end).toStdString();
        normalised = parameter->convertTo0to1 ((float) *number);
    }
    else
    {
        // Only a text the parameter itself shows for some value is accepted.
        normalised = parameter->getValueForText (juce::String (text));
        // The value found for the text is turned back into text and compared ignoring case, so
        // "tb-303" matches a choice shown as "TB-303", while any text the parameter never shows is
        // refused.
        if (parameter->getText (normalised, 100).compareIgnoreCase (juce::String (text)) != 0)
            return id + ": '" + text + "' is not one of its values";
    }
    return {};
}

// Sets a parameter from text (see parameterValue).
std::string setParameter (PluginProcessor& processor, const std::string& id, const std::string& text)
{
    juce::RangedAudioParameter* parameter = nullptr;
    float normalised = 0.0f;
    if (auto problem = parameterValue (processor, id, text, parameter, normalised); ! problem.empty())
        return problem;
    // Sets the normalised value through the same notifying call that host automation uses.
    parameter->setValueNotifyingHost (normalised);
    return {};
}

// Measures the calling thread's CPU time where the platform offers a thread clock, and otherwise
// the process CPU time from std::clock; main times only the processBlock calls with it.
double threadCpuSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return double (ts.tv_sec) + 1e-9 * double (ts.tv_nsec);
#else
    return double (std::clock()) / CLOCKS_PER_SEC;
#endif
}

// A value of 0, such as silence, prints as -999 dB instead of minus infinity; 0.5 gives about
// -6.0.
double toDb (double v) { return v > 0.0 ? 20.0 * std::log10 (v) : -999.0; }

} // namespace

int main (int argc, char** argv)
{
    Options options;
    bool helpOnly = false;
    // Argument errors are reported before help, so -h together with a bad option fails with status
    // 1.
    if (const auto problem = parseArguments (argc, argv, options, helpOnly); ! problem.empty())
        return fail (problem);
    if (helpOnly)
    {
        std::fputs (kUsage, stdout);
        return 0;
    }

    std::vector<Event> events;
    if (options.midiPath.empty())
    {
        // Demo times become host-sample positions here: 7.5 s at 48000 Hz is sample 360000. For a
        // MIDI file, the reader converts times at the same rate.
        for (const auto& [seconds, bytes] : demoEvents (options.demo))
            events.push_back ({ std::llround (seconds * options.sampleRate), bytes[0], bytes[1], bytes[2] });
    }
    else if (const auto problem = readMidiFile (options.midiPath, options.sampleRate, events); ! problem.empty())
    {
        return fail (problem);
    }

    // Events are in time order, so the last one is the latest; the render runs that far plus the
    // tail. The phrase ends at 9.5 s, so with the default 2 s tail at 48000 Hz the total is 552000
    // samples.
    const std::int64_t lastEvent = events.empty() ? 0 : events.back().position;
    const std::int64_t total = lastEvent + std::llround (options.tailSeconds * options.sampleRate);

    // The plug-in, set up as a host sets it up: one mono output.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // The layout is set before prepareToPlay, so the processor is prepared for a single output
    // channel.
    processor.setBusesLayout (mono);
    processor.setRateAndBufferSizeDetails (options.sampleRate, options.blockSize);
    processor.prepareToPlay (options.sampleRate, options.blockSize);

    // The saved state is restored before the voice is set, so a voice given with -v replaces the
    // state's voice and the -p options override both.
    if (! options.statePath.empty())
    {
        juce::MemoryBlock state;
        const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.statePath));
        if (! stateFile.existsAsFile() || ! stateFile.loadFileAsData (state))
            return fail ("cannot read the state file '" + options.statePath + "'");
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }
    // Without -v, a loaded state keeps its own voice; with no state, the given voice or voice 0 is
    // set through the voice parameter.
    if (options.voiceGiven || options.statePath.empty())
        if (const auto problem = setParameter (processor, parameterId::voice, std::to_string (options.voice)); ! problem.empty())
            return fail (problem);

    // A single channel allocated for a full block; every later setSize passes avoidReallocating,
    // so resizing to a zero-sample or short block keeps this allocation.
    juce::AudioBuffer<float> buffer (1, options.blockSize);
    juce::MidiBuffer midi;
    // Reserves 4096 bytes up front so that adding events during the render does not reallocate.
    midi.ensureSize (4096);

    // A block of no samples loads the voice; the echo shows it on the parameters,
    // and the options below then override what it set.
    buffer.setSize (1, 0, false, false, true);
    processor.processBlock (buffer, midi);
    // Called by hand after each processBlock, in place of the message thread a host would run.
    processor.handleAsyncUpdate();

    // Each of these is inserted at the front, so the list ends up as gain, sub level, sub and then
    // the -p entries; a -p for the same identifier is applied last and wins.
    if (options.subOctave)
        options.parameters.emplace (options.parameters.begin(), parameterId::sub, std::to_string (*options.subOctave));
    if (options.subLevelDb)
        options.parameters.emplace (options.parameters.begin(), parameterId::subLevel, std::to_string (*options.subLevelDb));
    if (options.gainDb)
        options.parameters.emplace (options.parameters.begin(), parameterId::gain, std::to_string (*options.gainDb));
    for (const auto& [id, text] : options.parameters)
        if (const auto problem = setParameter (processor, id, text); ! problem.empty())
            return fail (problem);

    // Timed changes are checked now, so that a bad one fails before anything is written.
    struct Change
    {
        // Sample position at which the change is due.
        std::int64_t position;
        juce::RangedAudioParameter* parameter;
        float normalised;
    };
    std::vector<Change> changes;
    for (const auto& c : options.changes)
    {
        // Seconds are rounded to the nearest sample, so 1.0 s at 48000 Hz is 48000.
        Change change { std::llround (c.seconds * options.sampleRate), nullptr, 0.0f };
        if (const auto problem = parameterValue (processor, c.id, c.value, change.parameter, change.normalised);
            ! problem.empty())
            return fail (problem);
        changes.push_back (change);
    }
    // Sorted by position so the render loop can apply the changes with one forward index; changes
    // at equal times keep their command-line order, so the later one sticks.
    std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.position < b.position; });

    // The output is opened only once everything asked for has been set up.
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.outputPath));
    // Any old file is removed first, since the output stream would otherwise write after its
    // existing contents.
    outFile.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (outFile);
    if (! stream->openedOk())
        return fail ("cannot write '" + options.outputPath + "'");
    juce::WavAudioFormat wav;
    // Writes mono at the render rate, as 32-bit float when --float is given and as 24-bit integer
    // otherwise, with no metadata.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.sampleRate, 1,
                                                                          options.floatOutput ? 32 : 24, {}, 0));
    if (writer == nullptr)
        return fail ("cannot create a WAV writer for '" + options.outputPath + "'");
    stream.release(); // the writer owns it now

    // next and nextChange point to the next MIDI event and the next timed change still to be
    // placed; both only move forward because both lists are sorted.
    std::size_t next = 0, nextChange = 0;
    double cpu = 0.0, sumSquares = 0.0;
    float peak = 0.0f;

    // The last block is cut to what remains: 552000 samples in blocks of 512 end with a block of
    // 64.
    for (std::int64_t start = 0; start < total; start += options.blockSize)
    {
        const int n = int (std::min<std::int64_t> (options.blockSize, total - start));
        // A change is applied before the block that holds its sample, so it takes effect at the
        // block start, up to blockSize - 1 samples early: a change at 1.0 s at 48000 Hz with
        // blocks of 512 is applied at sample 47616.
        for (; nextChange < changes.size() && changes[nextChange].position < start + n; ++nextChange)
            changes[nextChange].parameter->setValueNotifyingHost (changes[nextChange].normalised);
        // Only the final block is shorter than blockSize; the resize keeps the allocated space.
        buffer.setSize (1, n, false, false, true);
        midi.clear();
        // Events due inside this block are added at their offset from the block start; the length
        // comes from the status byte, so a program change or channel pressure message sends two
        // bytes.
        for (; next < events.size() && events[next].position < start + n; ++next)
        {
            const auto& e = events[next];
            const int length = juce::MidiMessage::getMessageLengthFromFirstByte (e.status);
            const std::uint8_t bytes[] = { e.status, e.data1, e.data2 };
            midi.addEvent (bytes, length, int (e.position - start));
        }

        // Only processBlock is timed; the echo, the level measurement and the writing are not.
        const double cpuStart = threadCpuSeconds();
        processor.processBlock (buffer, midi);
        cpu += threadCpuSeconds() - cpuStart;
        processor.handleAsyncUpdate();

        const float* samples = buffer.getReadPointer (0);
        for (int i = 0; i < n; ++i)
        {
            // Peak and sum of squares cover every sample written, for the summary line.
            peak = std::max (peak, std::abs (samples[i]));
            sumSquares += double (samples[i]) * double (samples[i]);
        }
        if (! writer->writeFromFloatArrays (&samples, 1, n))
            return fail ("writing '" + options.outputPath + "' failed");
    }

    // The state is taken after the whole render, so it includes the timed changes.
    if (! options.saveStatePath.empty())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (options.saveStatePath));
        if (! stateFile.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write the state file '" + options.saveStatePath + "'");
    }
    // Destroying the writer finishes the WAV file before its path is reported.
    writer.reset();

    const double seconds = double (total) / options.sampleRate;
    // RMS over every rendered sample; a render of no samples, with no events and no tail, reports
    // 0, which prints as -999.
    const double rms = total > 0 ? std::sqrt (sumSquares / double (total)) : 0.0;
    std::printf ("%s: %.2f s, %.0f Hz, %s, %s; peak %.1f dBFS, RMS %.1f dBFS\n",
                 outFile.getFullPathName().toRawUTF8(), seconds, options.sampleRate,
                 options.floatOutput ? "32-bit float" : "24-bit",
                 processor.programName (processor.getCurrentProgram()).toRawUTF8(), toDb (peak), toDb (rms));
    // The ratio is audio seconds rendered per CPU second, so 11.5 s rendered in 0.23 s of CPU
    // prints 50.0x; it prints 0.0 when no CPU time was measured.
    std::printf ("rendered in %.3f s of CPU: %.1fx real time\n", cpu, cpu > 0.0 ? seconds / cpu : 0.0);
    return 0;
}
