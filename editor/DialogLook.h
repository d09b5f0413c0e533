#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of what the framework draws for the editor: alert windows, their
// buttons, text fields and combo boxes, popup menus. It uses the editor's
// typefaces and palette; the editor installs it on its content, so every child
// and every dialog or menu opened from there inherits both.
// Shared by several editor files, so it is an ordinary class.
class DialogLook : public juce::LookAndFeel_V4
{
public:
    // Starts with the editor's colours already applied (useEditorScheme).
    DialogLook();

    // The editor's palette in the framework's colour slots.
    static juce::LookAndFeel_V4::ColourScheme colourScheme();

    // Applies colourScheme(). The framework's own mapping puts alert windows on
    // the widget background (ground); they are set on the window background
    // (step2) instead, like the synth panel they open over.
    void useEditorScheme();

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
};
