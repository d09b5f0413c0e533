/*
 * Tests sharing the user bank of 100 voice slots through exported files, through the import
 * question and its answer, and through dropped files. Each test runs in its own temporary HOME so
 * the bank file and its backup start absent. It builds a ProcessorHarness, an editor Model and a
 * VoiceChart over it. fillDistinct writes recognisable slots and saves them. The tests then
 * compare slots, the bank file's bytes and the backup against what was there before. In
 * answerImport, choice 0 cancels and choice 1 imports.
 */
#include "../TemporaryHome.h"
#include "EditorHelpers.h"
#include "Model.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "TestDisplay.h"
#include "UserBank.h"
#include "VoiceChart.h"
#include "VoiceHex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{

// A HOME of its own for the duration of a test, so the bank file, its backup and the files
// shared are the test's alone; the run's HOME comes back afterwards.
struct FreshHome
{
    // Members initialise in declaration order, so the old HOME is read before the temporary home
    // is made.
    FreshHome() : previous (std::getenv ("HOME")), path (makeTemporaryHome ("corvane-bank-sharing")) {}
    ~FreshHome()
    {
        juce::File (path).deleteRecursively();
        // Restores the run's HOME so later tests see it again.
        setenv ("HOME", previous.c_str(), 1);
    }
    juce::File file (const char* name) const { return juce::File (path).getChildFile (name); }

    std::string previous;
    std::string path;
};

// Slot i named and marked so that every slot differs from every other.
void fillDistinct (UserBank& bank, int seed)
{
    for (int i = 0; i < UserBank::kSlots; ++i)
    {
        auto voice = pss::voice::initVoice();
        // Byte 24 carries i + seed, so slots in one bank differ; byte 31 carries the seed, so
        // banks filled with different seeds differ.
        voice[24] = (std::uint8_t) (i + seed);
        voice[31] = (std::uint8_t) seed;
        // Slots are written under the bank's lock, one slot at a time.
        const juce::SpinLock::ScopedLockType sl (bank.lock);
        bank.names[(size_t) i] = "SLOT " + juce::String (i) + " OF " + juce::String (seed);
        bank.voices[(size_t) i] = voice;
        // For seed 7, slot 8 gives (8 + 7) % 12 == 3 and so 0x0B, while slot 4 gives (4 % 3) << 2
        // == 4; the switches vary from slot to slot as well.
        bank.switches[(size_t) i] = (std::uint32_t) ((i + seed) % 12 == 3 ? 0x0B : (i % 3) << 2);
    }
    // Saving writes the bank's file, so an import has an earlier state to compare with and back
    // up.
    bank.save();
}

std::array<UserBank::Slot, UserBank::kSlots> slotsOf (const UserBank& bank) { return bank.slots(); }

bool sameSlots (const std::array<UserBank::Slot, UserBank::kSlots>& a, const std::array<UserBank::Slot, UserBank::kSlots>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].voice != b[i].voice || a[i].switches != b[i].switches)
            return false;
    return true;
}

TEST (BankSharing, exportThenImportIntoAFreshHomeGivesTheSame100Slots)
{
    const FreshHome sharedFrom;
    const auto exported = sharedFrom.file ("shared bank.json");
    std::array<UserBank::Slot, UserBank::kSlots> original;
    {
        ProcessorHarness h;
        editor::Model model (h.processor);
        editor::VoiceChart chart (model);
        fillDistinct (h.processor.userBank, 7);
        original = slotsOf (h.processor.userBank);
        // An empty string from exportBank means no error.
        EXPECT_EQ (chart.exportBank (exported), juce::String());
    }

    // A second, separate home, so the import cannot read the exporting home's bank file.
    const FreshHome home;
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    const auto question = chart.offerImport (exported);
    // The question counts the readable entries it would put in place: all 100 here.
    EXPECT_TRUE (question.contains ("Replace 100 voices")) << question;

    const auto contents = UserBank::readImport (exported);
    ASSERT_TRUE (contents.has_value());
    EXPECT_EQ (chart.answerImport (1, *contents), juce::String());
    EXPECT_TRUE (sameSlots (slotsOf (h.processor.userBank), original));

    // What was imported is in the bank's own file: a new instance reads the same slots.
    UserBank reread;
    reread.reload();
    EXPECT_TRUE (sameSlots (slotsOf (reread), original));
}

