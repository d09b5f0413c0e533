/*
 * Checks the embedded theme resources and the dialog look against fixed expectations: image lookup
 * by exact name, one shared decoded keyboard bitmap, the four font faces, and the keys.json
 * rectangles. kKeyBoxes is the reference table that the key JSON, the key picture sizes and the
 * pixel samples in the keyboard and pressed-key pictures are all compared against. The last test
 * checks that DialogLook's fonts and colour scheme come from the theme, and that useEditorScheme
 * restores that scheme after another scheme has been set.
 */
#include "DialogLook.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{

// One key's rectangle in keyboard-picture pixels: left, top, width and height, and whether the key
// is black.
struct KeyBox
{
    int x, y, w, h;
    bool black;
};

// The keyboard picture's 49 key rectangles, in note order from C2 (note 36).
const KeyBox kKeyBoxes[49] = {
    { 8, 46, 75, 235, false },    { 50, 31, 46, 158, true },    { 74, 46, 74, 236, false },
    { 126, 31, 46, 158, true },   { 139, 46, 74, 236, false },  { 204, 46, 75, 236, false },
    { 243, 31, 46, 159, true },   { 269, 46, 75, 236, false },  { 316, 31, 47, 158, true },
    { 335, 47, 74, 235, false },  { 389, 31, 47, 158, true },   { 400, 46, 75, 236, false },
    { 465, 46, 75, 236, false },  { 507, 31, 46, 159, true },   { 531, 47, 74, 235, false },
    { 583, 31, 46, 158, true },   { 596, 46, 74, 236, false },  { 661, 46, 75, 235, false },
    { 700, 31, 46, 158, true },   { 726, 46, 75, 236, false },  { 773, 31, 46, 159, true },
    { 792, 46, 74, 236, false },  { 846, 31, 47, 158, true },   { 857, 46, 75, 236, false },
    { 922, 46, 75, 236, false },  { 964, 31, 46, 158, true },   { 987, 46, 75, 236, false },
    { 1039, 30, 47, 159, true },  { 1053, 47, 74, 235, false }, { 1118, 46, 75, 236, false },
    { 1157, 30, 46, 159, true },  { 1183, 46, 75, 235, false }, { 1230, 31, 46, 158, true },
    { 1249, 46, 74, 236, false }, { 1303, 30, 46, 159, true },  { 1314, 46, 74, 235, false },
    { 1379, 46, 75, 236, false }, { 1421, 31, 46, 158, true },  { 1444, 46, 75, 236, false },
    { 1496, 31, 47, 158, true },  { 1510, 46, 74, 236, false }, { 1575, 46, 75, 236, false },
    { 1614, 30, 46, 159, true },  { 1640, 46, 75, 236, false }, { 1687, 31, 46, 158, true },
    { 1706, 46, 74, 236, false }, { 1760, 30, 46, 159, true },  { 1771, 47, 74, 235, false },
    { 1836, 46, 75, 236, false },
};

// Returns an empty var when the resource is missing. Every property lookup on it then gives its
// default, so the key test fails on its assertions rather than crashing.
juce::var embeddedKeys()
{
    int size = 0;
    const auto* data = theme::resource ("keys.json", size);
    if (data == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (data, size));
}

// Zero-pads to two digits, so 2 gives key_02.png. 49 would give key_49.png, which the invalid-name
// test expects not to exist.
juce::String keyPictureName (int n) { return "key_" + juce::String (n).paddedLeft ('0', 2) + ".png"; }

TEST (Theme, aNameThatNoResourceHasGivesAnInvalidImage)
{
    // Lookup is exact: a different case, a missing extension, a trailing space, an empty name and
    // a key number past 48 all give an invalid image.
    for (const char* name : { "missing.png", "Logo.png", "logo", "keyboard.png ", "", "key_49.png" })
        EXPECT_FALSE (theme::image (name).isValid()) << name;
    EXPECT_FALSE (theme::image (nullptr).isValid());
}

TEST (Theme, twoRequestsForTheKeyboardShareOneDecodedBitmap)
{
    const auto first = theme::image ("keyboard.png");
    const auto second = theme::image ("keyboard.png");
    ASSERT_TRUE (first.isValid());
    // Equal pixel-data pointers mean both requests got the same decoded bitmap rather than two
    // separate decodes.
    EXPECT_EQ (first.getPixelData(), second.getPixelData());
    EXPECT_EQ (first.getWidth(), 1920);
    EXPECT_EQ (first.getHeight(), 326);
}

TEST (Theme, theLogoHasItsSize)
{
    const auto logo = theme::image ("logo.png");
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 2093);
    EXPECT_EQ (logo.getHeight(), 510);
}

