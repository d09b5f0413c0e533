/*
 * Pins what a host sees of the processor: the parameter list with its order, names and defaults,
 * value texts, ranges, program names, bus layouts and build identity. It also checks the panel
 * mapping, which turns the bytes of a voice record into panel values and back. Expectations are
 * tables walked in loops. Each failure names the parameter or case it comes from. The byte
 * formulas are checked twice: on hand-picked cases, and by sweeping each field against reference
 * read and write functions over a fixed background record.
 */
#include "../ByteSweep.h"
#include "FactoryBank.h"
#include "PanelMapping.h"
#include "ParameterText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    struct Expected
    {
        const char* id;
        const char* name;
        float defaultValue;
    };

    // The host sees parameters in exactly this order, and the layout test indexes this table by
    // parameter position.
    const Expected kLayout[] = {
        { "voice", "Program", 0 },
        { "attack1", "Attack OP1", 39 },
        { "attack2", "Attack OP2", 47 },
        { "decay1", "Decay OP1", 0 },
        { "decay2", "Decay OP2", 0 },
        { "freq1", "Frequency OP1", 1 },
        { "freq2", "Frequency OP2", 1 },
        { "feedback", "Feedback", 7 },
        { "modLevel", "Modulation Level", 71 },
        { "totalLevel", "Total Level", 79 },
        { "vibrato", "Vibrato", 1 },
        { "sustain", "Sustain", 0 },
        { "reverb", "Reverb", 0 },
        { "portamento", "Portamento", 0 },
        { "sub", "Sub", 0 },
        { "filterType", "Filter Type", 0 },
        { "filterMode", "Filter Mode", 0 },
        { "filterCutoff", "Filter Cutoff", 2000 },
        { "filterResonance", "Filter Resonance", 0 },
        { "subLevel", "Sub Level", -6 },
        { "bendRange", "Pitch Bend Range", 12 },
        { "tuning", "Tuning", 0 },
        { "analog", "Analog Output Stage", 1 },
        { "gain", "Output Gain", 0 },
    };

    juce::RangedAudioParameter& param (PluginProcessor& p, const char* id)
    {
        auto* parameter = p.parameters.getParameter (id);
        EXPECT_NE (parameter, nullptr) << id;
        return *parameter;
    }

    juce::String textAt (PluginProcessor& p, const char* id, float value)
    {
        auto& parameter = param (p, id);
        // The real value is converted to the normalised 0..1 value that getText takes, with a
        // maximum text length of 100.
        return parameter.getText (parameter.convertTo0to1 (value), 100);
    }
} // namespace

TEST (ParameterLayout, hostSeesTwentyFourParametersInOrderWithTheirDefaults)
{
    PluginProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 24);

    for (int i = 0; i < params.size(); ++i)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        const auto& expected = kLayout[i];
        EXPECT_EQ (ranged->getParameterID(), expected.id);
        EXPECT_EQ (ranged->getName (100), expected.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // Defaults are stored normalised, so they are converted back to real values before
        // comparing.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue) << expected.id;
    }
}

TEST (ParameterLayout, panelDefaultsFollowTheFirstFactoryVoice)
{
    PluginProcessor processor;
    const auto& first = pss::rom::kPresets[0];
    for (int i = 0; i < panel::count; ++i)
    {
        auto& p = param (processor, panel::kIds[(size_t) i]);
        // The cast truncates to int, matching panel::read, which returns whole panel values.
        EXPECT_EQ ((int) p.convertFrom0to1 (p.getDefaultValue()), panel::read (first, i)) << panel::kIds[(size_t) i];
    }
}

