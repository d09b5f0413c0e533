/*
 * Checks the plugin editor as a whole against a ProcessorHarness: its design size and panel
 * layout, uniform scaling within size limits, the model built from the processor's parameters, and
 * the timer tick that carries host notes and outside voice edits into the view. Most tests open
 * the editor through openEditor, which stops the timer, so state moves only when a test calls
 * timerCallback itself. Tests drive the processor with h.set, h.block and h.echo, then tick once
 * to see the result. Pixel checks render with snapshot and compare against theme colours.
 */
#include "EditorHelpers.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// An editor whose timer ticks only when a test calls timerCallback: no message
// loop runs here, so the timer thread's posts would only pile up in the queue.
std::unique_ptr<PluginEditor> openEditor (PluginProcessor& processor)
{
    // Until the object is known to be a PluginEditor this unique_ptr owns it, so an editor of any
    // other type is deleted on the early return.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* ours = dynamic_cast<PluginEditor*> (editor.get());
    if (ours == nullptr)
        return {};
    // release comes before rewrapping, so the object is never owned by two pointers at once.
    editor.release();
    ours->stopTimer();
    return std::unique_ptr<PluginEditor> (ours);
}

TEST (PluginEditor, opensAtTheDesignSizeWithThePanelsInPlace)
{
    ProcessorHarness h;
    auto editor = openEditor (h.processor);
    ASSERT_NE (editor, nullptr);
    // 960 by 827 is the design size; every bound below is in those design units.
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 827);
    auto& content = editor->getContent();
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (0, 0, 960, 827));
    // Top to bottom: a 92-high bar, a 16-unit margin, chart and synth panel side by side at y 108
    // (16 + 588 + 16 = 620, and 620 + 324 leaves 16 on the right), then full-width rows at 520,
    // 600 and 664, the keyboard's 163 ending at 827.
    EXPECT_EQ (content.topBar.getBounds(), juce::Rectangle<int> (0, 0, 960, 92));
    EXPECT_EQ (content.voiceChart.getBounds(), juce::Rectangle<int> (16, 108, 588, 400));
    EXPECT_EQ (content.synthPanel.getBounds(), juce::Rectangle<int> (620, 108, 324, 400));
    EXPECT_EQ (content.effectsBar.getBounds(), juce::Rectangle<int> (0, 520, 960, 80));
    EXPECT_EQ (content.filterStrip.getBounds(), juce::Rectangle<int> (0, 600, 960, 64));
    EXPECT_EQ (content.keyboard.getBounds(), juce::Rectangle<int> (0, 664, 960, 163));
    // Content and keyboard both use the content's own look object.
    EXPECT_EQ (&content.getLookAndFeel(), &content.look);
    EXPECT_EQ (&content.keyboard.getLookAndFeel(), &content.look);
}

TEST (PluginEditor, pollsTheProcessorThirtyTimesASecond)
{
    ProcessorHarness h;
    PluginEditor editor (h.processor);
    // Built directly rather than through openEditor, so the timer the editor starts is still
    // running.
    EXPECT_TRUE (editor.isTimerRunning());
    // Integer division: the interval is 33 ms.
    EXPECT_EQ (editor.getTimerInterval(), 1000 / 30);
}

TEST (PluginEditor, scalesTheContentUniformlyWithinItsLimits)
{
    ProcessorHarness h;
    auto editor = openEditor (h.processor);
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // Dragging the right edge: the width leads, the height follows.
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 1440, 1300 }, false, false, false, true);
    // 1440 / 960 = 1.5, so the height becomes 827 × 1.5 = 1240.5, within one of the result; the
    // requested 1300 is ignored.
    EXPECT_EQ (editor->getWidth(), 1440);
    EXPECT_NEAR (editor->getHeight(), 1440 * 827 / 960.0, 1.0);
    // The content keeps its 960-unit design width and is scaled by a pure 1.5 transform with no
    // skew instead of being laid out again.
    const auto transform = editor->getContent().getTransform();
    EXPECT_FLOAT_EQ (transform.mat00, 1.5f);
    EXPECT_FLOAT_EQ (transform.mat11, 1.5f);
    EXPECT_FLOAT_EQ (transform.mat01, 0.0f);
    EXPECT_EQ (editor->getContent().getWidth(), 960);

    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    // 500 is raised to the lower limit 720 (scale 0.75, height 620.25); 3000 is cut to the upper
    // limit 1920 (scale 2, height 1654); the height follows the clamped width either way.
    for (const auto& c : { Case { 500, 400, 720, 620 }, Case { 3000, 2600, 1920, 1654 } })
    {
        constrainer->setBoundsForComponent (editor.get(), { 0, 0, c.width, c.height }, false, false, false, true);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth) << c.width;
        EXPECT_NEAR (editor->getHeight(), c.expectedHeight, 1) << c.width;
    }
}

TEST (PluginEditor, theChartOpensOnTheBankOfTheCurrentProgram)
{
    // Program and expected bank; all four fit banks of 100 programs, 250 and 299 both landing in
    // bank 2.
    const std::pair<int, int> cases[] = { { 250, 2 }, { 5, 0 }, { 142, 1 }, { 299, 2 } };
    for (const auto& [program, bank] : cases)
    {
        ProcessorHarness h;
        h.set ("voice", (float) program);
        auto editor = openEditor (h.processor);
        EXPECT_EQ (editor->getContent().model.chartBank, bank) << program;
    }
}

