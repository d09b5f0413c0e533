// corvane-voice-sheet: renders every FACTORY and TECHNO/ELECTRO voice through
// the plug-in processor and measures it.
//
//   corvane-voice-sheet [--out folder] [--check] [--bank 0|1] [--jobs n]
//   corvane-voice-sheet --try LINE [--try LINE ...] [--note n] [--neighbours]
//
// Every voice is rendered at its own note (single note and chord) and at C2, C4
// and C6 (single notes), and each note is analysed (VoiceFeatures.h). With --out it
// writes into the folder: voices.csv (one row per voice and note), distances.csv
// (every voice against every other), report.txt (the banks' figures, the
// near-copies and outliers, the nearest pairs) and one contact sheet per bank
// (factory.png, techno.png). With --check it checks both banks (BankCheck.h) and
// exits with 1 on any failure. --try measures voices that are in no bank, given
// as voice lines ("corvane-voice/1 <64 hex> <2 hex> name", or just the 64 hex
// digits and optionally the switch byte), prints their figures and, with
// --neighbours, their nearest bank voices. The processor runs with a temporary
// HOME so that the USER bank file is never read or written.

#include "BankCheck.h"
#include "ContactSheet.h"
#include "VoiceFeatures.h"
#include "VoiceMeasure.h"
#include "VoiceRender.h"
#include "VoiceTable.h"

#include "FactoryBank.h"
#include "TechnoBank.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

using namespace voicesheet;

