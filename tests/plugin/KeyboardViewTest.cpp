/*
 * Drives a keyboard view the way a mouse and a typing keyboard would, and checks the notes it
 * sends to the processor's keyboard state, which keys it lights and what it paints. A listener
 * records every note-on and note-off in order, so each test compares the whole sequence of events.
 * The fixture builds a processor harness, a model over its processor and the view, then registers
 * the listener. The mouse helpers remember the press position, so every later drag and release
 * event carries it. A subclass of the fixture replaces the view's key-down query with its own
 * list, so typed keys are held and lifted under the test's control.
 */
#include "EditorHelpers.h"
#include "KeyboardView.h"
#include "Model.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

// Every note-on and note-off the keyboard state announces, in order.
struct NoteLog : juce::MidiKeyboardState::Listener
{
    // Defaulted equality lets whole vectors of events be compared with one expectation.
    struct Event
    {
        bool on;
        int channel, note;
        float velocity;
        bool operator== (const Event&) const = default;
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back ({ true, channel, note, velocity });
    }
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float) override
    {
        // The off velocity is always stored as zero, so expectations never depend on the release
        // velocity the state reports.
        events.push_back ({ false, channel, note, 0.0f });
    }

    std::vector<Event> events;
};

struct KeyboardViewTest : ::testing::Test
{
    KeyboardViewTest()
    {
        view->setBounds (0, 0, 960, 163);
        h.processor.keyboardState.addListener (&log);
    }
    // The listener is removed in the destructor body, before any member is destroyed. The log is
    // destroyed before the view, and the view's own destructor can still send a note-off to the
    // keyboard state.
    ~KeyboardViewTest() override { h.processor.keyboardState.removeListener (&log); }

    void press (juce::Point<float> p)
    {
        down = p;
        view->mouseDown (mouseEvent (*view, p));
    }
    void drag (juce::Point<float> p) { view->mouseDrag (mouseEvent (*view, p, down, true)); }
    void release (juce::Point<float> p) { view->mouseUp (mouseEvent (*view, p, down, true)); }

    ProcessorHarness h;
    editor::Model model { h.processor };
    std::unique_ptr<editor::KeyboardView> view = std::make_unique<editor::KeyboardView> (model);
    NoteLog log;
    juce::Point<float> down;
};

using Event = NoteLog::Event;

TEST_F (KeyboardViewTest, readsTheKeyRectanglesFromTheEmbeddedGeometry)
{
    // The geometry is twice the view's scale. Key 0 spans x 8 to 83 here, which is x 4 to 41.5 in
    // a view 960 wide.
    EXPECT_EQ (view->keys[0].bounds, juce::Rectangle<float> (8, 46, 75, 235));
    EXPECT_EQ (view->keys[27].bounds, juce::Rectangle<float> (1039, 30, 47, 159));
    EXPECT_EQ (view->keys[48].bounds, juce::Rectangle<float> (1836, 46, 75, 236));
    int black = 0;
    for (const auto& key : view->keys)
    {
        black += key.black ? 1 : 0;
        EXPECT_TRUE (key.image.isValid());
    }
    EXPECT_EQ (black, 20);
    EXPECT_TRUE (view->keys[1].black);
    EXPECT_FALSE (view->keys[2].black);
}

