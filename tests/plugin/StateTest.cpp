#include "FactoryBank.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    juce::MemoryBlock saveState (PluginProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock wrapXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        const auto xml = juce::parseXML (xmlText);
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // Every parameter's normalised value, then the edit buffer.
    struct Snapshot
    {
        std::vector<float> values;
        pss::VoiceRecord editBuffer;
        bool operator== (const Snapshot&) const = default;
    };

    Snapshot snapshot (PluginProcessor& p)
    {
        Snapshot s;
        for (auto* param : p.getParameters())
            s.values.push_back (param->getValue());
        s.editBuffer = p.editBufferVoice();
        return s;
    }
} // namespace

TEST (State, blockIsTheFrameworksBinaryXmlWithTheEditBufferAsHex)
{
    ProcessorHarness h;
    const auto block = saveState (h.processor);
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Corvane");
    EXPECT_EQ (xml->getStringAttribute ("editBuffer"),
               "01011c144700272f0b150000170a78289f0b2ef3f6000080" "0000000000000000");
    EXPECT_NE (xml->getChildByAttribute ("id", "filterCutoff"), nullptr);
}

TEST (State, stateSavedBeforeTheFirstBlockHoldsARealVoice)
{
    PluginProcessor processor;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (processor).getData(),
                                                             (int) saveState (processor).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("editBuffer").length(), 64);
    EXPECT_NE (xml->getStringAttribute ("editBuffer"), juce::String::repeatedString ("0", 64));
}

TEST (State, savingTwiceWithoutChangesGivesIdenticalBlocks)
{
    ProcessorHarness h;
    h.block();
    EXPECT_EQ (saveState (h.processor), saveState (h.processor));
}

TEST (State, anEditedVoiceRestoresExactlyWithoutReloadingItsBank)
{
    ProcessorHarness a;
    a.set ("voice", 12);
    a.block();
    a.echo();
    a.processor.pushVoiceEdit (15, 0x77);
    a.processor.pushVoiceEdit (28, 0xAB); // a byte nobody reads survives too
    a.set ("gain", -3.0f);
    a.block();
    const auto block = saveState (a.processor);

    // Both instances run the same number of silent samples before the notes, long enough
    // for the output gain to finish its ramp in both.
    ProcessorHarness b;
    b.processor.setStateInformation (block.getData(), (int) block.getSize());
    b.block();
    b.block();
    a.block();
    b.block();
    EXPECT_EQ (b.processor.editBufferVoice(), a.processor.editBufferVoice());
    EXPECT_EQ ((int) b.get ("voice"), 12);
    EXPECT_FLOAT_EQ (b.get ("gain"), -3.0f);

    // The same notes then render the same audio, sample for sample.
    const std::vector<std::pair<int, juce::MidiMessage>> notes {
        { 5, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
        { 3000, juce::MidiMessage::noteOff (1, 60) },
    };
    EXPECT_EQ (a.render (8192, notes), b.render (8192, notes));
}

TEST (State, aRestoreBeforeTheFirstBlockPlaysTheRestoredVoice)
{
    ProcessorHarness a;
    a.set ("voice", 3);
    a.block();
    a.processor.pushVoiceEdit (0, 0x05);
    a.block();
    const auto block = saveState (a.processor);

    PluginProcessor fresh;
    fresh.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (fresh.editBufferVoice(), a.processor.editBufferVoice());
    // Saved again before any block, the restored voice is what the state holds.
    const auto again = saveState (fresh);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
    EXPECT_EQ (xml->getStringAttribute ("editBuffer").substring (0, 2), "05");
}

TEST (State, badBlocksChangeNothing)
{
    ProcessorHarness h;
    h.set ("voice", 7);
    h.set ("filterCutoff", 500.0f);
    h.block();
    h.echo();
    h.processor.pushVoiceEdit (2, 0x33);
    h.block();
    const auto good = saveState (h.processor);
    const auto before = snapshot (h.processor);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back();                                                   // empty
    bad.emplace_back (good.getData(), 8);                                 // header only
    bad.emplace_back (good.getData(), good.getSize() / 2);                // truncated XML
    {
        juce::MemoryBlock wrongMagic (good);
        static_cast<char*> (wrongMagic.getData())[0] = 'X';
        bad.push_back (wrongMagic);
    }
    {
        juce::MemoryBlock longLength (good);
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (longLength.getData()) + 4) = 0x7FFFFFF0u;
        longLength.setSize (good.getSize() - 40); // length larger than the block, text cut short
        bad.push_back (longLength);
    }
    {
        juce::MemoryBlock negativeLength (good);
        *reinterpret_cast<juce::uint32*> (static_cast<char*> (negativeLength.getData()) + 4) = 0x80000000u;
        bad.push_back (negativeLength);
    }
    bad.push_back (wrapXml ("<Other voice=\"1\"/>"));
    {
        // an attribute given twice (found by fuzzing: one value played, the other saved)
        auto text = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize())->toString();
        text = text.replace ("<PARAM id=\"freq2\" value=\"1.0\"", "<PARAM id=\"freq2\" value=\"1.0\" value=\"9.0\"");
        ASSERT_TRUE (text.contains ("value=\"9.0\""));
        juce::MemoryBlock repeated (good.getData(), 8);
        repeated.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
        const auto length = (juce::uint32) (repeated.getSize() - 8);
        repeated.copyFrom (&length, 4, 4);
        bad.push_back (repeated);
    }
    {
        juce::MemoryBlock broken (good);
        static_cast<char*> (broken.getData())[20] = '<';
        static_cast<char*> (broken.getData())[21] = '<';
        bad.push_back (broken);
    }

    for (size_t i = 0; i < bad.size(); ++i)
    {
        h.processor.setStateInformation (bad[i].getData(), (int) bad[i].getSize());
        h.block();
        EXPECT_EQ (snapshot (h.processor), before) << "bad block " << i;
    }
}

