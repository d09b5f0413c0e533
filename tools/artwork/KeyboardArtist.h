#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace artwork
{

constexpr int kKeyCount = 49;
constexpr int kKeyboardWidth = 1920;
constexpr int kKeyboardHeight = 326;

struct KeyRect
{
    juce::Rectangle<int> rect; // pixels of the keyboard picture
    bool black = false;
};

// Parses the keys.json text; returns the keys "0".."48" in order, or an empty
// array when any of them is missing or malformed.
juce::Array<KeyRect> readKeys (const juce::String& json);

// Draws a 49-key keyboard lit like a product photograph: a dark case with a
// back rail, a felt strip under it, white keys with front lips and the gaps
// between them, bevelled black keys with soft shadows, cheek blocks and a front
// rail. Every key sits inside its keys.json rectangle. What it leaves out: the
// keys' sides seen in perspective and any reflection of the room.
class KeyboardArtist
{
public:
    explicit KeyboardArtist (juce::Array<KeyRect> keys);

    // The whole keyboard, 1920 x 326, with the keys of the mask (bit n: key n) pressed.
    juce::Image drawKeyboard (std::uint64_t pressedMask) const;

    // Key n pressed, cut to its rectangle: only the pixels of the key's own
    // visible face are opaque (antialiased at the edges); everything else,
    // including the black keys lying over a white key, is transparent, so the
    // picture can be laid over the resting keyboard or over other pressed keys.
    juce::Image drawPressedKey (int n) const;

private:
    struct Shape
    {
        juce::Rectangle<float> face; // visible face, down to its front edge
        juce::Rectangle<float> slot; // the key's share of the keyboard, up to the neighbours' gaps
        bool black = false;
        float tint = 0.0f;           // small per-key brightness variation, as real keys have
    };

    void paintScene (juce::Graphics&, std::uint64_t pressedMask) const;
    void paintCase (juce::Graphics&) const;
    void paintWhiteKey (juce::Graphics&, const Shape&, bool pressed) const;
    void paintBlackKey (juce::Graphics&, const Shape&, bool pressed) const;
    void paintBlackShadows (juce::Graphics&, std::uint64_t pressedMask) const;
    void paintRailAndFelt (juce::Graphics&) const;
    void paintCheeksAndFront (juce::Graphics&) const;
    juce::Path blackBody (const Shape&) const;
    juce::Path visibleRegion (int n) const;
    static void addGrain (juce::Image&);

    juce::Array<KeyRect> keys;
    juce::Array<Shape> shapes;
};

} // namespace artwork