TEST_F (KeyboardViewTest, aClickOnTheUpperPartOfABlackKeyPlaysTheBlackKey)
{
    // (36.5, 30) is inside C#2 (key 1) and inside C2's (key 0) rectangle too.
    EXPECT_EQ (view->keyAt ({ 36.5f, 30.0f }), 1);
    // In geometry units the point is (73, 60), which lies inside key 0's rectangle (x 8 to 83, y
    // from 46). It plays key 1 because a black key wins over the white key under it. Key i plays
    // note 36 + i on channel 1 at velocity 0.8.
    press ({ 36.5f, 30.0f });
    EXPECT_EQ (view->held, 1);
    ASSERT_EQ (log.events.size(), 1u);
    EXPECT_EQ (log.events[0], (Event { true, 1, 37, 0.8f }));
    EXPECT_TRUE (h.processor.keyboardState.isNoteOn (1, 37));
    // lit holds one bit per key index, and only key 1 is lit here.
    EXPECT_EQ (view->lit, std::uint64_t { 1 } << 1);
    release ({ 36.5f, 30.0f });
    EXPECT_FALSE (h.processor.keyboardState.isNoteOnForChannels (0xffff, 37));
    EXPECT_EQ (view->lit, 0u);
}

TEST_F (KeyboardViewTest, theLowestThreeUnitsOfAWhiteKeyPlayNothing)
{
    for (int i = 0; i < editor::KeyboardView::kKeys; ++i)
    {
        const auto& key = view->keys[(size_t) i];
        if (key.black)
            continue;
        // Halving converts geometry units to view units. For key 0 the bottom is (46 + 235) / 2 =
        // 140.5.
        const float x = key.bounds.getCentreX() / 2, bottom = key.bounds.getBottom() / 2;
        EXPECT_EQ (view->keyAt ({ x, bottom - 0.4f }), -1) << i;
        EXPECT_EQ (view->keyAt ({ x, bottom - 2.9f }), -1) << i;
        EXPECT_EQ (view->keyAt ({ x, bottom - 3.1f }), i) << i;
    }
    // 140.5 - 139 = 1.5 is inside the dead strip, so no note starts and nothing is held.
    press ({ 22.0f, 139.0f });
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (view->held, -1);
}

TEST_F (KeyboardViewTest, aDragAcrossKeysReleasesEachNoteBeforeTheNext)
{
    // At y 130 (260 in geometry) the point is below the black keys, so only white keys are hit. x
    // 30 stays on key 0, adding no events, while x 55, 88 and 120 reach keys 2, 4 and 5, which
    // play notes 38, 40 and 41.
    press ({ 22.0f, 130.0f });
    for (float x : { 30.0f, 55.0f, 88.0f, 120.0f })
        drag ({ x, 130.0f });
    release ({ 120.0f, 130.0f });

    const std::vector<Event> expected {
        { true, 1, 36, 0.8f }, { false, 1, 36, 0.0f }, { true, 1, 38, 0.8f }, { false, 1, 38, 0.0f },
        { true, 1, 40, 0.8f }, { false, 1, 40, 0.0f }, { true, 1, 41, 0.8f }, { false, 1, 41, 0.0f },
    };
    EXPECT_EQ (log.events, expected);
    EXPECT_EQ (view->held, -1);
}

TEST_F (KeyboardViewTest, draggingOffEveryKeyEndsTheNote)
{
    press ({ 22.0f, 130.0f });
    // y 150 is 300 in geometry, below key 0's bottom of 281. The note ends at once, and the later
    // release has nothing left to end.
    drag ({ 22.0f, 150.0f }); // below the keys
    EXPECT_EQ (view->held, -1);
    EXPECT_EQ (log.events.size(), 2u);
    EXPECT_FALSE (h.processor.keyboardState.isNoteOnForChannels (0xffff, 36));
    release ({ 22.0f, 150.0f });
    EXPECT_EQ (log.events.size(), 2u);
}

TEST_F (KeyboardViewTest, destroyingTheViewMidDragReleasesItsNote)
{
    press ({ 22.0f, 130.0f });
    drag ({ 55.0f, 130.0f });
    ASSERT_TRUE (h.processor.keyboardState.isNoteOn (1, 38));
    // Only the destructor runs here, with no mouse-up, yet note 38 still ends.
    view.reset();
    EXPECT_FALSE (h.processor.keyboardState.isNoteOnForChannels (0xffff, 38));
    EXPECT_EQ (log.events.back(), (Event { false, 1, 38, 0.0f }));
}