TEST (BankSharing, anImportKeepsTheBankAsItWasInOneBackup)
{
    const FreshHome home;
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    auto& bank = h.processor.userBank;

    const auto first = home.file ("first.json");
    const auto second = home.file ("second.json");
    fillDistinct (bank, 1);
    bank.exportTo (first);
    fillDistinct (bank, 2);
    bank.exportTo (second);
    fillDistinct (bank, 3);
    const auto beforeFirst = slotsOf (bank);

    // Answer 0 is the cancel; it must leave the slots as they were and write no backup.
    EXPECT_EQ (chart.answerImport (0, *UserBank::readImport (first)), juce::String()); // CANCEL
    EXPECT_TRUE (sameSlots (slotsOf (bank), beforeFirst));
    EXPECT_FALSE (UserBank::backupFile().exists());

    chart.answerImport (1, *UserBank::readImport (first));
    const auto beforeSecond = slotsOf (bank);
    chart.answerImport (1, *UserBank::readImport (second));

    // The backup holds the bank as it stood just before the latest import, the one from
    // second.json, and not as it was before the first.
    const auto backup = userBankFile::read (UserBank::backupFile());
    ASSERT_TRUE (backup.has_value());
    for (size_t i = 0; i < beforeSecond.size(); ++i)
    {
        ASSERT_TRUE (backup->slots[i].has_value());
        EXPECT_EQ (backup->slots[i]->name, beforeSecond[i].name);
        EXPECT_EQ (backup->slots[i]->voice, beforeSecond[i].voice);
    }
    // A single backup file after two imports: each import replaces the last backup.
    EXPECT_EQ (UserBank::backupFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*backup*").size(), 1);
}

TEST (BankSharing, anImportTakesTheReadableSlotsAndSaysWhatItSkips)
{
    const FreshHome home;
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    auto& bank = h.processor.userBank;
    fillDistinct (bank, 4);
    const auto before = slotsOf (bank);

    const auto partial = home.file ("partial.json");
    const juce::String hex (juce::String::repeatedString ("5a", 32));
    // Three entries, and the middle one's voice is not hex. The first sets "sub" and the third
    // sets "reverb", so each switch's bit can be seen on its own.
    partial.replaceWithText ("{\"slots\": [{\"name\": \"one\", \"voice\": \"" + hex + "\", \"sub\": 1},"
                             " {\"name\": \"two\", \"voice\": \"xyz\"},"
                             " {\"name\": \"three\", \"voice\": \"" + hex + "\", \"reverb\": true}]}");
    const auto question = chart.offerImport (partial);
    // Only the two readable entries count as voices to replace, and the unreadable one is
    // reported.
    EXPECT_TRUE (question.contains ("Replace 2 voices")) << question;
    EXPECT_TRUE (question.contains ("1 entry could not be read")) << question;

    chart.answerImport (1, *UserBank::readImport (partial));
    const auto after = slotsOf (bank);
    // The imported name comes back in capitals.
    EXPECT_EQ (after[0].name, "ONE");
    EXPECT_EQ (voiceHex::encode (after[0].voice), hex);
    // "sub" alone gives switches 4 and "reverb" alone gives 1.
    EXPECT_EQ (after[0].switches, 4u);
    // The unreadable entry keeps its place: slot 1 is left alone, and the third entry still lands
    // in slot 2.
    EXPECT_EQ (after[1].name, before[1].name);
    EXPECT_EQ (after[1].voice, before[1].voice);
    EXPECT_EQ (after[2].name, "THREE");
    EXPECT_EQ (after[2].switches, 1u);
    for (size_t i = 3; i < after.size(); ++i)
        EXPECT_EQ (after[i].voice, before[i].voice) << i;
}

TEST (BankSharing, aDamagedOrForeignFileChangesNothing)
{
    const FreshHome home;
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    auto& bank = h.processor.userBank;
    fillDistinct (bank, 9);
    const auto before = slotsOf (bank);
    juce::MemoryBlock fileBefore;
    UserBank::file().loadFileAsData (fileBefore);

    // Each case makes the file in its own way, from leaving it absent to writing a folder, bad
    // JSON, excessive nesting, an overlong number, a file over the size limit or a picture's
    // header.
    const std::pair<const char*, std::function<void (const juce::File&)>> cases[] = {
        { "missing", [] (const juce::File&) {} },
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); } },
        { "not JSON", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": [ {\"name\": "); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "no slots", [] (const juce::File& f) { f.replaceWithText ("{\"format\": \"Corvane user bank\", \"version\": 1}"); } },
        { "slots not a list", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": {\"0\": 1}}"); } },
        { "no readable voice", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": [{\"name\": \"A\", \"voice\": \"00ff\"}]}"); } },
        { "hex with letters beyond f", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": [{\"name\": \"A\", \"voice\": \"" + juce::String::repeatedString ("zz", 32) + "\"}]}"); } },
        { "too deeply nested", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": " + juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200) + "}"); } },
        { "a number too long", [] (const juce::File& f) { f.replaceWithText ("{\"slots\": [" + juce::String::repeatedString ("9", 40) + "]}"); } },
        { "far too large", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              out.writeText ("{\"slots\": [], \"pad\": \"", false, false, nullptr);
              // Padding of kMaxFileBytes alone, on top of the JSON around it, puts the file past
              // the limit.
              out.writeRepeatedByte ('x', (size_t) userBankFile::kMaxFileBytes);
              out.writeText ("\"}", false, false, nullptr);
          } },
        { "a picture", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              const unsigned char png[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d };
              out.write (png, sizeof (png));
          } },
    };

    for (const auto& [what, make] : cases)
    {
        // Each case gets its own file name, so no case inherits a file another case made.
        const auto file = home.file ((juce::String ("case ") + what + ".json").toRawUTF8());
        make (file);
        const auto message = chart.offerImport (file);
        EXPECT_TRUE (message.contains ("Nothing was changed")) << what << ": " << message;
        // The offer and readImport must both refuse the file, and the message must say nothing
        // changed.
        EXPECT_FALSE (UserBank::readImport (file).has_value()) << what;

        // Dropping the same file must also leave the slots, the bank file's bytes and the backup
        // untouched.
        chart.dropFile (file);
        EXPECT_TRUE (sameSlots (slotsOf (bank), before)) << what;
        juce::MemoryBlock fileAfter;
        UserBank::file().loadFileAsData (fileAfter);
        EXPECT_EQ (fileAfter, fileBefore) << what;
        EXPECT_FALSE (UserBank::backupFile().exists()) << what;
    }
}

