/*
 * Checks the one-line text form of a voice and what pasting it does. The first tests format and
 * parse lines directly: a round trip, whitespace and case tolerance, a table of malformed lines
 * and invalid UTF-8. The sharing tests take a voice from one ProcessorHarness with
 * editor::currentVoice(...).format() and give it to another through editor::pasteVoice or the
 * VoiceChart. They then compare edit buffers, switch and panel parameters, and rendered audio.
 * Each paste is followed by block() and echo() on the receiving harness so the processor applies
 * it before anything is read back.
 */
#include "EditorHelpers.h"
#include "Model.h"
#include "PanelMapping.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "TestDisplay.h"
#include "VoiceChart.h"
#include "VoiceHex.h"
#include "VoiceLine.h"
#include "VoiceNumber.h"
#include "VoiceSharing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{

// Sixty-four hex digits, the length of the voice field in every line these tests build; the
// refusal cases shorten, lengthen or alter it by one character.
const juce::String kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

pss::VoiceRecord countingVoice()
{
    pss::VoiceRecord v;
    // Byte i is i * 37 + 5 cut to eight bits, so bytes 0, 1, 2 and 7 are 0x05, 0x2a, 0x4f and 0x08
    // (264 wraps to 8), matching the digits expected below.
    for (size_t i = 0; i < v.bytes.size(); ++i)
        v[i] = (std::uint8_t) (i * 37 + 5);
    return v;
}

TEST (VoiceLine, formatsPrefixVoiceSwitchesAndName)
{
    const VoiceLine line { "Deep Bass 2", countingVoice(), pss::SwitchWord { true, false, 2 } };
    // The name is written in capitals, and the switch word is written as two hex digits, here 09
    // (1 + 2 * 4).
    EXPECT_EQ (line.format(), "corvane-voice/1 052a4f7499bee3082d52779cc1e60b30557a9fc4e90e33587da2c7ec11365b80 09 DEEP BASS 2");
}

TEST (VoiceLine, aFormattedLineReadsBackWithSpacesInItsName)
{
    // The names are already in capitals so they compare equal after the round trip; they include a
    // double space inside and exactly 16 characters, the longest the refusal table below accepts.
    for (const auto* name : { "A", "SYNTH BRASS", "E.PIANO  2", "16 CHARS EXACTLY" })
    {
        const VoiceLine line { name, countingVoice(), pss::SwitchWord { false, true, 1 } };
        const auto parsed = VoiceLine::parse (line.format());
        ASSERT_TRUE (parsed.line.has_value()) << name << ": " << parsed.problem;
        EXPECT_EQ (parsed.line->name, juce::String (name));
        EXPECT_EQ (parsed.line->voice, line.voice);
        EXPECT_EQ (parsed.line->switches, line.switches);
        EXPECT_TRUE (parsed.problem.isEmpty());
    }
}

TEST (VoiceLine, surroundingWhiteSpaceAndUppercaseDigitsAreAccepted)
{
    // Leading spaces and the trailing CR LF are dropped, capital hex digits are accepted, and a
    // name in small letters is kept as written.
    const auto parsed = VoiceLine::parse ("  corvane-voice/1 " + kHex.toUpperCase() + " 0B my bass\r\n");
    ASSERT_TRUE (parsed.line.has_value()) << parsed.problem;
    EXPECT_EQ (parsed.line->name, "my bass");
    EXPECT_EQ (voiceHex::encode (parsed.line->voice), kHex);
    EXPECT_EQ (parsed.line->switches.packed(), 0x0Bu);
}