TEST (State, anEditBufferThatDoesNotDecodeTo32BytesRestoresTheFirstFactoryVoice)
{
    ProcessorHarness a;
    a.set ("voice", 9);
    a.set ("tuning", 5);
    a.block();
    a.echo();
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (a.processor).getData(),
                                                       (int) saveState (a.processor).getSize());
    xml->setAttribute ("editBuffer", xml->getStringAttribute ("editBuffer").dropLastCharacters (1));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    ProcessorHarness b;
    b.processor.setStateInformation (block.getData(), (int) block.getSize());
    b.block();
    EXPECT_EQ (b.processor.editBufferVoice(), pss::rom::kPresets[0]);
    EXPECT_EQ ((int) b.get ("voice"), 9);
    EXPECT_EQ ((int) b.get ("tuning"), 5);
}

TEST (State, aRootNameInAnotherCaseIsAccepted)
{
    ProcessorHarness a;
    a.set ("tuning", -4);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saveState (a.processor).getData(),
                                                       (int) saveState (a.processor).getSize());
    xml->setTagName ("CORVANE");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    ProcessorHarness b;
    b.processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ ((int) b.get ("tuning"), -4);
    EXPECT_EQ (b.processor.parameters.state.getType().toString(), "Corvane");
}

// A damaged or hand-edited block may hold values that are not numbers; those parameters keep
// what they had, finite values outside a range are clamped, and the state saves what plays.
TEST (State, valuesThatAreNotFiniteNumbersKeepTheCurrentValue)
{
    ProcessorHarness a;
    a.set ("tuning", 3);
    const auto saved = saveState (a.processor);

    const std::pair<const char*, const char*> cases[] = {
        { "nan", "-nan" }, { "inf", "-inf" }, { "1e999", "-1e999" }, { "NaN", "Infinity" },
    };
    for (const auto& [cutoff, tuning] : cases)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        for (auto* param : xml->getChildIterator())
        {
            if (param->getStringAttribute ("id") == "filterCutoff")
                param->setAttribute ("value", cutoff);
            if (param->getStringAttribute ("id") == "tuning")
                param->setAttribute ("value", tuning);
            if (param->getStringAttribute ("id") == "subLevel")
                param->setAttribute ("value", "-500");
        }
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

        ProcessorHarness b;
        b.set ("filterCutoff", 700.0f);
        b.set ("tuning", -2);
        b.processor.setStateInformation (block.getData(), (int) block.getSize());
        b.block();
        EXPECT_NEAR (b.get ("filterCutoff"), 700.0f, 0.5f) << cutoff;
        EXPECT_EQ ((int) b.get ("tuning"), -2) << tuning;
        EXPECT_EQ (b.get ("subLevel"), b.param ("subLevel").getNormalisableRange().start) << cutoff;

        const auto again = saveState (b.processor);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize());
        for (const auto* param : savedXml->getChildIterator())
        {
            const auto value = param->getStringAttribute ("value");
            EXPECT_TRUE (std::isfinite (std::strtod (value.toRawUTF8(), nullptr))) << param->getStringAttribute ("id") << " " << value;
            if (param->getStringAttribute ("id") == "subLevel")
            {
                EXPECT_EQ (value.getFloatValue(), b.get ("subLevel"));
            }
        }
    }
}

// The framework's parser steps through malformed UTF-8 blindly and can run past the end of the
// block; such text is refused before it is parsed (found by fuzzing: a run of 0xFF bytes).
TEST (State, textThatIsNotUtf8IsRefused)
{
    ProcessorHarness h;
    h.set ("tuning", 6);
    h.block();
    const auto good = saveState (h.processor);
    const auto before = snapshot (h.processor);

    for (const char* bad : { "\xFF\xFF\xFF\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82" })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (good.getData(), (int) good.getSize())->toString();
        juce::MemoryBlock block (good.getData(), 8);
        block.append (xml.toRawUTF8(), xml.getNumBytesAsUTF8() - 12);
        block.append (bad, std::strlen (bad));
        block.append ("\0", 1);
        const auto length = (juce::uint32) (block.getSize() - 8);
        block.copyFrom (&length, 4, 4);

        h.processor.setStateInformation (block.getData(), (int) block.getSize());
        h.block();
        EXPECT_EQ (snapshot (h.processor), before);
    }
}

