/*
 * Tests tunings end to end. A Tuning is built from Scala scale and keyboard-mapping texts, set on
 * the processor, saved in its state as a TUNING element and restored from it, or loaded from files
 * through the top bar's tuning menu or a drop on the editor. A restore that cannot rebuild its
 * tuning falls back to 12-tone equal while still restoring the voice and parameters, and clearing
 * a tuning renders bit-identically to never having one. Refused files name the file and line and
 * leave both the tuning and tuningRevision as they were. The last two tests open real windows and
 * need a display.
 */
#include "../engine/TuningFixtures.h"
#include "EditorHelpers.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "ScalaReader.h"
#include "TestDisplay.h"
#include "Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

namespace
{

// 440 × 2^(-9/12) Hz, middle C in 12-tone equal with A at 440 Hz.
constexpr double kMiddleCHz = 261.6255653005986; // where a scale without a keyboard mapping puts degree 0

// Applies the scale and then, only if mapping text is given, the mapping. A failed step yields an
// empty optional and a reason, which is reported as a test failure while a default Tuning is
// returned so the caller can go on.
Tuning tuningOf (const char* scaleName, const char* scale, const char* mappingName = nullptr, const char* mapping = nullptr)
{
    juce::String problem;
    auto tuning = Tuning().withScale ({ scaleName, scale }, problem);
    if (tuning && mapping != nullptr)
        tuning = tuning->withMapping ({ mappingName, mapping }, problem);
    EXPECT_TRUE (tuning.has_value()) << problem;
    return tuning.value_or (Tuning());
}

const Tuning& nineteenEdo()
{
    // Built once, on first use, and shared by every test, so each use compares equal to the
    // others.
    static const Tuning tuning = tuningOf ("19-edo.scl", tuningfixtures::kNineteenEdoScl);
    return tuning;
}

// The frequency a note sounds at on the INIT voice (a plain sine) in an instance restored from a state.
double playedFrequency (const juce::MemoryBlock& state, int note)
{
    // A fresh instance with 480-sample blocks; one block runs after the restore, and the note
    // starts at sample 0 of a one-second render.
    ProcessorHarness h (48000.0, 480);
    h.restore (state);
    h.block();
    const auto out = h.render (48000, { { 0, juce::MidiMessage::noteOn (1, note, (juce::uint8) 127) } });
    return measureFrequency (out, 4800, 48000.0);
}

// Chords, a bend, a held note across the blocks, and notes off: what a part plays.
const std::vector<std::pair<int, juce::MidiMessage>>& phrase()
{
    // Offsets are sample positions within a render. The bend to 11000 is above the wheel's centre,
    // 8192, to which it returns at 5200, and all channel-1 notes end at 6000, inside the 8192
    // samples the tests render.
    static const std::vector<std::pair<int, juce::MidiMessage>> events {
        { 10, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
        { 10, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90) },
        { 700, juce::MidiMessage::noteOn (1, 67, (juce::uint8) 80) },
        { 1500, juce::MidiMessage::pitchWheel (1, 11000) },
        { 2600, juce::MidiMessage::noteOff (1, 64) },
        { 3000, juce::MidiMessage::noteOn (2, 41, (juce::uint8) 120) },
        { 5200, juce::MidiMessage::pitchWheel (1, 8192) },
        { 6000, juce::MidiMessage::allNotesOff (1) },
    };
    return events;
}

juce::String xmlOf (const juce::MemoryBlock& state)
{
    // getXmlFromBinary returns null for a block not in the format copyXmlToBinary writes; xmlOf
    // then gives an empty string, which contains no TUNING.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr ? xml->toString (juce::XmlElement::TextFormat().singleLine()) : juce::String();
}

juce::String base64 (const juce::String& text)
{
    // Encodes the text's UTF-8 bytes, the form in which these tests write the scale and mapping
    // attributes.
    return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // The reverse of getXmlFromBinary: turns an edited XML tree back into a state block to
    // restore.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A folder of files for one test, deleted after it.
struct Folder
{
    Folder() { path.createDirectory(); }
    // Runs at the end of each test, also after a failed ASSERT returns early, and removes the
    // folder with every file in it.
    ~Folder() { path.deleteRecursively(); }

    juce::String write (const char* name, const juce::MemoryBlock& bytes) const
    {
        const auto file = path.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file.getFullPathName();
    }
    // strlen stops at the first zero byte, so a text with a zero byte inside has to go through the
    // MemoryBlock overload with an explicit length.
    juce::String write (const char* name, const char* text) const { return write (name, juce::MemoryBlock (text, std::strlen (text))); }

    // A name not yet taken under the temp directory, so each Folder gets its own; it is set before
    // the constructor body, which then creates it.
    juce::File path = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("corvane-tunings", "");
};

} // namespace

TEST (Tuning, aStateWithATuningRestoresItAndTheNotesSoundAtTheScalesPitches)
{
    ProcessorHarness source;
    source.set ("voice", 200); // the INIT voice: one sine
    source.block();
    source.processor.setTuning (nineteenEdo());
    const auto state = source.state();

    ProcessorHarness restored;
    restored.restore (state);
    // The restored instance holds an equal tuning, named by the scale's description, and saves the
    // same bytes it was given.
    EXPECT_EQ (restored.processor.tuning(), nineteenEdo());
    EXPECT_EQ (restored.processor.tuning().name(), "19 equal divisions of the octave");
    EXPECT_EQ (restored.state(), state);

    // Degree k of 19 to the octave on note 60 + k, middle C kept. From 130.8 Hz up the chip's
    // nearest pitch lies within 0.36 cents of any target; the measurement adds a few hundredths.
    for (int note : { 48, 60, 67, 79, 90 })
    {
        // Degree k sits k/19 octaves from middle C: note 79 is 19 degrees up, 2 × 261.63 = 523.25
        // Hz, and note 48 is 12 degrees down, about 168.9 Hz.
        const double target = kMiddleCHz * std::exp2 ((note - 60) / 19.0);
        const double cents = 1200.0 * std::log2 (playedFrequency (state, note) / target);
        EXPECT_LT (std::abs (cents), 0.41) << "note " << note << " aims at " << target << " Hz";
    }
}

TEST (Tuning, aStateFromBeforeTuningsRestoresTwelveToneEqualAndRendersAsItDidThen)
{
    ProcessorHarness plain, tuned;
    const auto before = plain.state(); // what an instance without a tuning saves: no tuning in it
    // Guards the premise: if the plain state held a tuning, this would not test a state without
    // one.
    ASSERT_FALSE (xmlOf (before).contains ("TUNING"));

    tuned.processor.setTuning (nineteenEdo());
    // Both instances play one block before the restore, so the two renders start after the same
    // history; the tuned one plays 19-EDO in that block.
    for (auto* h : { &plain, &tuned })
    {
        h->block();
        h->restore (before);
    }

    // Restoring a state with no TUNING resets a tuning that was set; it does not keep it.
    EXPECT_TRUE (tuned.processor.tuning().isTwelveToneEqual());
    EXPECT_EQ (tuned.render (8192, phrase()), plain.render (8192, phrase()));
}

TEST (Tuning, aTuningTheStateCannotGiveLeavesTwelveToneEqualAndRestoresEverythingElse)
{
    ProcessorHarness source;
    // With a scale and a mapping set, the source's state holds a TUNING element with both texts.
    source.processor.setTuning (tuningOf ("just.scl", tuningfixtures::kJustDiatonicScl, "white.kbm", tuningfixtures::kWhiteKeysKbm));
    const auto saved = editedVoiceState (source, 17, 3);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);

