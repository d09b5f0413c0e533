#pragma once

#include "VoiceMeasure.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace voicesheet
{

// One bank on one picture: a tile per voice with its number and name, a small
// log-frequency spectrogram of the single note and its amplitude envelope.
class ContactSheet
{
public:
    struct Tile
    {
        juce::String label;   // "07 Vibraphone"
        juce::String caption; // family and a few figures
        const Measurements* measurements = nullptr;
        double keyUpSeconds = 0;
    };

    static juce::Image draw (const juce::String& title, const std::vector<Tile>& tiles, double sampleRate);

private:
    static void drawTile (juce::Graphics& g, juce::Rectangle<int> area, const Tile& tile, double sampleRate);
};

} // namespace voicesheet