TEST (BankSharing, droppingAVoiceLineFilePastesIt)
{
    const FreshHome home;
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    const auto before = slotsOf (h.processor.userBank);

    const juce::String hex (juce::String::repeatedString ("3c", 32));
    const auto file = home.file ("voice.txt");
    // A single voice line: the format tag, 32 bytes in hex, a switches field and a name.
    file.replaceWithText ("corvane-voice/1 " + hex + " 05 DROPPED\n");
    chart.dropFile (file);
    // One block is processed before the edit buffer and the parameters are read.
    h.block();
    EXPECT_EQ (voiceHex::encode (h.processor.editBufferVoice()), hex);
    // The switches field 05 is 4 + 1, so both sub and reverb turn on, matching the bits seen in
    // the partial import.
    EXPECT_EQ (h.get ("reverb"), 1.0f);
    EXPECT_EQ (h.get ("sub"), 1.0f);
    // A dropped voice line goes to the edit buffer only; the bank's slots stay as they were.
    EXPECT_TRUE (sameSlots (slotsOf (h.processor.userBank), before));
}

// The question is a window of its own on the desktop, placed over the editor.
TEST (BankSharing, theImportQuestionSitsInTheEditorWithImportAndCancel)
{
    if (! testDisplay::available())
        FAIL() << "no display to put windows on (scripts/test.sh runs the tests under xvfb-run)";

    const FreshHome home;
    ProcessorHarness h;
    fillDistinct (h.processor.userBank, 5);
    const auto exported = home.file ("Friends bank.json");
    h.processor.userBank.exportTo (exported);

    PluginEditor editor (h.processor);
    auto& content = editor.getContent();
    const auto text = content.voiceChart.offerImport (exported);

    // The test takes ownership of the dialog, so it is destroyed when the test ends.
    const auto question = takeShownDialog (content);
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getNumButtons(), 2);
    // The window's message property must be the very text offerImport returned.
    EXPECT_EQ (question->getProperties()["message"].toString(), text);
    keepPicture (snapshot (content), "import-question");
}

} // namespace