    // Each case damages only the TUNING element: "5/x" is no pitch, the mapping stops after four
    // lines, 600000 lines of "!\n" make 1,200,000 bytes, past the 1,048,576 a Scala text may hold,
    // the byte 0xff is never valid UTF-8, and the last case leaves neither text.
    const std::pair<const char*, std::function<void (juce::XmlElement&)>> cases[] = {
        { "a scale line that is no pitch", [] (juce::XmlElement& t) { t.setAttribute ("scale", base64 (juce::String (tuningfixtures::kJustDiatonicScl).replace ("5/3", "5/x"))); } },
        { "a mapping that ends early", [] (juce::XmlElement& t) { t.setAttribute ("mapping", base64 ("12\n0\n127\n60\n")); } },
        { "a scale longer than the reader takes", [] (juce::XmlElement& t) { t.setAttribute ("scale", base64 (juce::String::repeatedString ("!\n", 600000) + "x\n1\n2/1\n")); } },
        { "a scale that is not Base64", [] (juce::XmlElement& t) { t.setAttribute ("scale", "Ptolemy\n7\n9/8\n"); } },
        { "a scale that is not UTF-8", [] (juce::XmlElement& t) { t.setAttribute ("scale", juce::Base64::toBase64 ("x\n1\n2/1\n\xff", 10)); } },
        { "no texts", [] (juce::XmlElement& t) { t.removeAttribute ("scale"); t.removeAttribute ("mapping"); t.setAttribute ("junk", 1); } },
    };
    for (const auto& [what, corrupt] : cases)
    {
        // Each case damages a fresh copy, so no damage carries over into the next case.
        juce::XmlElement damaged (*xml);
        auto* tuningXml = damaged.getChildByName ("TUNING");
        ASSERT_NE (tuningXml, nullptr);
        corrupt (*tuningXml);

        ProcessorHarness h;
        // The instance starts tuned to 19-EDO and has played with it, so a 12-tone result shows
        // the restore replaced that tuning rather than keeping it.
        h.processor.setTuning (nineteenEdo());
        h.block();
        h.restore (blockOf (damaged));
        h.block();
        EXPECT_TRUE (h.processor.tuning().isTwelveToneEqual()) << what;
        // The voice and the parameters still come from the damaged state and equal the source's.
        EXPECT_EQ (h.processor.editBufferVoice(), source.processor.editBufferVoice()) << what;
        for (const auto* id : { "voice", "attack1", "feedback", "totalLevel", "tuning", "filterCutoff" })
            EXPECT_EQ (h.get (id), source.get (id)) << what << ": " << id;
        // The tuning that could not be rebuilt is not saved again either.
        EXPECT_FALSE (xmlOf (h.state()).contains ("TUNING")) << what;
    }
}