TEST (ParameterLayout, valueTextsMatchTheirFormats)
{
    PluginProcessor processor;
    struct Case { const char* id; float value; const char* text; };
    // Program values name a bank and an index within it. 0 to 99 are factory voices, 100 to 199
    // the second bank and 200 upward user slots, so 117 is entry 17 of the second bank.
    const Case cases[] = {
        { "filterCutoff", 20.0f, "20 Hz" },
        { "filterCutoff", 2000.0f, "2.00 kHz" },
        { "filterCutoff", 20000.0f, "20.0 kHz" },
        { "filterResonance", 0.0f, "0%" },
        { "filterResonance", 0.5f, "50%" },
        { "filterResonance", 1.0f, "100%" },
        { "voice", 0.0f, "Factory 00 Synth Brass" },
        { "voice", 100.0f, "Techno/Electro 00 LATELY STYLE" },
        { "voice", 117.0f, "Techno/Electro 17 STAIR BASS" },
        { "voice", 200.0f, "User 00 INIT" },
        { "sub", 1.0f, "-1 oct" },
        { "filterType", 2.0f, "TB-303" },
        { "filterMode", 1.0f, "HPF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textAt (processor, c.id, c.value), c.text) << c.id << " at " << c.value;

    EXPECT_EQ (param (processor, "filterCutoff").getLabel(), "Hz");
    EXPECT_EQ (param (processor, "gain").getLabel(), "dB");
    EXPECT_EQ (param (processor, "subLevel").getLabel(), "dB");
}

// Saved projects hold the filter type as its index among these choices: they
// keep their texts and their order, and a new type can only come after them.
TEST (ParameterLayout, filterTypeChoicesKeepTheOrderSavedProjectsHold)
{
    PluginProcessor processor;
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (&param (processor, "filterType"));
    ASSERT_NE (type, nullptr);
    const juce::StringArray saved { "Off", "Moog", "TB-303", "SH-101", "Wasp", "MS-20" };
    // ASSERT_GE rather than EQ lets new choices be appended after the saved ones, while each
    // existing index must keep its text.
    ASSERT_GE (type->choices.size(), saved.size());
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ (type->choices[i], saved[i]) << "choice " << i;
}

// The knob's exponential mapping does not round-trip every value exactly, so the
// boundaries of the cutoff text are checked on the text function itself.
TEST (ParameterLayout, cutoffTextSwitchesUnitsAndDecimalsAtItsBoundaries)
{
    struct Case { float hz; const char* text; };
    // Below 1000 Hz the text is whole hertz. The unit switch follows the unrounded value, so 999.6
    // prints as "1000 Hz". From 1000 it shows kHz with two decimals, so 9999 rounds to "10.00
    // kHz". From 10000 it drops to one decimal.
    const Case cases[] = {
        { 20.0f, "20 Hz" },       { 999.4f, "999 Hz" },       { 999.6f, "1000 Hz" },
        { 1000.0f, "1.00 kHz" },  { 9999.0f, "10.00 kHz" },   { 10000.0f, "10.0 kHz" },
        { 12500.0f, "12.5 kHz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameterText::cutoff (c.hz), c.text) << c.hz;
}

TEST (ParameterLayout, resonanceTextRoundsTiesToEven)
{
    PluginProcessor processor;
    auto& resonance = param (processor, "filterResonance");
    // 0.125 * 100 is exactly 12.5 in single precision.
    EXPECT_EQ (resonance.getText (0.125f, 100), "12%");
    // 13.5 rounds to the even 14, while 12.5 above rounds down to 12.
    EXPECT_EQ (resonance.getText (0.135f, 100), "14%");
}

TEST (ParameterLayout, cutoffRangeIsExponentialAndClamped)
{
    PluginProcessor processor;
    auto& cutoff = param (processor, "filterCutoff");
    // The mapping is 20 * 1000^x. At x = 0.5 that is 20 * 31.62 = 632.46. At x = 0.1 it is 20 *
    // 1.995 = 39.91. 2000 Hz maps back to log(100) / log(1000) = 2/3.
    EXPECT_EQ (cutoff.convertFrom0to1 (0.0f), 20.0f);
    EXPECT_EQ (cutoff.convertFrom0to1 (1.0f), 20000.0f);
    EXPECT_NEAR (cutoff.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_NEAR (cutoff.convertFrom0to1 (0.1f), 39.91f, 0.01f);
    EXPECT_NEAR (cutoff.convertTo0to1 (2000.0f), 2.0f / 3.0f, 1e-6f);

    EXPECT_EQ (cutoff.getNormalisableRange().snapToLegalValue (5.0f), 20.0f);
    EXPECT_EQ (cutoff.getNormalisableRange().snapToLegalValue (30000.0f), 20000.0f);
    // Text outside the range is clamped as well, so typing 5 Hz lands on 20 Hz.
    EXPECT_EQ (cutoff.convertFrom0to1 (cutoff.getValueForText ("5")), 20.0f);
    EXPECT_EQ (cutoff.convertFrom0to1 (cutoff.getValueForText ("30000")), 20000.0f);
}

TEST (ParameterLayout, tuningDefaultSitsAtTheMiddle)
{
    PluginProcessor processor;
    auto& tuning = param (processor, "tuning");
    // The normalised default is exactly 0.5 while the bottom is -16, so a default of 0 puts the
    // real range symmetric around it.
    EXPECT_FLOAT_EQ (tuning.getDefaultValue(), 0.5f);
    EXPECT_EQ (tuning.convertFrom0to1 (0.0f), -16.0f);
}

TEST (PanelMapping, levelsReadInvertedAndWriteBackKeepingTheTopBit)
{
    pss::VoiceRecord v {};
    v[3] = 0x80 | 110;
    // The level reads as max(0, 99 - (byte & 0x7F)). 110 would give -11, so it reads 0. Writing 0
    // stores 99 - 0 = 99 under the kept top bit.
    EXPECT_EQ (panel::read (v, panel::totalLevel), 0);
    panel::write (v, panel::totalLevel, 0);
    EXPECT_EQ (v[3], 0x80 | 99);

    v[2] = 0x1C;
    // 0x1C is 28, and 99 - 28 = 71.
    EXPECT_EQ (panel::read (v, panel::modLevel), 71);
}

TEST (PanelMapping, writesTouchOnlyTheirOwnBits)
{
    struct Case { int index; int byte; int value; std::uint8_t before; std::uint8_t after; };
    const Case cases[] = {
        { panel::attack1, 6, 5, 0xFF, 0xC5 },
        { panel::attack2, 7, 63, 0x40, 0x7F },
        { panel::decay1, 10, 1, 0xC0, 0xC1 },   // the second decay rate, not byte 8
        { panel::decay2, 11, 0, 0x7F, 0x40 },
        { panel::freq1, 0, 3, 0xB1, 0xB3 },
        { panel::freq2, 1, 15, 0x20, 0x2F },
        { panel::feedback, 14, 5, 0x40, 0x68 },
        { panel::feedback, 14, 0, 0xFF, 0xC7 },
    };
    for (const auto& c : cases)
    {
        pss::VoiceRecord v {};
        v[(size_t) c.byte] = c.before;
        panel::write (v, c.index, c.value);
        EXPECT_EQ (v[(size_t) c.byte], c.after) << panel::kIds[(size_t) c.index];
        EXPECT_EQ (panel::read (v, c.index), c.value) << panel::kIds[(size_t) c.index];
    }
}

TEST (PanelMapping, everyParameterReadsAndWritesItsByteByTheLayoutFormulas)
{
    struct Formula
    {
        int index;
        int byte;
        int maximum;
        int (*read) (int b);
        int (*write) (int b, int v);
    };
    auto level = [] (int b) { return std::max (0, 99 - (b & 0x7F)); };
    auto storeLevel = [] (int b, int v) { return (b & 0x80) | ((99 - v) & 0x7F); };
    const Formula formulas[] = {
        { panel::freq1, 0, 15, [] (int b) { return b & 0x0F; }, [] (int b, int v) { return (b & 0xF0) | (v & 0x0F); } },
        { panel::freq2, 1, 15, [] (int b) { return b & 0x0F; }, [] (int b, int v) { return (b & 0xF0) | (v & 0x0F); } },
        { panel::modLevel, 2, 99, level, storeLevel },
        { panel::totalLevel, 3, 99, level, storeLevel },
        { panel::attack1, 6, 63, [] (int b) { return b & 0x3F; }, [] (int b, int v) { return (b & 0xC0) | (v & 0x3F); } },
        { panel::attack2, 7, 63, [] (int b) { return b & 0x3F; }, [] (int b, int v) { return (b & 0xC0) | (v & 0x3F); } },
        { panel::decay1, 10, 63, [] (int b) { return b & 0x3F; }, [] (int b, int v) { return (b & 0xC0) | (v & 0x3F); } },
        { panel::decay2, 11, 63, [] (int b) { return b & 0x3F; }, [] (int b, int v) { return (b & 0xC0) | (v & 0x3F); } },
        { panel::feedback, 14, 7, [] (int b) { return (b >> 3) & 7; }, [] (int b, int v) { return (b & 0xC7) | ((v << 3) & 0x38); } },
    };
    // One formula per panel parameter, so none can be left out of the sweep.
    ASSERT_EQ (std::size (formulas), (size_t) panel::count);

    pss::VoiceRecord background;
    for (size_t i = 0; i < pss::VoiceRecord::kSize; ++i)
        background[i] = (std::uint8_t) (29 * i + 3);

    for (const auto& f : formulas)
    {
        SCOPED_TRACE (panel::kIds[(size_t) f.index]);
        // Each field is swept over its byte and compared with the reference formulas. The
        // expectations require no wrong reads, no wrong writes and no change to any other byte.
        const auto sweep = ByteSweep::run (
            background, (size_t) f.byte, f.maximum,
            [&] (const pss::VoiceRecord& v) { return panel::read (v, f.index); },
            [&] (pss::VoiceRecord& v, int value) { panel::write (v, f.index, value); },
            f.read, f.write);
        EXPECT_EQ (sweep.wrongReads, 0);
        EXPECT_EQ (sweep.wrongWrites, 0);
        EXPECT_EQ (sweep.otherBytesTouched, 0);
    }
}

TEST (Programs, hostSeesThreeHundredNamedPrograms)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 300);
    EXPECT_EQ (processor.getProgramName (0), "Factory 00 Synth Brass");
    EXPECT_EQ (processor.getProgramName (99), "Factory 99 Sine Wave");
    EXPECT_EQ (processor.getProgramName (150), "Techno/Electro 50 CRYSTAL");
    EXPECT_EQ (processor.getProgramName (205), "User 05 INIT");
    // An index past the last program still returns a name rather than failing, using the user
    // bank's first number.
    EXPECT_EQ (processor.getProgramName (300), "User 00 -");

    processor.setCurrentProgram (150);
    EXPECT_EQ (processor.getCurrentProgram(), 150);
    // Out-of-range indices, both 300 and -1, are ignored, so the current program stays 150.
    processor.setCurrentProgram (300);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 150);
}

TEST (Processor, busLayoutsAcceptMonoAndStereoOutputOnly)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getName(), "Corvane");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout layout;
    for (auto set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        layout.outputBuses = { set };
        EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));
    }
    // Only mono and stereo outputs are accepted, so a 5.1 layout is refused.
    layout.outputBuses = { juce::AudioChannelSet::create5point1() };
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));
}

TEST (Processor, pluginIdentityIsCorvaneByHollowmereVersionOne)
{
    // The standalone wrapper shows these as the application's name and version.
    EXPECT_STREQ (JucePlugin_Name, "Corvane");
    EXPECT_STREQ (JucePlugin_Manufacturer, "Hollowmere");
    EXPECT_STREQ (JucePlugin_VersionString, "1.0.0");
    // These build flags agree with acceptsMidi and producesMidi checked above.
    EXPECT_EQ (JucePlugin_IsSynth, 1);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 1);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
}