// The framework's XML parser recurses once per nested element: a block nesting elements
// thousands deep would exhaust the stack (found by a hand-made fuzz input). Such blocks are
// refused; quotes, comments and CDATA cannot hide the nesting.
TEST (State, deeplyNestedBlocksAreRefused)
{
    ProcessorHarness h;
    h.set ("tuning", -7);
    h.block();
    const auto before = snapshot (h.processor);

    auto block = [] (const std::string& text)
    {
        juce::MemoryBlock b;
        b.append ("VC2!", 4);
        const auto length = (juce::uint32) (text.size() + 1);
        b.append (&length, 4);
        b.append (text.c_str(), text.size() + 1);
        return b;
    };
    auto repeated = [] (const std::string& unit, int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += unit;
        return s;
    };

    for (const auto& text : { "<Corvane>" + repeated ("<a>", 200000),
                              "<Corvane>" + repeated ("<a x='/>'>", 100000),
                              "<Corvane>" + repeated ("<a><![CDATA[</a>]]>", 100000),
                              "<Corvane>" + repeated ("<a><!-- </a> -->", 100000) })
    {
        const auto b = block (text);
        h.processor.setStateInformation (b.getData(), (int) b.getSize());
        h.block();
        EXPECT_EQ (snapshot (h.processor), before) << text.substr (0, 40);
    }

    // A state that uses what the scan skips is still read.
    const auto normal = block (R"(<?xml version="1.0"?><!-- saved --><Corvane><PARAM id="tuning" value="4"/>)"
                               R"(<![CDATA[<x>]]></Corvane>)");
    h.processor.setStateInformation (normal.getData(), (int) normal.getSize());
    EXPECT_EQ ((int) h.get ("tuning"), 4);
}


// A host may run blocks, choose programs or hear MIDI program changes before it restores a
// session; whatever the instance loaded before the restore and has not yet shown on its host
// parameters belongs to the sound the restore replaces. It must never land on the restored
// values: the instance then saves exactly the state it was given and plays the restored voice.
TEST (State, aRestoreSupersedesEveryEchoQueuedBeforeIt)
{
    ProcessorHarness source;
    const auto state = editedVoiceState (source, 99, 0);

    struct Case
    {
        const char* name;
        std::function<void (ProcessorHarness&)> beforeRestore;
        bool blockBeforeHandoff; // a block sees the restored parameters before it can take the voice
    };
    const Case cases[] = {
        { "a first block loaded voice 0", [] (ProcessorHarness& h) { h.block(); }, false },
        { "a MIDI program change", [] (ProcessorHarness& h) { h.block (midiAt (juce::MidiMessage::programChange (1, 41))); }, false },
        { "a program the host chose", [] (ProcessorHarness& h) { h.block(); h.processor.setCurrentProgram (150); h.block(); }, false },
        { "the restored number loaded from its bank", [] (ProcessorHarness& h) { h.block(); }, true },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        c.beforeRestore (h);
        h.restore (state);
        if (c.blockBeforeHandoff)
        {
            const juce::SpinLock::ScopedLockType busy (ProcessorProbe::stateLock (h.processor));
            h.block();
        }
        for (int i = 0; i < 3; ++i)
        {
            h.block();
            h.echo();
        }
        EXPECT_EQ (saveState (h.processor), state) << c.name;
    }
}

// A host may restore a state and then, before the next block, set the program or a panel value
// (the framework's LV2 host restores while it prepares; a DAW may restore and then load a
// preset): the restored sound is where those changes start from, and they apply as changes.
TEST (State, aProgramOrPanelValueSetAfterARestoreAndBeforeTheNextBlockApplies)
{
    ProcessorHarness source;
    source.set ("voice", 12);
    source.block();
    source.echo();
    const auto state = source.state();

    struct Case { const char* what; const char* id; float value; pss::VoiceRecord expected; };
    auto attackEdited = pss::rom::kPresets[12];
    attackEdited[6] = (std::uint8_t) ((attackEdited[6] & 0xC0) | 5);
    const Case cases[] = {
        { "a USER program", "voice", 200.0f, pss::voice::initVoice() },
        { "a FACTORY program", "voice", 41.0f, pss::rom::kPresets[41] },
        { "a panel value", "attack1", 5.0f, attackEdited },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.block();
        h.restore (state);
        h.set (c.id, c.value);
        h.block();
        EXPECT_EQ (h.processor.editBufferVoice(), c.expected) << c.what;
        EXPECT_EQ (ProcessorProbe::playedVoice (h.processor), c.expected) << c.what;
        EXPECT_EQ (savedEditBuffer (h.state()), c.expected) << c.what;
    }
}
