/*
 * Hands the framework the editor's palette and typefaces: the constructor applies the colour
 * scheme, and each font override returns a size from the shared theme fonts, with extra kerning on
 * button and alert-title text.
 */
#include "DialogLook.h"

#include "Theme.h"

DialogLook::DialogLook() { useEditorScheme(); }

void DialogLook::useEditorScheme()
{
    setColourScheme (colourScheme());
    // Must follow setColourScheme, because applying a scheme resets the alert window background to
    // the widget background; in the other order this line would be overwritten.
    setColour (juce::AlertWindow::backgroundColourId, theme::step2);
}

juce::LookAndFeel_V4::ColourScheme DialogLook::colourScheme()
{
    // The values follow the order of the framework's ColourScheme constructor, as the trailing
    // comments name each slot; highlighted text is plain white rather than a theme colour.
    return { theme::step2,                   // windowBackground
             theme::ground,                  // widgetBackground
             theme::step1,                   // menuBackground
             theme::rule,                    // outline
             theme::text,                    // defaultText
             theme::blue,                    // defaultFill
             juce::Colour (0xffffffff),      // highlightedText
             theme::blue,                    // highlightedFill
             theme::text };                  // menuText
}

juce::Font DialogLook::getTextButtonFont (juce::TextButton&, int)
{
    return theme::Fonts::get().panelSemi (14.0f).withExtraKerningFactor (0.08f);
}

juce::Font DialogLook::getAlertWindowTitleFont()
{
    return theme::Fonts::get().panel (18.0f, true).withExtraKerningFactor (0.08f);
}

juce::Font DialogLook::getAlertWindowMessageFont() { return theme::Fonts::get().body (14.0f); }

juce::Font DialogLook::getAlertWindowFont() { return theme::Fonts::get().panelSemi (13.0f); }

juce::Font DialogLook::getPopupMenuFont() { return theme::Fonts::get().panel (15.0f, false); }

juce::Font DialogLook::getComboBoxFont (juce::ComboBox&) { return theme::Fonts::get().panel (15.0f, false); }

juce::Font DialogLook::getLabelFont (juce::Label&) { return theme::Fonts::get().panelSemi (13.0f); }
