#pragma once

#include "PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event on `component` at `position` (its own units), for a press that began at `down`.
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::Point<float> down, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, down, now, 1, dragged);
}

inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position)
{
    return mouseEvent (component, position, position);
}

// The component rendered at `scale` pixels per unit.
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, scale);
}

// The message or question the editor shows over `parent`, taken over by the caller (the editor
// leaves a dialog to whoever answers it); null when none is shown.
inline std::unique_ptr<juce::AlertWindow> takeShownDialog (juce::Component& parent)
{
    juce::AlertWindow* shown = nullptr;
    for (auto* c : parent.getChildren())
        if (auto* w = dynamic_cast<juce::AlertWindow*> (c))
            shown = w;
    return std::unique_ptr<juce::AlertWindow> (shown);
}

inline void setParameter (PluginProcessor& processor, const char* id, float value)
{
    auto& p = *processor.parameters.getParameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

// Within one step of 8-bit rounding in each channel.
inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

// Keeps a picture of what a test drew, for a person to look at, when CORVANE_TEST_PICTURES
// names a folder; otherwise does nothing.
inline void keepPicture (const juce::Image& image, const char* name)
{
    const auto* folder = std::getenv ("CORVANE_TEST_PICTURES");
    if (folder == nullptr || *folder == 0)
        return;
    juce::File file (juce::File (folder).getChildFile (juce::String (name) + ".png"));
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}
