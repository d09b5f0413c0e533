#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The editor's look: its palette, its typefaces and its embedded pictures.
// Shared by every editor file, so it is a named namespace rather than an
// anonymous one. Message thread only.
namespace theme
{

inline const juce::Colour ground { 0xff08090e };      // editor background; top bar, effects bar, filter strip
inline const juce::Colour step1 { 0xff0e1017 };       // behind the panels; voice chart, filter box
inline const juce::Colour step2 { 0xff141721 };       // synth panel; idle buttons; hovered readouts
inline const juce::Colour step3 { 0xff1c202c };       // hover fills, value-bar tracks, toggles
inline const juce::Colour rule { 0xff272c3b };        // outlines and separators
inline const juce::Colour text { 0xffe8ebf3 };        // primary text, values
inline const juce::Colour textDim { 0xff949bb0 };     // captions, inactive tabs
inline const juce::Colour textFaint { 0xff6b7287 };   // secondary captions
inline const juce::Colour chartText { 0xffc9cedc };   // voice names in the chart
inline const juce::Colour blue { 0xff0077f5 };        // accent: selection, active outlines, value bars
inline const juce::Colour blueText { 0xff4aa0ff };    // carrier envelope preview
inline const juce::Colour orange { 0xffcf731f };      // focused PANEL row; current voice
inline const juce::Colour led { 0xffff4b2b };         // lit seven-segment segments and lamps
inline const juce::Colour ledOff { 0xff1f0e0c };      // unlit segments and lamps
inline const juce::Colour egModulator { 0xffaab2c6 }; // modulator envelope preview

// The four embedded Barlow typefaces, loaded once. A typeface whose resource is
// missing stays null and its fonts fall back to the framework's default.
class Fonts
{
public:
    static const Fonts& get();

    juce::Font panel (float height, bool bold) const; // condensed Medium, or condensed Bold
    juce::Font panelSemi (float height) const;        // condensed SemiBold
    juce::Font body (float height) const;             // Barlow Regular

private:
    Fonts();

    enum Slot
    {
        condensedMedium,
        condensedSemiBold,
        condensedBold,
        regular
    };

    juce::Font make (Slot, float height) const;

    std::array<juce::Typeface::Ptr, 4> faces;
};

// The embedded resource whose original file name is exactly `name`, or null
// (and size 0) when there is none.
const char* resource (const char* name, int& size);

// The embedded picture of that file name, decoded once through the image cache
// and shared by every caller; an invalid image when there is no such resource.
juce::Image image (const char* name);

// A panel's frame: its bounds filled with rounded corners (4 units) and outlined in
// `rule`, the outline on the half-unit inset so one-unit lines fall on whole pixels.
void paintFrame (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill);

} // namespace theme
