#pragma once

#include "Model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace editor
{

// The 49-key on-screen keyboard (notes 36 to 84). It draws a picture of the
// keyboard at rest, drawn at half size, with a pressed-key picture over every
// lit key; the mouse plays one note at a time on the processor's keyboard
// state, and the keys light for every note that state reports as on.
class KeyboardView : public juce::Component
{
public:
    static constexpr int kKeys = 49;
    static constexpr int kLowestNote = 36;
    static constexpr int kChannel = 1;
    static constexpr float kVelocity = 0.8f;
    static constexpr float kPixelsPerUnit = 2.0f; // the pictures are drawn at half size
    static constexpr float kHitMargin = 6.0f;     // picture pixels off every side of a key's rectangle

    struct Key
    {
        juce::Rectangle<float> bounds; // in pixels of the keyboard picture
        bool black = false;
        juce::Image image;             // the key pressed
    };

    explicit KeyboardView (Model&);
    ~KeyboardView() override; // releases the notes the mouse and the letters still hold

    // The key under a point in design units, or -1.
    int keyAt (juce::Point<float> position) const;

    // Moves the mouse note to `key` (-1: none): note-off of the old key first, then note-on.
    void play (int key);

    // Bit i set when the keyboard state has note 36 + i on for any channel.
    std::uint64_t litFromState() const;

    // Shows a new mask of lit keys; repaints only when it changed.
    void showLit (std::uint64_t mask);

    // Playing from the computer keyboard, two rows of letters as most software instruments
    // have them: A S D F G H J K L ; ' the white keys from the C at typedBase, W E T Y U O P
    // the black keys between them; Z and X move that C an octave down or up. Letters with
    // Ctrl, Alt or Cmd are left alone.
    static constexpr int kDefaultTypedBase = 60;
    static constexpr int kLowestTypedBase = 36, kHighestTypedBase = 72;
    static constexpr int kTypedSpan = 17; // semitones from the C to the highest typed note
    static constexpr float kTypedBarY = 12.0f, kTypedBarHeight = 3.0f; // the bar over the typed keys, design units

    // The note a character plays at the current octave, or -1.
    int typedNote (juce::juce_wchar character) const;

    // A key went down: plays its note or shifts the octave. False when the key is not one of
    // these, so that whoever else listens (the host) gets it.
    bool typeKey (const juce::KeyPress&);

    // Keys changed state: sends the note-off of every typed note whose key is no longer down.
    // True when it released any.
    bool releaseTypedKeys();

    // Whether a key code is down now; the system's answer unless replaced.
    std::function<bool (int keyCode)> isKeyDown = [] (int keyCode) { return juce::KeyPress::isKeyCurrentlyDown (keyCode); };

    int typedBase = kDefaultTypedBase;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    Model* model;
    juce::Image image; // the keyboard at rest, 1920 x 326
    std::array<Key, kKeys> keys;
    std::uint64_t lit = 0; // bits 0..48
    int held = -1;         // key the mouse plays, or -1

private:
    juce::MidiKeyboardState& state() const;

    struct Typed
    {
        int keyCode;
        int note;
    };
    std::vector<Typed> typed; // keys down and the notes they play

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardView)
};

} // namespace editor