TEST (Tuning, twelveToneEqualAfterATuningRendersBitIdenticallyToNeverHavingHadOne)
{
    const Tuning bohlenPierce = tuningOf ("bp.scl", tuningfixtures::kBohlenPierceScl);
    // Each case plays exactly two blocks before rendering, as plain does below, so every render
    // starts after the same number of blocks; in the second case no block plays between the three
    // settings.
    const std::pair<const char*, std::function<void (ProcessorHarness&)>> cases[] = {
        { "cleared after a tuned block", [&] (ProcessorHarness& h)
          {
              h.processor.setTuning (nineteenEdo());
              h.block();
              h.processor.setTuning (Tuning());
              h.block();
          } },
        { "set twice and cleared between two blocks", [&] (ProcessorHarness& h)
          {
              h.block();
              h.processor.setTuning (nineteenEdo());
              h.processor.setTuning (bohlenPierce);
              h.processor.setTuning (Tuning());
              h.block();
          } },
    };

    ProcessorHarness plain;
    plain.block();
    plain.block();
    const auto reference = plain.render (8192, phrase());

    for (const auto& [what, steps] : cases)
    {
        ProcessorHarness h;
        steps (h);
        EXPECT_EQ (h.render (8192, phrase()), reference) << what;
    }

    // The phrase does tell the tunings apart.
    ProcessorHarness tuned;
    // Without this check, the equalities above could pass with a phrase that no tuning changes.
    tuned.processor.setTuning (nineteenEdo());
    tuned.block();
    tuned.block();
    EXPECT_NE (tuned.render (8192, phrase()), reference);
}

