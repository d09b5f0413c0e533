#pragma once

#include "VoiceFeatures.h"
#include "VoiceMeasure.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace voicesheet
{

// One bank on one picture: a tile per voice with its number and name, a small
// log-frequency spectrogram of the single note with its pitch track, and its amplitude envelope.
class ContactSheet
{
public:
    struct Tile
    {
        juce::String label;   // "07 Vibraphone"
        juce::String caption; // family and a few figures, two lines
        const Measurements* measurements = nullptr;
        const NoteFeatures* features = nullptr; // its pitch track is drawn over the spectrogram
        double keyUpSeconds = 0;
    };

    static juce::Image draw (const juce::String& title, const std::vector<Tile>& tiles, double sampleRate);

private:
    static void drawTile (juce::Graphics& g, juce::Rectangle<int> area, const Tile& tile, double sampleRate);
};

} // namespace voicesheet
