// corvane-voice-sheet: renders every FACTORY and TECHNO/ELECTRO voice through
// the plug-in processor and measures it.
//
//   corvane-voice-sheet [--out folder] [--check] [--bank 0|1]
//
// With --out it writes voices.csv and one contact sheet per bank
// (factory.png, techno.png) into the folder. With --check it checks both banks
// against the voice table and exits with 1 on any failure. The processor runs
// with a temporary HOME so that the USER bank file is never read or written.

#include "BankCheck.h"
#include "ContactSheet.h"
#include "VoiceMeasure.h"
#include "VoiceRender.h"
#include "VoiceTable.h"

#include "FactoryBank.h"
#include "TechnoBank.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace voicesheet;

namespace
{

const char* voiceName (int bank, int slot)
{
    return bank == 0 ? pss::rom::kPresetNames[(size_t) slot] : pss::techno::kNames[(size_t) slot];
}

juce::String figure (float v, int places = 3) { return std::isfinite (v) ? juce::String (v, places) : juce::String(); }

juce::String csvRow (int bank, int slot, const Measurements& m)
{
    const auto& entry = voiceTable (bank)[(size_t) slot];
    juce::StringArray cells { bank == 0 ? "FACTORY" : "TECHNO", juce::String (slot),
                              juce::String ("\"") + voiceName (bank, slot) + "\"", familyName (entry.family),
                              juce::String (entry.note), juce::String (BankCheck::expectedRatio (bank, slot), 3),
                              figure (m.peak, 2), figure (m.rms, 2), figure (m.loudness, 2), figure (m.chordPeak, 2),
                              figure (m.attack), figure (m.fall20), figure (m.sustain, 2), figure (m.release),
                              figure (m.centroid, 0), figure (m.fundamental, 2), m.finite ? "1" : "0" };
    return cells.joinIntoString (",");
}

juce::String caption (int bank, int slot, const Measurements& m)
{
    const auto& entry = voiceTable (bank)[(size_t) slot];
    return juce::String (familyName (entry.family)) + "  " + juce::String (juce::roundToInt (m.loudness)) + " dB  f0 "
           + juce::String (juce::roundToInt (m.fundamental)) + "  sus " + juce::String (juce::roundToInt (m.sustain))
           + "  c " + juce::String (m.centroid / 1000.0f, 1) + "k";
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

int run (const juce::File& out, bool check, int onlyBank)
{
    const RenderTimes times;
    std::array<BankCheck::BankMeasurements, 2> banks;
    juce::StringArray csv { "bank,slot,name,family,note,pitch ratio,peak dBFS,rms dBFS,loudness dBFS,chord peak dBFS,"
                            "attack s,fall 20 dB s,sustain dB,release s,centroid Hz,fundamental Hz,finite" };

    for (int bank = 0; bank < 2; ++bank)
    {
        if (onlyBank >= 0 && bank != onlyBank)
            continue;
        std::vector<ContactSheet::Tile> tiles;
        for (int slot = 0; slot < kBankSize; ++slot)
        {
            const auto& entry = voiceTable (bank)[(size_t) slot];
            banks[(size_t) bank][(size_t) slot] = measure (renderVoice (bank * 100 + slot, entry.note, times));
            csv.add (csvRow (bank, slot, banks[(size_t) bank][(size_t) slot]));
        }
        if (out != juce::File())
        {
            for (int slot = 0; slot < kBankSize; ++slot)
                tiles.push_back ({ juce::String (slot).paddedLeft ('0', 2) + " " + voiceName (bank, slot),
                                   caption (bank, slot, banks[(size_t) bank][(size_t) slot]),
                                   &banks[(size_t) bank][(size_t) slot], times.hold });
            const auto title = bank == 0 ? "FACTORY" : "TECHNO/ELECTRO";
            const auto image = ContactSheet::draw (juce::String (title) + " - one note held "
                                                       + juce::String (times.hold, 1) + " s (red line: key up)",
                                                   tiles, times.sampleRate);
            if (! writePng (image, out.getChildFile (bank == 0 ? "factory.png" : "techno.png")))
                std::fprintf (stderr, "corvane-voice-sheet: could not write the contact sheet\n");
        }
    }

    if (out != juce::File() && ! out.getChildFile ("voices.csv").replaceWithText (csv.joinIntoString ("\n") + "\n"))
        std::fprintf (stderr, "corvane-voice-sheet: could not write voices.csv\n");

    if (! check)
        return 0;
    if (onlyBank >= 0)
    {
        std::fprintf (stderr, "corvane-voice-sheet: --check needs both banks\n");
        return 2;
    }
    juce::StringArray summary;
    const auto failures = BankCheck::run (banks, summary);
    for (const auto& line : summary)
        std::printf ("%s\n", line.toRawUTF8());
    for (const auto& line : failures)
        std::printf ("FAIL %s\n", line.toRawUTF8());
    std::printf ("%d failure%s\n", failures.size(), failures.size() == 1 ? "" : "s");
    return failures.isEmpty() ? 0 : 1;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::File out;
    bool check = false;
    int onlyBank = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg == "--out" && i + 1 < argc)
            out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--check")
            check = true;
        else if (arg == "--bank" && i + 1 < argc)
            onlyBank = juce::jlimit (0, 1, std::atoi (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: corvane-voice-sheet [--out folder] [--check] [--bank 0|1]\n");
            return 2;
        }
    }
    if (! check && out == juce::File())
        out = juce::File::getCurrentWorkingDirectory().getChildFile ("voice-sheet");
    if (out != juce::File() && ! out.createDirectory())
    {
        std::fprintf (stderr, "corvane-voice-sheet: cannot create %s\n", out.getFullPathName().toRawUTF8());
        return 2;
    }

    std::string home = "/tmp/corvane-voice-sheet-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 2;
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceRunning;
        result = run (out, check, onlyBank);
    }
    juce::File (home).deleteRecursively();
    return result;
}
