#include "PluginEditor.h"

#include "PluginProcessor.h"
#include "Theme.h"
#include "VoiceNumber.h"

#include <cmath>

PluginEditor::Content::Content (PluginProcessor& processor)
    : model (processor), // binds the parameters, "voice" first
      topBar (model),
      voiceChart (model),
      synthPanel (model),
      effectsBar (model),
      filterStrip (model),
      keyboard (model)
{
    lastVoice.fill (0);
    lastBankRevision = -1;

    model.onChange = [this]
    {
        topBar.repaint();
        voiceChart.repaint();
        synthPanel.repaint();
        effectsBar.repaint();
        filterStrip.repaint();
    };

    topBar.tuningMenu.tell = [this] (const juce::String& title, const juce::String& message)
    { voiceChart.openMessage (title, message); };

    // The chart opens on the current voice's bank.
    model.chartBank = voiceNumber::bank (model.voiceNumber());

    // Another instance may have saved the USER bank since this one last read it.
    processor.userBank.reload();

    look.useEditorScheme();
    setLookAndFeel (&look);

    for (auto* panel : std::initializer_list<juce::Component*> { &topBar, &voiceChart, &synthPanel,
                                                                 &effectsBar, &filterStrip, &keyboard })
        addAndMakeVisible (panel);

    topBar.setBounds (0, 0, 960, 92);
    voiceChart.setBounds (16, 108, 588, 400);
    synthPanel.setBounds (620, 108, 324, 400);
    effectsBar.setBounds (0, 520, 960, 80);
    filterStrip.setBounds (0, 600, 960, 64);
    keyboard.setBounds (0, 664, 960, 163);

    controls = editor::makeFocusControls (model, topBar, voiceChart, synthPanel, effectsBar, filterStrip, keyboard);
    for (auto& control : controls)
        addChildComponent (*control);
    for (auto& control : controls)
        control->update();

    setSize (kDesignWidth, kDesignHeight);

    // Typed notes and the copy and paste keys arrive here from whichever panel has the focus.
    setWantsKeyboardFocus (true);
}

PluginEditor::Content::~Content()
{
    // The look is destroyed last of all members, but nothing may point to it by then.
    setLookAndFeel (nullptr);
}

bool PluginEditor::Content::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('c', juce::ModifierKeys::commandModifier, 0))
    {
        voiceChart.copyVoice();
        return true;
    }
    if (key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0))
    {
        voiceChart.pasteVoice (juce::SystemClipboard::getTextFromClipboard());
        return true;
    }
    return keyboard.typeKey (key);
}

bool PluginEditor::Content::keyStateChanged (bool)
{
    return keyboard.releaseTypedKeys();
}

void PluginEditor::Content::poll()
{
    // A key released while the editor had no focus sent it no key event.
    keyboard.releaseTypedKeys();
    keyboard.showLit (keyboard.litFromState());

    // Controls of a page or bank that is not shown leave the Tab order.
    for (auto& control : controls)
        control->update();

    auto& processor = *model.processor;
    if (const int revision = processor.userBank.revision.load(); revision != lastBankRevision)
    {
        lastBankRevision = revision;
        voiceChart.repaint();
    }

    if (const auto voice = processor.editBufferVoice(); voice.bytes != lastVoice)
    {
        lastVoice = voice.bytes;
        synthPanel.repaint();
    }

    if (const int revision = processor.tuningRevision.load(); revision != lastTuningRevision)
    {
        lastTuningRevision = revision;
        topBar.repaint();
    }
}

void PluginEditor::Content::paint (juce::Graphics& g) { g.fillAll (theme::step1); }

bool PluginEditor::Content::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 || editor::TuningMenu::takes (files);
}

void PluginEditor::Content::filesDropped (const juce::StringArray& files, int, int)
{
    if (editor::TuningMenu::takes (files))
        topBar.tuningMenu.load (files);
    else if (files.size() == 1)
        voiceChart.dropFile (juce::File (files[0]));
}

PluginEditor::PluginEditor (PluginProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      content (std::make_unique<Content> (owner))
{
    addAndMakeVisible (*content);
    setResizable (true, true);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) kDesignWidth / (double) kDesignHeight);
    setSize (kDesignWidth, kDesignHeight);
    startTimerHz (kPollHz);
}

PluginEditor::~PluginEditor()
{
    content.reset();
    stopTimer();
}

void PluginEditor::paint (juce::Graphics& g) { g.fillAll (theme::ground); }

void PluginEditor::resized()
{
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) kDesignWidth));
}

void PluginEditor::timerCallback()
{
    if (content != nullptr)
        content->poll();
}
