/*
 * Draws and plays the on-screen keyboard against the processor's MidiKeyboardState. The
 * constructor reads each key's rectangle and black flag from keys.json and loads its pressed
 * picture. The mouse plays one note through play, and the computer keyboard plays through typeKey
 * and releaseTypedKeys. After each change litFromState rebuilds the lit mask from the state, so
 * notes that other sources hold also light. The destructor sends the note-offs for whatever the
 * mouse and the letters still hold.
 */
#include "KeyboardView.h"

#include "PluginProcessor.h"
#include "Theme.h"

namespace editor
{

KeyboardView::KeyboardView (Model& m) : model (&m), image (theme::image ("keyboard.png"))
{
    // When the resource is absent json is void, and every lookup below yields void as well, so all
    // keys end up with empty bounds.
    int size = 0;
    const auto* data = theme::resource ("keys.json", size);
    const auto json = data != nullptr ? juce::JSON::parse (juce::String::fromUTF8 (data, size)) : juce::var();
    const auto table = json["keys"];

    for (int n = 0; n < kKeys; ++n)
    {
        auto& key = keys[(size_t) n];
        // Keys are members named by their decimal index, "0" to "48".
        const auto entry = table[juce::Identifier (juce::String (n))];
        // A missing member reads as zeros: an empty rectangle that is never hit.
        key.bounds = { (float) (int) entry["x"], (float) (int) entry["y"],
                       (float) (int) entry["w"], (float) (int) entry["h"] };
        key.black = (bool) entry["black"];
        // Picture names pad the index to two digits: key 7 loads "key_07.png".
        key.image = theme::image (("key_" + juce::String (n).paddedLeft ('0', 2) + ".png").toRawUTF8());
    }
}

KeyboardView::~KeyboardView()
{
    // The note-off would otherwise never come: no mouse-up reaches a destroyed view.
    if (held >= 0)
        state().noteOff (kChannel, kLowestNote + held, 0.0f);
    // Typed notes need their note-off too, for the same reason as the mouse note.
    for (const auto& t : typed)
        state().noteOff (kChannel, t.note, 0.0f);
}

juce::MidiKeyboardState& KeyboardView::state() const { return model->processor->keyboardState; }

// Design units become picture pixels (times 2), and each rectangle shrinks by 6 pixels a side,
// never below zero size. Black keys overlap white ones, so the loop remembers the last white match
// and stops at the first black one.
int KeyboardView::keyAt (juce::Point<float> position) const
{
    const auto p = position * kPixelsPerUnit;
    int found = -1;
    for (int i = 0; i < kKeys; ++i)
    {
        const auto& b = keys[(size_t) i].bounds;
        const float left = b.getX() + kHitMargin, top = b.getY() + kHitMargin;
        const float width = juce::jmax (0.0f, b.getWidth() - 2 * kHitMargin);
        const float height = juce::jmax (0.0f, b.getHeight() - 2 * kHitMargin);
        if (p.x >= left && p.x < left + width && p.y >= top && p.y < top + height)
        {
            found = i;
            if (keys[(size_t) i].black)
                break;
        }
    }
    return found;
}

void KeyboardView::play (int key)
{
    // Dragging within one key does nothing, so the note is not struck again.
    if (key == held)
        return;
    if (held >= 0)
        state().noteOff (kChannel, kLowestNote + held, 0.0f);
    held = key;
    if (key >= 0)
        state().noteOn (kChannel, kLowestNote + key, kVelocity);
    showLit (litFromState());
}

namespace
{
    // Semitones above the typed C, per character.
    constexpr std::pair<char, int> kTypedKeys[] = {
        { 'a', 0 }, { 'w', 1 }, { 's', 2 }, { 'e', 3 }, { 'd', 4 }, { 'f', 5 }, { 't', 6 }, { 'g', 7 },
        { 'y', 8 }, { 'h', 9 }, { 'u', 10 }, { 'j', 11 }, { 'k', 12 }, { 'o', 13 }, { 'l', 14 }, { 'p', 15 },
        { ';', 16 }, { '\'', 17 },
    };
    constexpr char kOctaveDown = 'z', kOctaveUp = 'x';
    constexpr int kOctave = 12;

    // Keys without a text character fall back to their key code. Lower-casing makes Shift+A play
    // like a.
    juce::juce_wchar characterOf (const juce::KeyPress& key)
    {
        const auto c = key.getTextCharacter() != 0 ? key.getTextCharacter() : (juce::juce_wchar) key.getKeyCode();
        return juce::CharacterFunctions::toLowerCase (c);
    }
} // namespace

// Example: with typedBase 60, 'j' (offset 11) plays 71 and ''' plays 77.
int KeyboardView::typedNote (juce::juce_wchar character) const
{
    for (const auto& [c, offset] : kTypedKeys)
        if (character == (juce::juce_wchar) c)
            return typedBase + offset;
    return -1;
}

// Shift is not among the refused modifiers, so shifted letters still play.
bool KeyboardView::typeKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const auto c = characterOf (key);
    if (c == (juce::juce_wchar) kOctaveDown || c == (juce::juce_wchar) kOctaveUp)
    {
        // At base 72, X is still consumed but changes nothing and causes no repaint.
        const int base = juce::jlimit (kLowestTypedBase, kHighestTypedBase,
                                       typedBase + (c == (juce::juce_wchar) kOctaveUp ? kOctave : -kOctave));
        if (base != typedBase)
        {
            typedBase = base;
            repaint();
        }
        return true;
    }