TEST (Tuning, aFileThatIsRefusedNamesItsLineAndChangesNothing)
{
    Folder folder;
    juce::MemoryBlock tooLarge;
    // kMaxTextLength + 1 zero bytes: the refusal is for the size, and its message names no line.
    tooLarge.setSize (pss::ScalaReader::kMaxTextLength + 1, true);
    const juce::MemoryBlock zeroByte ("Zero\n1\n!\n2/\0\n", 13);

    const struct
    {
        std::vector<juce::String> files;
        const char* message;
    } cases[] = {
        { { folder.write ("bad.scl", "! bad.scl\nBad\n3\n!\n100.0\n200.0\n3OO.0\n") }, "bad.scl, line 7: expected a pitch in cents or a ratio" },
        { { folder.write ("short.kbm", "12\n0\n127\n60\n") }, "short.kbm, line 5: " },
        { { folder.write ("large.scl", tooLarge) }, "large.scl is larger than a Scala file may be (1048576 bytes)" },
        { { folder.write ("zero.scl", zeroByte) }, "zero.scl, line 4: the line holds a zero byte" },
        { { folder.write ("19.scl", tuningfixtures::kNineteenEdoScl), folder.write ("short.kbm", "12\n0\n127\n60\n") }, "short.kbm, line 5: " },
        { { folder.path.getChildFile ("missing.scl").getFullPathName() }, "missing.scl could not be found" },
    };

    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::TopBar bar (model);
    // A tuning other than the default, so "unchanged" can be told apart from a reset; the revision
    // is kept to show that no refusal advances it.
    const Tuning before = tuningOf ("bp.scl", tuningfixtures::kBohlenPierceScl);
    h.processor.setTuning (before);
    const int revision = h.processor.tuningRevision;

    for (const auto& c : cases)
    {
        juce::StringArray paths;
        for (const auto& f : c.files)
            paths.add (f);
        // takes accepts each of these sets, even the missing file, so each refusal comes from load
        // and not from the menu turning the paths away.
        ASSERT_TRUE (editor::TuningMenu::takes (paths));
        const auto message = bar.tuningMenu.load (paths);
        EXPECT_TRUE (message.startsWith ("Nothing was loaded. ")) << message;
        EXPECT_TRUE (message.contains (c.message)) << message;
        EXPECT_EQ (h.processor.tuning(), before) << c.message;
        EXPECT_EQ (h.processor.tuningRevision, revision) << c.message;
    }
}

TEST (Tuning, aScaleAndAMappingLoadTogetherOrOneAtATime)
{
    Folder folder;
    const auto scale = folder.write ("ptolemy.scl", tuningfixtures::kJustDiatonicScl);
    const auto mapping = folder.write ("white.kbm", tuningfixtures::kWhiteKeysKbm);
    const auto nineteen = folder.write ("19-edo.scl", tuningfixtures::kNineteenEdoScl);
    const Tuning both = tuningOf ("ptolemy.scl", tuningfixtures::kJustDiatonicScl, "white.kbm", tuningfixtures::kWhiteKeysKbm);

    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::TopBar bar (model);
    auto& menu = bar.tuningMenu;

    // The mapping comes first in the array and both still load; an empty message means nothing was
    // refused.
    EXPECT_EQ (menu.load (juce::StringArray (mapping, scale)), juce::String());
    EXPECT_EQ (h.processor.tuning(), both);

    // Another scale keeps the mapping; clearing the mapping keeps the scale.
    EXPECT_EQ (menu.load (juce::StringArray (nineteen)), juce::String());
    EXPECT_EQ (h.processor.tuning().mappingSource()->name, "white.kbm");
    EXPECT_EQ (h.processor.tuning().scaleSource()->name, "19-edo.scl");
    menu.choose (editor::TuningMenu::clearMappingItem);
    // With the mapping gone, the tuning equals one built from the same scale name and text alone.
    EXPECT_EQ (h.processor.tuning(), nineteenEdo());

    menu.choose (editor::TuningMenu::twelveToneItem);
    EXPECT_TRUE (h.processor.tuning().isTwelveToneEqual());

    // Files that are not one scale and one mapping at most go elsewhere.
    for (const auto& paths : { juce::StringArray (scale, nineteen), juce::StringArray (scale, folder.write ("voice.txt", "x")),
                               juce::StringArray() })
        EXPECT_FALSE (editor::TuningMenu::takes (paths)) << paths.joinIntoString (" ");
}