TEST_F (KeyboardViewTest, aLitKeyShowsItsPressedPicture)
{
    const auto resting = snapshot (*view);
    view->showLit (std::uint64_t { 1 } << 24 | std::uint64_t { 1 } << 25);
    const auto pressed = snapshot (*view);
    // Points are in view pixels. Key 24 plays note 60, and lit bit 24 is that key's bit.
    EXPECT_NE (pressed.getPixelAt (480, 120), resting.getPixelAt (480, 120)); // C4, key 24
    EXPECT_NE (pressed.getPixelAt (493, 60), resting.getPixelAt (493, 60));   // C#4, key 25
    EXPECT_EQ (pressed.getPixelAt (520, 120), resting.getPixelAt (520, 120)); // D4 stays at rest
}

TEST_F (KeyboardViewTest, aMissingPictureLeavesItsAreaEmpty)
{
    // With key 24's pressed picture cleared, lighting it must paint the same pixel as the resting
    // view.
    view->keys[24].image = {};
    view->showLit (std::uint64_t { 1 } << 24);
    const auto withoutKey = snapshot (*view);
    view->showLit (0);
    EXPECT_EQ (withoutKey.getPixelAt (480, 120), snapshot (*view).getPixelAt (480, 120));

    // Without the background picture, the sampled points stay fully transparent, both on the keys
    // and off them.
    view->image = {};
    const auto empty = snapshot (*view);
    for (const auto& p : { juce::Point<int> { 480, 140 }, juce::Point<int> { 10, 10 }, juce::Point<int> { 900, 60 } })
        EXPECT_EQ (empty.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
}


// Typing: the keys down are what the test says they are.
struct TypingTest : KeyboardViewTest
{
    TypingTest()
    {
        // The view asks this function whether a key is still down. That makes heldKeys the only
        // source of truth when releaseTypedKeys runs.
        view->isKeyDown = [this] (int code) { return std::find (heldKeys.begin(), heldKeys.end(), code) != heldKeys.end(); };
    }

    bool type (juce::juce_wchar c, juce::ModifierKeys mods = {})
    {
        const juce::KeyPress key ((int) c, mods, c);
        const bool used = view->typeKey (key);
        // Only keys the view accepts are counted as held, so a refused key never reaches
        // releaseTypedKeys' view of what is down.
        if (used)
            heldKeys.push_back (key.getKeyCode());
        return used;
    }

    void lift (juce::juce_wchar c)
    {
        heldKeys.erase (std::remove (heldKeys.begin(), heldKeys.end(), (int) c), heldKeys.end());
        // The key code leaves the held list first, because the release step decides which notes to
        // end from what is still reported down.
        view->releaseTypedKeys();
    }

    std::vector<int> heldKeys;
};

TEST_F (TypingTest, twoRowsOfLettersPlayAndReleaseTheirNotes)
{
    const std::pair<char, int> mapped[] = {
        { 'a', 60 }, { 'w', 61 }, { 's', 62 }, { 'e', 63 }, { 'd', 64 }, { 'f', 65 }, { 't', 66 }, { 'g', 67 },
        { 'y', 68 }, { 'h', 69 }, { 'u', 70 }, { 'j', 71 }, { 'k', 72 }, { 'o', 73 }, { 'l', 74 }, { 'p', 75 },
        { ';', 76 }, { '\'', 77 },
    };
    for (const auto& [c, note] : mapped)
    {
        log.events.clear();
        ASSERT_TRUE (type ((juce::juce_wchar) c)) << c;
        EXPECT_EQ (log.events, (std::vector<Event> { { true, 1, note, 0.8f } })) << c;
        // At base 60, 'a' sounds note 60, which is key 24 (60 - 36), so the lit bit is note - 36.
        EXPECT_TRUE (view->lit >> (note - 36) & 1) << c;

        // The repeat is accepted but adds no second note-on, as the single on event below shows.
        ASSERT_TRUE (type ((juce::juce_wchar) c)) << "a repeat of a held key";
        lift ((juce::juce_wchar) c);
        EXPECT_EQ (log.events, (std::vector<Event> { { true, 1, note, 0.8f }, { false, 1, note, 0.0f } })) << c;
        EXPECT_FALSE (view->lit >> (note - 36) & 1) << c;
    }
}

TEST_F (TypingTest, heldKeysReleaseOnlyTheirOwnNotes)
{
    type ('a');
    type ('d');
    type ('g');
    // Only 'd' is reported lifted, so only note 64 ends while 60 and 67 keep sounding.
    lift ('d');
    EXPECT_EQ (log.events, (std::vector<Event> { { true, 1, 60, 0.8f }, { true, 1, 64, 0.8f }, { true, 1, 67, 0.8f },
                                                 { false, 1, 64, 0.0f } }));
    EXPECT_TRUE (h.processor.keyboardState.isNoteOn (1, 60));
    EXPECT_TRUE (h.processor.keyboardState.isNoteOn (1, 67));
}

TEST_F (TypingTest, zAndXShiftTheOctaveWithinTheKeyboardAndShowIt)
{
    const auto barAt60 = snapshot (*view);
    // 'z' lowers the typed base by 12, from 60 to 48, and 'x' raises it by 12.
    EXPECT_TRUE (type ('z'));
    EXPECT_EQ (view->typedBase, 48);
    type ('a');
    EXPECT_EQ (log.events.back(), (Event { true, 1, 48, 0.8f }));

    // The bar over the typed keys moves with the octave: key 12 (C3) is under it now, not before.
    const auto barAt48 = snapshot (*view);
    keepPicture (barAt48, "typed-octave");
    const juce::Point<int> overC3 { 240, 13 };
    EXPECT_NE (barAt48.getPixelAt (overC3.x, overC3.y), barAt60.getPixelAt (overC3.x, overC3.y));

    // A note keeps its own note-off when the octave changes under it.
    type ('x');
    // Two raises from 48 reach 72. The held 'a' still ends note 48, the note it started, not the
    // 72 it would play now.
    type ('x');
    EXPECT_EQ (view->typedBase, 72);
    lift ('a');
    EXPECT_EQ (log.events.back(), (Event { false, 1, 48, 0.0f }));

    // 72 is the highest base and 36 the lowest. Further presses beyond either limit are accepted
    // but leave the base where it is.
    type ('x');
    EXPECT_EQ (view->typedBase, 72) << "the top octave";
    for (int i = 0; i < 5; ++i)
        type ('z');
    EXPECT_EQ (view->typedBase, 36) << "the bottom octave";
    type ('a');
    EXPECT_EQ (log.events.back(), (Event { true, 1, 36, 0.8f }));
}

TEST_F (TypingTest, keysItDoesNotUseAreLeftForTheHost)
{
    // These are letters outside the two mapped rows, digits, special keys, and mapped letters held
    // with Ctrl, Alt or Command.
    const std::pair<const char*, juce::KeyPress> others[] = {
        { "q", juce::KeyPress ('q', {}, 'q') },
        { "b", juce::KeyPress ('b', {}, 'b') },
        { "1", juce::KeyPress ('1', {}, '1') },
        { "space", juce::KeyPress (juce::KeyPress::spaceKey) },
        { "F1", juce::KeyPress (juce::KeyPress::F1Key) },
        { "Ctrl+A", juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0) },
        { "Alt+S", juce::KeyPress ('s', juce::ModifierKeys::altModifier, 's') },
        { "Cmd+Z", juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0) },
    };
    for (const auto& [what, key] : others)
        EXPECT_FALSE (view->typeKey (key)) << what;
    EXPECT_TRUE (log.events.empty());
    EXPECT_EQ (view->typedBase, 60);
}

} // namespace