    // A character outside the table returns false, so the key passes on.
    const int note = typedNote (c);
    if (note < 0)
        return false;
    // The system repeats a held key; the note is already sounding.
    for (const auto& t : typed)
        if (t.keyCode == key.getKeyCode())
            return true;
    // The key code is stored so that releaseTypedKeys can tell when this key comes up.
    typed.push_back ({ key.getKeyCode(), note });
    state().noteOn (kChannel, note, kVelocity);
    showLit (litFromState());
    return true;
}

// Polls each typed key; erase returns the next element, so the loop advances only past keys still
// down.
bool KeyboardView::releaseTypedKeys()
{
    bool released = false;
    for (auto t = typed.begin(); t != typed.end();)
    {
        if (isKeyDown (t->keyCode))
        {
            ++t;
            continue;
        }
        state().noteOff (kChannel, t->note, 0.0f);
        t = typed.erase (t);
        released = true;
    }
    if (released)
        showLit (litFromState());
    return released;
}

// The 0xffff mask asks about all 16 channels. With 49 keys the bits stay within 64.
std::uint64_t KeyboardView::litFromState() const
{
    std::uint64_t mask = 0;
    for (int i = 0; i < kKeys; ++i)
        if (state().isNoteOnForChannels (0xffff, kLowestNote + i))
            mask |= std::uint64_t { 1 } << i;
    return mask;
}

void KeyboardView::showLit (std::uint64_t mask)
{
    if (mask == lit)
        return;
    lit = mask;
    repaint();
}

void KeyboardView::paint (juce::Graphics& g)
{
    // The background picture is stretched to the component's size.
    if (image.isValid())
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                                     (float) getHeight() / (float) image.getHeight()));

    for (int i = 0; i < kKeys; ++i)
    {
        const auto& key = keys[(size_t) i];
        if ((lit >> i & 1) == 0 || ! key.image.isValid())
            continue;
        const auto& b = key.bounds;
        // Rectangles in picture pixels are halved into design units, then scaled by the picture's
        // own size: a 40-pixel-wide key with a 40-pixel picture draws at scale 0.5.
        const auto placed = juce::AffineTransform::scale (b.getWidth() / kPixelsPerUnit / (float) key.image.getWidth(),
                                                          b.getHeight() / kPixelsPerUnit / (float) key.image.getHeight())
                                .translated (b.getX() / kPixelsPerUnit, b.getY() / kPixelsPerUnit);
        g.drawImageTransformed (key.image, placed);
    }

    // The keys the computer keyboard plays: a bar over them on the case, from its C to its top note.
    const int first = typedBase - kLowestNote, last = juce::jmin (kKeys - 1, first + kTypedSpan);
    // first is the typed C's key: base 60 gives first 24 and last 41. Base 72 gives first 36, and
    // last 53 is clamped to 48.
    if (first >= 0 && first < kKeys)
    {
        const float left = keys[(size_t) first].bounds.getX() / kPixelsPerUnit;
        const float right = keys[(size_t) last].bounds.getRight() / kPixelsPerUnit;
        g.setColour (theme::orange.withAlpha (0.8f));
        g.fillRoundedRectangle (juce::Rectangle<float> (left + 2, kTypedBarY, right - left - 4, kTypedBarHeight), 1.5f);
        g.setFont (theme::Fonts::get().panelSemi (10.0f));
        // The label sits above the bar and names the typed C between the Z and X hints.
        g.drawText ("Z  " + juce::MidiMessage::getMidiNoteName (typedBase, true, true, 4) + "  X",
                    juce::Rectangle<float> (left + 2, 0, right - left - 4, kTypedBarY),
                    juce::Justification::centred, false);
    }
}

void KeyboardView::mouseDown (const juce::MouseEvent& e) { play (keyAt (e.position)); }

void KeyboardView::mouseDrag (const juce::MouseEvent& e) { play (keyAt (e.position)); }

void KeyboardView::mouseUp (const juce::MouseEvent&)
{
    // With no mouse note, the up has nothing to release and the lit mask is not recomputed.
    if (held == -1)
        return;
    if (held >= 0)
        state().noteOff (kChannel, kLowestNote + held, 0.0f);
    held = -1;
    showLit (litFromState());
}

} // namespace editor