namespace
{

// Bank 0 takes its names from the factory preset table, and any other bank uses the techno table.
// The slot is not range-checked here.
const char* voiceName (int bank, int slot)
{
    return bank == 0 ? pss::rom::kPresetNames[(size_t) slot] : pss::techno::kNames[(size_t) slot];
}

// A NaN or infinite figure becomes an empty string, so its CSV cell is left blank instead of
// holding "nan".
juce::String figure (float v, int places = 3) { return std::isfinite (v) ? juce::String (v, places) : juce::String(); }

juce::String noteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The octave number puts middle C at 60: note 60 gives "C4" and note 36 gives "C2".
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

// Runs job(i) for i in 0..count-1 on `jobs` threads.
template <typename Job>
void parallel (int count, int jobs, Job&& job)
{
    // All workers share one atomic counter, so each index from 0 to count-1 is run exactly once.
    // The calling thread is itself a worker, so jobs = 1 starts no threads, and count = 0 runs
    // nothing.
    std::atomic<int> next { 0 };
    const auto worker = [&] {
        for (int i = next++; i < count; i = next++)
            job (i);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < jobs; ++t)
        threads.emplace_back (worker);
    worker();
    for (auto& t : threads)
        t.join();
}

// Renders and analyses one voice: its own note (with the chord) and the survey notes
// (a survey note that is the voice's own note reuses that rendering).
template <typename RenderNote>
VoiceReport measureVoice (int homeNote, const Rendering& home, RenderNote&& renderAt)
{
    VoiceReport report;
    report.basic = measure (home);
    report.home = analyse (home, homeNote);
    for (int i = 0; i < kSurveyCount; ++i)
    {
        const int note = kSurveyNotes[(size_t) i];
        // When a survey note equals the home note, the home analysis is copied, which saves one
        // render.
        report.survey[(size_t) i] = note == homeNote ? report.home : analyse (renderAt (note), note);
    }
    return report;
}

Banks measureBanks (const RenderTimes& times, int jobs)
{
    // Each job writes only its own bank and slot, so no two threads write the same report. The
    // filled table is returned by copy.
    auto banks = std::make_unique<Banks>();
    parallel (2 * kBankSize, jobs, [&] (int g) {
        // g is the global voice number. For example, g = kBankSize + 3 is bank 1, slot 3.
        const int bank = g / kBankSize, slot = g % kBankSize;
        const int note = voiceTable (bank)[(size_t) slot].note;
        (*banks)[(size_t) bank][(size_t) slot] = measureVoice (note, renderVoice (g, note, times),
                                                               [&] (int n) { return renderNote (g, n, times); });
    });
    return *banks;
}

// The column order must match the row built in writeOutputs: the five prefix cells, then note and
// role, then featureCells, then the five suffix cells.
const juce::String kCsvHeader =
    "bank,slot,name,family,promises,rendered at,role,loudness LUFS,LU from bank median,loudest 100 ms LUFS,"
    "attack s,decay 20 dB s,sustain dB,release s,swell dB,pitch cents,pitched share,pitch start cents,pitch end cents,"
    "vibrato cents,tremolo dB,partial motion dB,centroid early x,centroid late x,centroid at 0.5 s x,brightness fall oct,"
    "brightness rise oct,sweep oct,sweep s,inharmonicity,"
    "h1 dB,h2 dB,h3 dB,h4 dB,h5 dB,h6 dB,h7 dB,h8 dB,h9 dB,h10 dB,h11 dB,h12 dB,peak dBFS,chord peak dBFS,finite,"
    "nearest voice,distance dB";

juce::String featureCells (const NoteFeatures& f, float median)
{
    // The second cell is this note's loudness minus the bank's median home loudness.
    juce::StringArray c { figure (f.loudness, 2), figure (f.loudness - median, 2), figure (f.loudness100, 2),
                          figure (f.attack), figure (f.decay20), figure (f.sustain, 2), figure (f.release), figure (f.swell, 2),
                          figure (f.pitch, 1), figure (f.voiced, 2), figure (f.pitchStart, 1), figure (f.pitchEnd, 1),
                          figure (f.vibrato, 1), figure (f.tremolo, 2), figure (f.motion, 2), figure (f.centroidEarly, 2),
                          figure (f.centroidLate, 2), figure (f.overtones, 2), figure (f.brightnessFall, 2),
                          figure (f.brightnessRise, 2), figure (f.sweep, 2), figure (f.sweepTime, 2), figure (f.inharmonicity, 3) };
    for (float h : f.harmonics)
        c.add (figure (h, 1));
    return c.joinIntoString (",");
}

juce::String promiseNames (unsigned p)
{
    static const char* names[] = { "vibrato", "tremolo", "beating", "swell", "fifth", "saw", "dive", "rise", "drop", "rich", "brighten" };
    juce::StringArray out;
    // Bit i of the mask selects names[i], and bits above 10 are ignored. For example, p = 0b101
    // gives "vibrato beating".
    for (int i = 0; i < 11; ++i)
        if ((p & (1u << i)) != 0)
            out.add (names[i]);
    return out.joinIntoString (" ");
}

float bankMedian (const BankReports& bank)
{
    std::vector<float> v;
    for (const auto& r : bank)
        v.push_back (r.home.loudness);
    std::sort (v.begin(), v.end());
    // The median is v[size/2], so for an even count it is the upper of the two middle values.
    return v[v.size() / 2];
}

juce::String pitchText (const NoteFeatures& f)
{
    // Notes with too small a voiced share, or with no finite pitch, are shown as "no pitch"
    // instead of a number.
    if (f.voiced < BankCheck::kMinVoiced || ! std::isfinite (f.pitch))
        return "no pitch";
    const int cents = juce::roundToInt (f.pitch);
    // The pitch in cents from the played note is rounded to the nearest semitone, and the
    // remainder is kept. At note 60, 130 cents gives C#4+30; -160 cents gives lround(-1.6) = -2
    // semitones, so it shows A#3+40.
    const int semis = (int) std::lround (cents / 100.0);
    const int rest = cents - 100 * semis;
    return noteName (f.note + semis) + (rest >= 0 ? "+" : "") + juce::String (rest);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The old file is deleted first because a JUCE FileOutputStream writes at the end of an
    // existing file instead of truncating it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

void writeOutputs (const juce::File& out, const Banks& banks, const Distances& distances, const RenderTimes& times,
                   int onlyBank, const juce::StringArray& summary)
{
    // The CSV always covers both banks, whatever --bank says. Each voice gets one "own" row and
    // one "survey" row per survey note. Its prefix and its suffix (peaks, finite flag, nearest
    // voice and distance) repeat on every row.
    juce::StringArray csv { kCsvHeader };
    for (int bank = 0; bank < 2; ++bank)
    {
        const float median = bankMedian (banks[(size_t) bank]);
        for (int slot = 0; slot < kBankSize; ++slot)
        {
            const int g = bank * kBankSize + slot;
            const auto& r = banks[(size_t) bank][(size_t) slot];
            const auto& entry = voiceTable (bank)[(size_t) slot];
            const int nearest = distances.nearest (g);
            const auto prefix = juce::StringArray { bank == 0 ? "FACTORY" : "TECHNO", juce::String (slot),
                                                    juce::String ("\"") + voiceName (bank, slot) + "\"", familyName (entry.family),
                                                    promiseNames (entry.promises) }
                                    .joinIntoString (",");
            const auto suffix = juce::StringArray { figure (r.basic.peak, 2), figure (r.basic.chordPeak, 2), r.basic.finite ? "1" : "0",
                                                    "\"" + BankCheck::who (nearest) + "\"", figure (distances (g, nearest), 2) }
                                    .joinIntoString (",");
            csv.add (prefix + "," + noteName (entry.note) + ",own," + featureCells (r.home, median) + "," + suffix);
            for (const auto& s : r.survey)
                csv.add (prefix + "," + noteName (s.note) + ",survey," + featureCells (s, median) + "," + suffix);
        }
    }
    if (! out.getChildFile ("voices.csv").replaceWithText (csv.joinIntoString ("\n") + "\n"))
        std::fprintf (stderr, "corvane-voice-sheet: could not write voices.csv\n");

    juce::StringArray matrix;
    {
        // The distance matrix is the full square, diagonal included, with one quoted voice label
        // per row and column.
        juce::StringArray header { "voice" };
        for (int g = 0; g < Distances::kVoices; ++g)
            header.add ("\"" + BankCheck::who (g) + "\"");
        matrix.add (header.joinIntoString (","));
        for (int a = 0; a < Distances::kVoices; ++a)
        {
            juce::StringArray row { "\"" + BankCheck::who (a) + "\"" };
            for (int b = 0; b < Distances::kVoices; ++b)
                row.add (juce::String (distances (a, b), 2));
            matrix.add (row.joinIntoString (","));
        }
    }
    if (! out.getChildFile ("distances.csv").replaceWithText (matrix.joinIntoString ("\n") + "\n"))
        std::fprintf (stderr, "corvane-voice-sheet: could not write distances.csv\n");

    juce::StringArray report;
    report.add ("Corvane voice sheet: every voice at its own note and at C2, C4, C6.");
    report.add ("Thresholds: near-copies under " + juce::String (BankCheck::kNearCopyDb, 1) + " dB apart, numbered variants under "
                + juce::String (BankCheck::kVariantDb, 1) + " dB; loudness within " + juce::String (BankCheck::kLoudnessSpreadLu, 0)
                + " LU of the bank's median; pitch within " + juce::String (BankCheck::kPitchToleranceCents, 0)
                + " cents at the voice's own note and within " + juce::String (BankCheck::kOctaveAwayCents, 0)
                + " cents at C2, C4 and C6.");
    report.addArray (summary);
    report.add ("");
    const auto found = BankCheck::findings (banks, distances);
    report.add ("Near-copies and outliers (" + juce::String (found.size()) + "):");
    for (const auto& line : found)
        report.add ("  " + line);
    report.add ("");
    report.add ("The 40 nearest pairs:");
    // Each unordered pair is taken once (b > a). Sorting the tuples orders them by distance first,
    // then by the two voice numbers.
    std::vector<std::tuple<float, int, int>> pairs;
    for (int a = 0; a < Distances::kVoices; ++a)
        for (int b = a + 1; b < Distances::kVoices; ++b)
            pairs.emplace_back (distances (a, b), a, b);
    std::sort (pairs.begin(), pairs.end());
    for (size_t i = 0; i < std::min<size_t> (40, pairs.size()); ++i)
        report.add ("  " + juce::String (std::get<0> (pairs[i]), 2).paddedLeft (' ', 6) + " dB  " + BankCheck::who (std::get<1> (pairs[i]))
                    + "  /  " + BankCheck::who (std::get<2> (pairs[i])));
    if (! out.getChildFile ("report.txt").replaceWithText (report.joinIntoString ("\n") + "\n"))
        std::fprintf (stderr, "corvane-voice-sheet: could not write report.txt\n");

    for (int bank = 0; bank < 2; ++bank)
    {
        // Only the contact sheets follow --bank; the CSVs and the report always cover both banks.
        if (onlyBank >= 0 && bank != onlyBank)
            continue;
        const float median = bankMedian (banks[(size_t) bank]);
        std::vector<ContactSheet::Tile> tiles;
        for (int slot = 0; slot < kBankSize; ++slot)
        {
            const int g = bank * kBankSize + slot;
            const auto& r = banks[(size_t) bank][(size_t) slot];
            const auto& entry = voiceTable (bank)[(size_t) slot];
            const int nearest = distances.nearest (g);
            // A nearest voice in the same bank is shown by its two-digit slot. One in the other
            // bank is shown by the first nine characters of its label. A loudness at or above the
            // median gets an explicit "+".
            const auto caption = juce::String (familyName (entry.family)) + " " + noteName (entry.note) + "  "
                                 + (r.home.loudness >= median ? "+" : "") + juce::String (r.home.loudness - median, 1) + " LU  "
                                 + pitchText (r.home) + "\nnear " + (nearest / kBankSize == bank ? juce::String (nearest % kBankSize).paddedLeft ('0', 2) : BankCheck::who (nearest).substring (0, 9))
                                 + " " + juce::String (distances (g, nearest), 1) + " dB  vib " + juce::String (juce::roundToInt (r.home.vibrato))
                                 + "c trem " + juce::String (r.home.tremolo, 1);
            // Each tile holds pointers into the bank reports, which remain alive through the draw
            // call below.
            tiles.push_back ({ juce::String (slot).paddedLeft ('0', 2) + " " + voiceName (bank, slot), caption, &r.basic, &r.home,
                               times.hold });
        }
        const auto title = juce::String (bank == 0 ? "FACTORY" : "TECHNO/ELECTRO") + " - one note held " + juce::String (times.hold, 1)
                           + " s at the voice's own note (red line: key up; white: pitch track; LU from the bank's median)";
        if (! writePng (ContactSheet::draw (title, tiles, times.sampleRate), out.getChildFile (bank == 0 ? "factory.png" : "techno.png")))
            std::fprintf (stderr, "corvane-voice-sheet: could not write the contact sheet\n");
    }
}

bool parseVoiceLine (const juce::String& text, LooseVoice& voice, juce::String& name)
{
    // An optional leading token that starts with the voice-line prefix is dropped. Then the first
    // token must be exactly 64 hex digits, which become the 32 record bytes, two digits each.
    auto tokens = juce::StringArray::fromTokens (text.trim(), " ", "");
    tokens.removeEmptyStrings();
    if (! tokens.isEmpty() && tokens[0].startsWith ("corvane-voice/"))
        tokens.remove (0);
    if (tokens.isEmpty() || tokens[0].length() != 64 || ! tokens[0].containsOnly ("0123456789abcdefABCDEF"))
        return false;
    for (int i = 0; i < 32; ++i)
        voice.record[(size_t) i] = (std::uint8_t) tokens[0].substring (2 * i, 2 * i + 2).getHexValue32();
    // The second token, if there is one, is always read as the switch word; without it the switch
    // word is 0.
    voice.switches = pss::SwitchWord (tokens.size() > 1 ? (std::uint32_t) tokens[1].getHexValue32() : 0u);
    // Tokens from the third one on become the name, which is empty when there are none.
    tokens.removeRange (0, 2);
    name = tokens.joinIntoString (" ");
    return true;
}

juce::String describe (const NoteFeatures& f)
{
    juce::String h;
    // The first eight harmonic levels are rounded to whole dB and separated by single spaces.
    for (int i = 0; i < 8; ++i)
        h << juce::String (juce::roundToInt (f.harmonics[(size_t) i])) << (i < 7 ? " " : "");
    // Decay and release go through figure, so a missing value prints as nothing; the other figures
    // print as given.
    return noteName (f.note).paddedRight (' ', 4) + " " + juce::String (f.loudness, 1) + " LUFS  pitch " + pitchText (f)
           + " (" + juce::String (juce::roundToInt (f.voiced * 100)) + "%, " + juce::String (juce::roundToInt (f.pitchStart)) + ".."
           + juce::String (juce::roundToInt (f.pitchEnd)) + "c)  att " + juce::String (f.attack, 3) + " dec20 " + figure (f.decay20, 2)
           + " sus " + juce::String (f.sustain, 1) + " rel " + figure (f.release, 2) + " swell " + juce::String (f.swell, 1)
           + "  vib " + juce::String (f.vibrato, 1) + "c trem " + juce::String (f.tremolo, 1) + " mot " + juce::String (f.motion, 1)
           + "  bright " + juce::String (f.centroidEarly, 2) + ">" + juce::String (f.overtones, 2) + ">" + juce::String (f.centroidLate, 2)
           + " sweep " + juce::String (f.sweep, 2) + "/" + juce::String (f.sweepTime, 2) + "s rise " + juce::String (f.brightnessRise, 2) + " inh "
           + juce::String (f.inharmonicity, 2) + "  h1-8 [" + h + "]";
}

int tryVoices (const juce::StringArray& lines, int note, bool neighbours, const RenderTimes& times, int jobs)
{
    std::unique_ptr<Banks> banks;
    // The full bank survey runs only when neighbours are asked for.
    if (neighbours)
        banks = std::make_unique<Banks> (measureBanks (times, jobs));
    std::vector<VoiceReport> reports (lines.size());
    std::vector<juce::String> names ((size_t) lines.size());
    std::vector<char> ok ((size_t) lines.size(), 0);
    // Parsing and rendering run in parallel, but printing waits until all are done, so output
    // follows the order of the input lines.
    parallel (lines.size(), jobs, [&] (int i) {
        LooseVoice v;
        if (! parseVoiceLine (lines[i], v, names[(size_t) i]))
            return;
        ok[(size_t) i] = 1;
        reports[(size_t) i] = measureVoice (note, renderNote (v, note, times), [&] (int n) { return renderNote (v, n, times); });
    });
    int result = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        if (! ok[(size_t) i])
        {
            std::fprintf (stderr, "corvane-voice-sheet: not a voice line: %s\n", lines[i].toRawUTF8());
            // A bad line makes the exit code 2, but the remaining lines are still printed.
            result = 2;
            continue;
        }
        const auto& r = reports[(size_t) i];
        // A voice without a name is labelled by the first 24 characters of its line.
        std::printf ("%s\n  %s\n", names[(size_t) i].isEmpty() ? lines[i].substring (0, 24).toRawUTF8() : names[(size_t) i].toRawUTF8(),
                     describe (r.home).toRawUTF8());
        for (const auto& s : r.survey)
            std::printf ("  %s\n", describe (s).toRawUTF8());
        if (banks != nullptr)
        {
            std::vector<std::pair<float, int>> near;
            for (int g = 0; g < Distances::kVoices; ++g)
                near.emplace_back (distance (r.survey, (*banks)[(size_t) (g / kBankSize)][(size_t) (g % kBankSize)].survey), g);
            std::sort (near.begin(), near.end());
            for (int k = 0; k < 3; ++k)
                std::printf ("  near %s: %.2f dB\n", BankCheck::who (near[(size_t) k].second).toRawUTF8(), near[(size_t) k].first);
            for (int bank = 0; bank < 2; ++bank)
                std::printf ("  %s median %.1f LUFS\n", bank == 0 ? "FACTORY" : "TECHNO", bankMedian ((*banks)[(size_t) bank]));
        }
    }
    return result;
}

int run (const juce::File& out, bool check, int onlyBank, int jobs)
{
    const RenderTimes times;
    const auto started = std::chrono::steady_clock::now();
    const auto banks = std::make_unique<Banks> (measureBanks (times, jobs));
    const Distances distances (*banks);

    juce::StringArray summary;
    // The checks always run, because their summary also goes into report.txt. Failures are
    // printed, and they change the exit code, only with --check.
    const auto failures = BankCheck::run (*banks, distances, summary);
    // An empty File means no output folder was chosen.
    if (out != juce::File())
        writeOutputs (out, *banks, distances, times, onlyBank, summary);

    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    std::fprintf (stderr, "corvane-voice-sheet: 200 voices at 4 notes measured in %.1f s on %d thread%s\n", seconds, jobs,
                  jobs == 1 ? "" : "s");
    if (! check)
        return 0;
    for (const auto& line : summary)
        std::printf ("%s\n", line.toRawUTF8());
    for (const auto& line : failures)
        std::printf ("FAIL %s\n", line.toRawUTF8());
    std::printf ("%d failure%s\n", failures.size(), failures.size() == 1 ? "" : "s");
    // With --check, the exit code is 1 if any check failed and 0 otherwise; without --check it is
    // always 0.
    return failures.isEmpty() ? 0 : 1;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::File out;
    bool check = false, neighbours = false;
    int onlyBank = -1, note = 60;
    // The default is the hardware thread count, limited to 1..8. A count of 0, meaning unknown,
    // gives 1.
    int jobs = (int) std::max (1u, std::min (8u, std::thread::hardware_concurrency()));
    juce::StringArray tries;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        // An option that takes a value needs a following argument, or it falls through to the
        // usage message. Numeric values are clamped: --bank to 0..1, --jobs to 1..16 and --note to
        // 24..108. atoi turns text that is not a number into 0, so it is clamped to the lower
        // bound.
        if (arg == "--out" && i + 1 < argc)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--check")
            check = true;
        else if (arg == "--bank" && i + 1 < argc)
            onlyBank = juce::jlimit (0, 1, std::atoi (argv[++i]));
        else if (arg == "--jobs" && i + 1 < argc)
            jobs = juce::jlimit (1, 16, std::atoi (argv[++i]));
        else if (arg == "--try" && i + 1 < argc)
            tries.add (argv[++i]);
        else if (arg == "--note" && i + 1 < argc)
            note = juce::jlimit (24, 108, std::atoi (argv[++i]));
        else if (arg == "--neighbours")
            neighbours = true;
        else
        {
            std::fprintf (stderr, "usage: corvane-voice-sheet [--out folder] [--check] [--bank 0|1] [--jobs n]\n"
                                  "       corvane-voice-sheet --try LINE [--try LINE ...] [--note n] [--neighbours] [--jobs n]\n");
            return 2;
        }
    }
    // With no --try, no --check and no --out, output goes to a "voice-sheet" folder in the working
    // directory.
    if (tries.isEmpty() && ! check && out == juce::File())
        out = juce::File::getCurrentWorkingDirectory().getChildFile ("voice-sheet");
    if (out != juce::File() && ! out.createDirectory())
    {
        std::fprintf (stderr, "corvane-voice-sheet: cannot create %s\n", out.getFullPathName().toRawUTF8());
        return 2;
    }

    std::string home = "/tmp/corvane-voice-sheet-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, inside the string's own buffer.
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    // HOME is changed and XDG_CONFIG_HOME removed before JUCE starts or any processor is made, so
    // the processor resolves its user files inside the temporary folder.
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        // JUCE stays initialised only for this scope, so it has shut down before the temporary
        // home is deleted.
        juce::ScopedJuceInitialiser_GUI juceRunning;
        result = tries.isEmpty() ? run (out, check, onlyBank, jobs) : tryVoices (tries, note, neighbours, RenderTimes(), jobs);
    }
    juce::File (home).deleteRecursively();
    return result;
}