TEST (Theme, theFourBarlowFacesLoadFromTheEmbeddedFonts)
{
    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    const auto& fonts = theme::Fonts::get();
    const Case cases[] = {
        { fonts.panel (15.0f, false), "Barlow Condensed", "Medium" },
        { fonts.panelSemi (13.0f), "Barlow Condensed", "SemiBold" },
        { fonts.panel (18.0f, true), "Barlow Condensed", "Bold" },
        { fonts.body (14.0f), "Barlow", "Regular" },
    };
    for (const auto& c : cases)
    {
        // Both the typeface object and the font must report the same family and style, so a
        // fallback face cannot pass.
        const auto typeface = c.font.getTypefacePtr();
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), c.family);
        EXPECT_EQ (typeface->getStyle(), c.style);
        EXPECT_EQ (c.font.getTypefaceName(), c.family);
        EXPECT_EQ (c.font.getTypefaceStyle(), c.style);
    }
    EXPECT_FLOAT_EQ (fonts.panel (15.0f, false).getHeight(), 15.0f);
    EXPECT_FLOAT_EQ (fonts.body (14.0f).getHeight(), 14.0f);
    // Fonts::get must return the same object every time.
    EXPECT_EQ (&theme::Fonts::get(), &fonts);
}

TEST (Theme, keysJsonHoldsTheFortyNineKeyRectangles)
{
    const auto root = embeddedKeys();
    EXPECT_EQ ((int) root.getProperty ("width", {}), 1920);
    EXPECT_EQ ((int) root.getProperty ("height", {}), 326);
    const auto keys = root.getProperty ("keys", {});
    ASSERT_TRUE (keys.isObject());
    // Keys are stored under the property names "0" to "48", and each key's note is 36 plus its
    // index.
    EXPECT_EQ (keys.getDynamicObject()->getProperties().size(), 49);

    for (int n = 0; n < 49; ++n)
    {
        const auto key = keys.getProperty (juce::Identifier (juce::String (n)), {});
        ASSERT_TRUE (key.isObject()) << n;
        const auto& expected = kKeyBoxes[n];
        EXPECT_EQ ((int) key.getProperty ("x", {}), expected.x) << n;
        EXPECT_EQ ((int) key.getProperty ("y", {}), expected.y) << n;
        EXPECT_EQ ((int) key.getProperty ("w", {}), expected.w) << n;
        EXPECT_EQ ((int) key.getProperty ("h", {}), expected.h) << n;
        EXPECT_TRUE (key.getProperty ("black", {}).isBool()) << n;
        EXPECT_EQ ((bool) key.getProperty ("black", {}), expected.black) << n;
        EXPECT_EQ ((int) key.getProperty ("note", {}), 36 + n) << n;
    }
}

TEST (Theme, everyPressedKeyPictureHasItsKeysSize)
{
    for (int n = 0; n < 49; ++n)
    {
        const auto picture = theme::image (keyPictureName (n).toRawUTF8());
        ASSERT_TRUE (picture.isValid()) << n;
        EXPECT_EQ (picture.getWidth(), kKeyBoxes[n].w) << n;
        EXPECT_EQ (picture.getHeight(), kKeyBoxes[n].h) << n;
    }
}

// The resting keyboard is drawn on the rectangles: each black key is dark in the
// middle of its rectangle, each white key bright in its lower middle, and two
// neighbouring white keys are parted by a dark gap where their rectangles overlap.
TEST (Theme, theKeyboardPictureShowsEachKeyInItsRectangle)
{
    const auto keyboard = theme::image ("keyboard.png");
    ASSERT_TRUE (keyboard.isValid());
    int previousWhite = -1;
    for (int n = 0; n < 49; ++n)
    {
        const auto& box = kKeyBoxes[n];
        if (box.black)
        {
            // Black keys are sampled at the horizontal centre, 60% of the way down, and must have
            // brightness below 0.25.
            EXPECT_LT (keyboard.getPixelAt (box.x + box.w / 2, box.y + box.h * 6 / 10).getBrightness(), 0.25f) << n;
            continue;
        }
        // White keys are sampled 40 pixels above their bottom edge, below where the black keys
        // reach, and must be brighter than 0.8.
        EXPECT_GT (keyboard.getPixelAt (box.x + box.w / 2, box.y + box.h - 40).getBrightness(), 0.8f) << n;
        if (previousWhite >= 0)
        {
            const auto& left = kKeyBoxes[previousWhite];
            // The midpoint between the left key's right edge and this key's left edge. For keys 0
            // and 2, (8 + 75 + 74) / 2 is 78, inside their overlap.
            const int gap = (left.x + left.w + box.x) / 2;
            EXPECT_LT (keyboard.getPixelAt (gap, box.y + box.h - 40).getBrightness(), 0.6f) << n;
        }
        previousWhite = n;
    }
}