TEST (VoiceLine, refusesWhatIsNotAVoiceLine)
{
    const juce::String good = "corvane-voice/1 " + kHex + " 00 NAME";
    // The unaltered line must parse first, so each refusal below comes from the single change its
    // case makes.
    ASSERT_TRUE (VoiceLine::parse (good).line.has_value());

    const std::pair<const char*, juce::String> cases[] = {
        { "empty", "" },
        { "another product", "other-voice/1 " + kHex + " 00 NAME" },
        { "no version", "corvane-voice/ " + kHex + " 00 NAME" },
        { "a later version", "corvane-voice/2 " + kHex + " 00 NAME" },
        { "version with junk", "corvane-voice/1x " + kHex + " 00 NAME" },
        { "voice one digit short", "corvane-voice/1 " + kHex.dropLastCharacters (1) + " 00 NAME" },
        { "voice one digit long", "corvane-voice/1 " + kHex + "0 00 NAME" },
        { "letter in the voice", "corvane-voice/1 " + kHex.replaceSection (10, 1, "g") + " 00 NAME" },
        { "space in the voice", "corvane-voice/1 " + kHex.replaceSection (10, 1, " ") + " 00 NAME" },
        { "two spaces before the voice", "corvane-voice/1  " + kHex + " 00 NAME" },
        { "one switch digit", "corvane-voice/1 " + kHex + " 0 NAME" },
        { "three switch digits", "corvane-voice/1 " + kHex + " 000 NAME" },
        { "switch bits outside the word", "corvane-voice/1 " + kHex + " 10 NAME" },
        { "sub-octave choice 3", "corvane-voice/1 " + kHex + " 0c NAME" },
        { "bad switch digit", "corvane-voice/1 " + kHex + " 0x NAME" },
        { "no name", "corvane-voice/1 " + kHex + " 00" },
        { "name after two spaces", "corvane-voice/1 " + kHex + " 00  NAME" },
        { "name of 17 characters", "corvane-voice/1 " + kHex + " 00 ABCDEFGHIJKLMNOPQ" },
        { "a second line", good + "\ncorvane-voice/1 " + kHex + " 00 NAME" },
        { "a tab in the name", "corvane-voice/1 " + kHex + " 00 NA\tME" },
        { "far too long", good + juce::String::repeatedString ("x", 2000) },
    };
    // Every case must both fail and give a reason, because the editor shows that reason to the
    // user.
    for (const auto& [what, text] : cases)
    {
        const auto parsed = VoiceLine::parse (text);
        EXPECT_FALSE (parsed.line.has_value()) << what;
        EXPECT_TRUE (parsed.problem.isNotEmpty()) << what;
    }
}

TEST (VoiceLine, refusesBytesThatAreNotUtf8)
{
    auto bytes = ("corvane-voice/1 " + kHex + " 00 NAME").toStdString();
    // The byte-pointer overload is used so that bytes which are not UTF-8 reach the parser
    // unconverted.
    ASSERT_TRUE (VoiceLine::parse (bytes.data(), bytes.size()).line.has_value());

    // Each sequence is appended to a line that parses, so the refusal must come from the encoding
    // check, which the reason has to name.
    for (const auto& bad : { std::string ("\xC3"), std::string ("\xC0\xAF"), std::string ("\xED\xA0\x80"),
                                   std::string ("\xFF") })
    {
        const auto text = bytes + bad;
        const auto parsed = VoiceLine::parse (text.data(), text.size());
        EXPECT_FALSE (parsed.line.has_value());
        EXPECT_TRUE (parsed.problem.contains ("UTF-8"));
    }
}

// Plays voice n on a harness and shows its values on the parameters, as choosing it in the chart does.
void choose (ProcessorHarness& h, int n)
{
    h.set ("voice", (float) n);
    // Two blocks around the echo; the pasting tests repeat this count so that harnesses compared
    // sample by sample have processed the same number of blocks.
    h.block();
    h.echo();
    h.block();
}

std::array<float, 5> switchValues (ProcessorHarness& h)
{
    // A fixed order, so two harnesses' switch states compare element by element.
    return { h.get ("vibrato"), h.get ("sustain"), h.get ("reverb"), h.get ("portamento"), h.get ("sub") };
}

TEST (VoiceSharing, copyThenPasteOfEveryFactoryAndTechnoVoiceReproducesItsVoiceAndSwitches)
{
    ProcessorHarness source;
    editor::Model sourceModel (source.processor);
    ProcessorHarness target;
    editor::Model targetModel (target.processor);
    choose (target, 250); // a USER slot, so no voice below is already playing there

    // The bound is the number of the first USER slot, so every voice number below it is copied
    // once.
    for (int n = 0; n < voiceNumber::number (voiceNumber::kUser, 0); ++n)
    {
        choose (source, n);
        const auto line = editor::currentVoice (sourceModel).format();

        // An empty string means the paste was accepted; block and echo then let the target apply
        // it before comparing.
        EXPECT_EQ (editor::pasteVoice (targetModel, line), juce::String()) << n;
        target.block();
        target.echo();

        EXPECT_EQ (target.processor.editBufferVoice(), source.processor.editBufferVoice()) << n;
        EXPECT_EQ (switchValues (target), switchValues (source)) << n;
        for (const auto* id : panel::kIds)
            EXPECT_EQ (target.get (id), source.get (id)) << n << " " << id;
        // Pasting replaces only the edit buffer's contents, not the chosen program number.
        EXPECT_EQ (target.get ("voice"), 250.0f) << "the program number stays";
        EXPECT_EQ (editor::currentVoice (targetModel).voice, editor::currentVoice (sourceModel).voice) << n;
    }
}