TEST (PluginEditor, theModelHoldsEveryParametersCurrentValue)
{
    ProcessorHarness h;
    h.set ("voice", 42.0f);
    h.set ("feedback", 5.0f);
    // A quarter of the normalised range, so the check compares against whatever frequency that
    // maps to.
    h.set ("filterCutoff", h.param ("filterCutoff").getNormalisableRange().convertFrom0to1 (0.25f));
    auto editor = openEditor (h.processor);
    auto& model = editor->getContent().model;
    EXPECT_FLOAT_EQ (model.voice->value, 42.0f);
    // Panel slot 6 holds feedback; slots 0 and 8 are pinned by the ID checks below.
    EXPECT_FLOAT_EQ (model.panel[6]->value, 5.0f);
    EXPECT_FLOAT_EQ (model.filterCutoff->value, h.get ("filterCutoff"));
    EXPECT_EQ (model.panel[0]->parameter->getParameterID(), "attack1");
    EXPECT_EQ (model.panel[8]->parameter->getParameterID(), "totalLevel");

    // A later change by the host reaches the model and calls onChange.
    int changes = 0;
    // Installed after opening, so the count sees only the later host change, once.
    model.onChange = [&] { ++changes; };
    h.set ("feedback", 2.0f);
    EXPECT_FLOAT_EQ (model.panel[6]->value, 2.0f);
    EXPECT_EQ (changes, 1);
}

TEST (PluginEditor, openingAnEditorReadsTheUserBankAgain)
{
    ProcessorHarness h;
    const int before = h.processor.userBank.revision.load();
    auto editor = openEditor (h.processor);
    // One open bumps the user bank revision by exactly one.
    EXPECT_EQ (h.processor.userBank.revision.load(), before + 1);
}

TEST (PluginEditor, aHostNoteLightsItsKeyWithinOneTick)
{
    ProcessorHarness h;
    auto editor = openEditor (h.processor);
    auto& keyboard = editor->getContent().keyboard;
    const auto dark = snapshot (keyboard);

    h.block (midiAt (juce::MidiMessage::noteOn (1, 60, (std::uint8_t) 100)));
    h.block (midiAt (juce::MidiMessage::noteOn (2, 30, (std::uint8_t) 100)));
    h.block (midiAt (juce::MidiMessage::noteOn (3, 85, (std::uint8_t) 100)));
    // Only the note at 60 on channel 1 shows, as bit 24 of the lit mask; the notes at 30 and 85 on
    // channels 2 and 3 set no bit.
    editor->timerCallback();
    EXPECT_EQ (keyboard.lit, std::uint64_t { 1 } << 24);

    // Key 24 (C4) is shown pressed: its face changes, its neighbour's does not.
    const auto lit = snapshot (keyboard);
    const int x = 960 / 2, y = 120; // lower middle of key 24 (922..997 x 46..282 picture pixels)
    EXPECT_NE (lit.getPixelAt (x, y), dark.getPixelAt (x, y));
    EXPECT_EQ (lit.getPixelAt (430, 120), dark.getPixelAt (430, 120));

    h.block (midiAt (juce::MidiMessage::noteOff (1, 60)));
    editor->timerCallback();
    // The mask is empty again although the notes on channels 2 and 3 were never released.
    EXPECT_EQ (keyboard.lit, 0u);
}

TEST (PluginEditor, aVoiceEditFromOutsideIsNoticedWithinOneTick)
{
    ProcessorHarness h;
    auto editor = openEditor (h.processor);
    auto& content = editor->getContent();
    // A first tick records the edit buffer bytes and bank revision that later ticks compare
    // against.
    editor->timerCallback();
    EXPECT_EQ (content.lastVoice, h.processor.editBufferVoice().bytes);
    EXPECT_EQ (content.lastBankRevision, h.processor.userBank.revision.load());

    h.set ("voice", 17.0f);
    h.block();
    h.echo();
    // The edit buffer must differ from the cached bytes before the tick, or the final equality
    // would hold without the tick doing anything.
    ASSERT_NE (content.lastVoice, h.processor.editBufferVoice().bytes);
    editor->timerCallback();
    EXPECT_EQ (content.lastVoice, h.processor.editBufferVoice().bytes);
}

TEST (PluginEditor, aNewEditorStartsOnThePanelPageWithRowZero)
{
    ProcessorHarness h;
    {
        auto editor = openEditor (h.processor);
        editor->getContent().model.deepPage = true;
        editor->getContent().model.focusRow = 5;
    }
    auto editor = openEditor (h.processor);
    // The inner scope's editor set the deep page and row 5; neither carries into a new editor on
    // the same processor.
    EXPECT_FALSE (editor->getContent().model.deepPage);
    EXPECT_EQ (editor->getContent().model.focusRow, 0);
}

TEST (PluginEditor, paintsTheWholeWindowScaled)
{
    ProcessorHarness h;
    auto editor = openEditor (h.processor);
    // 1241 / 827 is about 1.5, so design point (612, 300) is sampled at (918, 450), between the
    // chart (ending at 604) and the panel (starting at 620).
    editor->setSize (1440, 1241);
    const auto picture = snapshot (*editor);
    ASSERT_EQ (picture.getWidth(), 1440);
    // Between the chart and the synth panel the content's own background shows.
    EXPECT_TRUE (sameColour (picture.getPixelAt (612 * 3 / 2, 300 * 3 / 2), theme::step1));
    // The synth panel's fill, scaled into place.
    EXPECT_TRUE (sameColour (picture.getPixelAt (780 * 3 / 2, 300 * 3 / 2), theme::step2));
    // The top bar's ground with its rule at the bottom.
    EXPECT_TRUE (sameColour (picture.getPixelAt (940 * 3 / 2, 20 * 3 / 2), theme::ground));
}

} // namespace