TEST (Tuning, theMenuOffersTheFilesAndTicksTwelveToneEqualOnlyWhenItPlays)
{
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::TopBar bar (model);

    auto items = [&bar]
    {
        std::vector<std::tuple<juce::String, bool, bool>> found; // text, enabled, ticked
        const auto menu = bar.tuningMenu.menu();
        // Separators are skipped, so only the items themselves are compared.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                found.emplace_back (it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked);
        return found;
    };

    using Item = std::tuple<juce::String, bool, bool>;
    // With no mapping there is nothing to clear, so that item is disabled, and 12-tone equal is
    // ticked because it plays.
    EXPECT_EQ (items(), (std::vector<Item> { { "Load scale (.scl)...", true, false },
                                             { "Load keyboard mapping (.kbm)...", true, false },
                                             { "Clear keyboard mapping", false, false },
                                             { "12-tone equal", true, true } }));

    h.processor.setTuning (tuningOf ("ptolemy.scl", tuningfixtures::kJustDiatonicScl, "white.kbm", tuningfixtures::kWhiteKeysKbm));
    // Once a scale and a mapping are set, the clear item is enabled and nothing is ticked.
    EXPECT_EQ (items(), (std::vector<Item> { { "Load scale (.scl)...", true, false },
                                             { "Load keyboard mapping (.kbm)...", true, false },
                                             { "Clear keyboard mapping", true, false },
                                             { "12-tone equal", true, false } }));
}

TEST (Tuning, filesDroppedOnTheEditorTuneItAndARefusalIsExplainedInAMessage)
{
    if (! testDisplay::available())
        FAIL() << "no display to put windows on (scripts/test.sh runs the tests under xvfb-run)";

    Folder folder;
    ProcessorHarness h;
    PluginEditor editor (h.processor);
    auto& content = editor.getContent();

    const juce::StringArray files (folder.write ("ptolemy.scl", tuningfixtures::kJustDiatonicScl),
                                   folder.write ("white.kbm", tuningfixtures::kWhiteKeysKbm));
    ASSERT_TRUE (content.isInterestedInFileDrag (files));
    // Both files are dropped at once, and the scale and the mapping arrive in one tuning.
    content.filesDropped (files, 400, 300);
    EXPECT_EQ (h.processor.tuning().name(), "Ptolemy's intense diatonic");
    // The tooltip is read for the point in lastMouse, here the centre of the tuning box.
    content.topBar.lastMouse = editor::TopBar::tuningBox.getCentre();
    EXPECT_EQ (content.topBar.getTooltip(), "Ptolemy's intense diatonic\nScale: ptolemy.scl\nKeyboard mapping: white.kbm");
    keepPicture (snapshot (content), "tuning-loaded");

    const auto before = h.processor.tuning();
    content.filesDropped (juce::StringArray (folder.write ("bad.scl", "Bad\n2\n100.0\nthree\n")), 400, 300);
    EXPECT_EQ (h.processor.tuning(), before);

    // The refusal is shown as a dialog, taken from the content to read its message.
    const auto message = takeShownDialog (content);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getProperties()["message"].toString(), "Nothing was loaded. bad.scl, line 4: expected a pitch in cents or a ratio");
    keepPicture (snapshot (content), "tuning-refused");
}

// The menu is a window of its own on the desktop, opened beneath the tuning's box.
TEST (Tuning, aClickOnTheTuningsBoxOpensItsMenuBeneathIt)
{
    if (! testDisplay::available())
        FAIL() << "no display to put windows on (scripts/test.sh runs the tests under xvfb-run)";

    ProcessorHarness h;
    h.processor.setTuning (nineteenEdo());
    PluginEditor editor (h.processor);
    auto& content = editor.getContent();
    auto& bar = content.topBar;
    const auto box = editor::TopBar::tuningBox;

    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    // The press alone opens the menu, as one new desktop window, the last one added.
    bar.mouseDown (mouseEvent (bar, box.getCentre()));
    ASSERT_EQ (desktop.getNumComponents(), windowsBefore + 1);
    auto* menu = desktop.getComponent (desktop.getNumComponents() - 1);
    ASSERT_TRUE (menu->isVisible());
    const auto at = menu->getScreenBounds();
    // The menu's top lies within 4 of the box's bottom, and its horizontal span overlaps the box.
    EXPECT_NEAR (at.getY(), box.getBottom(), 4.0f);
    EXPECT_GE (at.getRight(), box.getX());
    EXPECT_LE (at.getX(), box.getRight());

    // The editor with the menu over it, as a musician sees them.
    auto picture = snapshot (content);
    {
        juce::Graphics g (picture);
        // The menu is drawn over the editor's snapshot at its screen position.
        g.drawImageAt (menu->createComponentSnapshot (menu->getLocalBounds()), at.getX(), at.getY());
    }
    keepPicture (picture, "tuning-menu");

    // The menu's own callback deletes the window, at the next message or at shutdown.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_FALSE (menu->isVisible());
}