TEST (VoiceSharing, aPastedVoiceSoundsLikeTheVoiceItCameFrom)
{
    for (const int n : { 3, 57, 112, 190 })
    {
        ProcessorHarness source;
        editor::Model sourceModel (source.processor);
        choose (source, n);
        const auto line = editor::currentVoice (sourceModel).format();

        ProcessorHarness chosen;
        choose (chosen, n);
        ProcessorHarness pasted;
        editor::Model pastedModel (pasted.processor);
        ASSERT_TRUE (editor::pasteVoice (pastedModel, line).isEmpty());
        pasted.block(); // as many blocks as choosing took, so both chips have run as long
        pasted.echo();
        pasted.block();

        const std::vector<std::pair<int, juce::MidiMessage>> note { { 0, juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100) },
                                                                    { 20000, juce::MidiMessage::noteOff (1, 60) } };
        // 30000 samples with the note off at 20000, so the comparison covers the release as well
        // as the held note.
        const auto expected = chosen.render (30000, note);
        const auto heard = pasted.render (30000, note);
        ASSERT_EQ (heard.size(), expected.size());
        // Without a non-silent check, two silent renders would compare equal and the test would
        // pass without proving anything.
        EXPECT_GT (*std::max_element (expected.begin(), expected.end()), 0.01f) << n;
        EXPECT_EQ (heard, expected) << n;
    }
}

TEST (VoiceSharing, refusedTextChangesNothing)
{
    ProcessorHarness h;
    editor::Model model (h.processor);
    choose (h, 112);
    const auto before = h.processor.editBufferVoice();
    const auto switchesBefore = switchValues (h);

    // Text that is no voice line, a line with sub-octave choice 3, and a line of an unknown
    // version; each must be refused and leave voice and switches as they were.
    for (const auto& text : { juce::String ("hello"), "corvane-voice/1 " + kHex + " 0c NAME",
                                     "corvane-voice/9 " + kHex + " 00 NAME" })
    {
        EXPECT_TRUE (editor::pasteVoice (model, text).isNotEmpty());
        h.block();
        h.echo();
        EXPECT_EQ (h.processor.editBufferVoice(), before);
        EXPECT_EQ (switchValues (h), switchesBefore);
    }
}

} // namespace

namespace
{

TEST (VoiceSharing, theChartExplainsARefusedPasteAndPlaysAGoodOne)
{
    ProcessorHarness h;
    editor::Model model (h.processor);
    editor::VoiceChart chart (model);
    choose (h, 5);
    const auto before = h.processor.editBufferVoice();

    // The chart returns the refusal text, which for a newer version names the version it reads.
    EXPECT_TRUE (chart.pasteVoice ("corvane-voice/2 " + kHex + " 00 NEWER").contains ("version 1"));
    h.block();
    EXPECT_EQ (h.processor.editBufferVoice(), before);

    // A good paste returns an empty string and, after one block, the edit buffer holds exactly the
    // pasted digits.
    EXPECT_EQ (chart.pasteVoice ("corvane-voice/1 " + kHex + " 03 GOOD"), juce::String());
    h.block();
    EXPECT_EQ (voiceHex::encode (h.processor.editBufferVoice()), kHex);
}

// The message is a window of its own on the desktop, placed over the editor.
TEST (VoiceSharing, theRefusalMessageSitsInTheEditorWithOneButton)
{
    if (! testDisplay::available())
        FAIL() << "no display to put windows on (scripts/test.sh runs the tests under xvfb-run)";

    ProcessorHarness h;
    PluginEditor editor (h.processor);
    auto& content = editor.getContent();
    const auto text = content.voiceChart.pasteVoice ("corvane-voice/2 " + kHex + " 00 NEWER");

    const auto message = takeShownDialog (content);
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getNumButtons(), 1);
    // The dialog has to show the same text the chart returned, and with only one button it offers
    // no choice.
    EXPECT_EQ (message->getProperties()["message"].toString(), text);
    // Keeps a picture of the editor with the message shown, under the name paste-refused.
    keepPicture (snapshot (content), "paste-refused");
}

} // namespace