// A pressed white key must not cover the black keys lying over its rectangle:
// there its picture is transparent, and on its own face it is opaque.
TEST (Theme, aPressedWhiteKeyLeavesTheBlackKeysOverItUncovered)
{
    const auto picture = theme::image ("key_02.png"); // D, between C# and D#
    ASSERT_TRUE (picture.isValid());
    const auto& d = kKeyBoxes[2];
    const auto& cSharp = kKeyBoxes[1];
    // Inside C#'s body, half-way down it.
    const int blackX = (cSharp.x + cSharp.w - 10) - d.x, blackY = 100 - d.y;
    EXPECT_EQ (picture.getPixelAt (blackX, blackY).getAlpha(), 0);
    // The middle of D below the black keys.
    EXPECT_EQ (picture.getPixelAt (d.w / 2, 230 - d.y).getAlpha(), 255);
}

TEST (Theme, aPressedKeyLooksDarkerThanAtRest)
{
    const auto keyboard = theme::image ("keyboard.png");
    // The keys at both ends plus some in the middle, including the black keys 1 and 27.
    for (int n : { 0, 1, 24, 27, 48 })
    {
        const auto picture = theme::image (keyPictureName (n).toRawUTF8());
        const auto& box = kKeyBoxes[n];
        double pressed = 0.0, resting = 0.0;
        int count = 0;
        // Only fully opaque pixels of the pressed picture are compared against the same spots on
        // the resting keyboard, so transparent regions over neighbouring keys do not count.
        for (int y = 0; y < box.h; ++y)
            for (int x = 0; x < box.w; ++x)
                if (const auto p = picture.getPixelAt (x, y); p.getAlpha() == 255)
                {
                    pressed += p.getBrightness();
                    resting += keyboard.getPixelAt (box.x + x, box.y + y).getBrightness();
                    ++count;
                }
        // At least a quarter of the rectangle has to be opaque so that the brightness comparison
        // rests on enough pixels.
        ASSERT_GT (count, box.w * box.h / 4) << n;
        // The summed brightness of the pressed picture must be more than 3% below the resting
        // keyboard's.
        EXPECT_LT (pressed, resting * 0.97) << n;
    }
}

TEST (DialogLook, usesTheEditorsFacesAndPalette)
{
    DialogLook look;
    EXPECT_EQ (look.getAlertWindowTitleFont().getTypefaceStyle(), "Bold");
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getHeight(), 18.0f);
    EXPECT_FLOAT_EQ (look.getAlertWindowTitleFont().getExtraKerningFactor(), 0.08f);
    EXPECT_EQ (look.getAlertWindowMessageFont().getTypefaceName(), "Barlow");
    EXPECT_FLOAT_EQ (look.getAlertWindowMessageFont().getHeight(), 14.0f);
    EXPECT_EQ (look.getAlertWindowFont().getTypefaceStyle(), "SemiBold");
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceStyle(), "Medium");
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 15.0f);

    juce::TextButton button;
    juce::ComboBox combo;
    juce::Label label;
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 30).getExtraKerningFactor(), 0.08f);
    EXPECT_EQ (look.getComboBoxFont (combo).getTypefaceStyle(), "Medium");
    EXPECT_EQ (look.getLabelFont (label).getTypefaceStyle(), "SemiBold");
    EXPECT_FLOAT_EQ (look.getLabelFont (label).getHeight(), 13.0f);

    using Scheme = juce::LookAndFeel_V4::ColourScheme;
    const auto scheme = DialogLook::colourScheme();
    EXPECT_EQ (scheme.getUIColour (Scheme::windowBackground), theme::step2);
    EXPECT_EQ (scheme.getUIColour (Scheme::widgetBackground), theme::ground);
    EXPECT_EQ (scheme.getUIColour (Scheme::menuBackground), theme::step1);
    EXPECT_EQ (scheme.getUIColour (Scheme::outline), theme::rule);
    EXPECT_EQ (scheme.getUIColour (Scheme::defaultText), theme::text);
    EXPECT_EQ (scheme.getUIColour (Scheme::defaultFill), theme::blue);
    EXPECT_EQ (scheme.getUIColour (Scheme::highlightedText), juce::Colours::white);
    EXPECT_EQ (scheme.getUIColour (Scheme::highlightedFill), theme::blue);
    EXPECT_EQ (scheme.getUIColour (Scheme::menuText), theme::text);

    EXPECT_EQ (look.getCurrentColourScheme(), scheme);
    EXPECT_EQ (look.findColour (juce::AlertWindow::backgroundColourId), theme::step2);
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), theme::step1);

    // Setting the light scheme first proves that useEditorScheme puts the editor's scheme back
    // rather than merely keeping whatever was already set.
    look.setColourScheme (juce::LookAndFeel_V4::getLightColourScheme());
    look.useEditorScheme();
    EXPECT_EQ (look.getCurrentColourScheme(), scheme);
    EXPECT_EQ (look.findColour (juce::AlertWindow::backgroundColourId), theme::step2);
}

} // namespace
