#pragma once

#include "DialogLook.h"
#include "EffectsBar.h"
#include "FilterStrip.h"
#include "FocusControl.h"
#include "KeyboardView.h"
#include "Model.h"
#include "SynthPanel.h"
#include "TopBar.h"
#include "VoiceChart.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PluginProcessor;

// The plug-in's window: one Content drawn at 960 x 827 design units and scaled
// uniformly to the window's width. Thirty times a second it polls the
// processor for what does not arrive through parameters: sounding notes, the
// USER bank's revision, the edit-buffer voice and the tuning's revision.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    static constexpr int kDesignWidth = 960;
    static constexpr int kDesignHeight = 827;
    static constexpr int kMinWidth = 720, kMinHeight = 620;
    static constexpr int kMaxWidth = 1920, kMaxHeight = 1654;
    static constexpr int kPollHz = 30;

    // The six panels, the model they share and the look of the dialogs they open.
    class Content : public juce::Component,
                    public juce::FileDragAndDropTarget
    {
    public:
        explicit Content (PluginProcessor&);
        ~Content() override;

        // Scala files (a .scl, a .kbm, or one of each) load as the tuning; one other file is a
        // voice line to paste or a bank file to offer for import.
        bool isInterestedInFileDrag (const juce::StringArray& files) override;
        void filesDropped (const juce::StringArray& files, int x, int y) override;

        // The timer's checks: keyboard lights, USER bank changes, voice edits, tuning changes.
        void poll();

        void paint (juce::Graphics&) override;

        // Ctrl (Cmd) + C and V copy and paste the voice; letters play the keyboard. Any other
        // key is left for the host.
        bool keyPressed (const juce::KeyPress&) override;
        bool keyStateChanged (bool isKeyDown) override;

        DialogLook look;
        editor::Model model;
        editor::TopBar topBar;
        editor::VoiceChart voiceChart;
        editor::SynthPanel synthPanel;
        editor::EffectsBar effectsBar;
        editor::FilterStrip filterStrip;
        editor::KeyboardView keyboard;
        std::vector<std::unique_ptr<editor::FocusControl>> controls; // over the panels, for keys and assistive software
        std::array<std::uint8_t, 32> lastVoice {};
        int lastBankRevision = -1;
        int lastTuningRevision = -1;
        juce::TooltipWindow tooltips { this };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
    };

    explicit PluginEditor (PluginProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    Content& getContent() { return *content; }

private:
    std::unique_ptr<Content> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
