// corvane-artwork: draws the editor's pictures and the application icon and
// writes them as PNG files.
//
//   corvane-artwork [resources-folder] [--preview file.png] [--icon-sheet file.png] [--check]
//
// Reads keys.json and fonts/*.ttf from the resources folder (default: the
// repository's resources/) and writes logo.png, keyboard.png and key_00.png ..
// key_48.png next to them, and the icon as icons/hicolor/NxN/apps/corvane.png
// at every size desktops look up. With --preview it also writes the keyboard
// with a few keys pressed, reduced to the editor's 960 x 163, for a quick look;
// with --icon-sheet the icon at its sizes up to 256 on a dark and a light menu,
// and the small ones magnified pixel for pixel.
// With --check it writes nothing: it draws every picture and compares it, pixel
// by pixel, with the file of the same name, and fails on any difference.

#include "KeyboardArtist.h"
#include "LogoArtist.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace
{

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "corvane-artwork: %s\n", message.toRawUTF8());
    return 1;
}

struct Picture
{
    juce::String path; // relative to the resources folder
    juce::Image image;
};

// The picture as it reads back from its PNG file: the round trip through the
// format's straight alpha is part of what a file holds.
juce::Image throughPng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    return juce::PNGImageFormat().decodeImage (in);
}

// Empty when the file holds exactly the picture, else what differs.
juce::String compareWithFile (const Picture& picture, const juce::File& file)
{
    if (! file.existsAsFile())
        return "missing";
    const auto stored = juce::PNGImageFormat::loadFrom (file);
    if (! stored.isValid())
        return "not a readable PNG";
    const auto drawn = throughPng (picture.image);
    if (stored.getWidth() != drawn.getWidth() || stored.getHeight() != drawn.getHeight())
        return juce::String (stored.getWidth()) + " x " + juce::String (stored.getHeight()) + " instead of "
             + juce::String (drawn.getWidth()) + " x " + juce::String (drawn.getHeight());

    const juce::Image::BitmapData a (stored, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (drawn, juce::Image::BitmapData::readOnly);
    int differing = 0, largest = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const auto p = a.getPixelColour (x, y).getARGB(), q = b.getPixelColour (x, y).getARGB();
            if (p == q)
                continue;
            ++differing;
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max (largest, std::abs ((int) ((p >> shift) & 0xff) - (int) ((q >> shift) & 0xff)));
        }
    if (differing == 0)
        return {};
    return juce::String (differing) + " pixels differ, by up to " + juce::String (largest) + " in a channel";
}

// The icons as a desktop shows them: each size up to 256 at 1:1 on a dark and on a light
// ground, then the sizes below 64 magnified six times, pixel for pixel.
juce::Image drawIconSheet (const std::vector<Picture>& icons)
{
    constexpr int pad = 16, magnification = 6;
    int shownWidth = pad, magnifiedWidth = pad;
    for (const auto& icon : icons)
    {
        if (icon.image.getWidth() <= 256)
            shownWidth += icon.image.getWidth() + pad;
        if (icon.image.getWidth() < 64)
            magnifiedWidth += icon.image.getWidth() * magnification + pad;
    }
    const int rowHeight = 256 + 2 * pad, magnifiedHeight = 48 * magnification + 2 * pad;
    juce::Image sheet (juce::Image::RGB, std::max (shownWidth, magnifiedWidth), 2 * rowHeight + magnifiedHeight, true);
    juce::Graphics g (sheet);
    const juce::Colour grounds[] = { juce::Colour (0xff2b2d33), juce::Colour (0xfff2f2f0), juce::Colour (0xff7a7d86) };
    for (int row = 0; row < 3; ++row)
    {
        g.setColour (grounds[row]);
        g.fillRect (0, row * rowHeight, sheet.getWidth(), row < 2 ? rowHeight : magnifiedHeight);
    }
    for (int row = 0; row < 2; ++row)
    {
        int x = pad;
        for (const auto& icon : icons)
            if (icon.image.getWidth() <= 256)
            {
                g.drawImageAt (icon.image, x, row * rowHeight + pad + (256 - icon.image.getHeight()) / 2);
                x += icon.image.getWidth() + pad;
            }
    }
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    int x = pad;
    for (const auto& icon : icons)
        if (icon.image.getWidth() < 64)
        {
            g.drawImageTransformed (icon.image, juce::AffineTransform::scale ((float) magnification)
                                                    .translated ((float) x, (float) (2 * rowHeight + pad)));
            x += icon.image.getWidth() * magnification + pad;
        }
    return sheet;
}

} // namespace

int main (int argc, char* argv[])
{
    juce::File resources (CORVANE_RESOURCES_DIR);
    juce::File preview, iconSheet;
    bool check = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--preview" && i + 1 < argc)
            preview = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--icon-sheet" && i + 1 < argc)
            iconSheet = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--check")
            check = true;
        else
            resources = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
    }

    const auto keysFile = resources.getChildFile ("keys.json");
    auto keys = artwork::readKeys (keysFile.loadFileAsString());
    if (keys.size() != artwork::kKeyCount)
        return fail ("cannot read 49 keys from " + keysFile.getFullPathName());

    const auto fonts = resources.getChildFile ("fonts");
    artwork::LogoFaces faces { loadTypeface (fonts.getChildFile ("BarlowCondensed-Bold.ttf")),
                               loadTypeface (fonts.getChildFile ("BarlowCondensed-SemiBold.ttf")) };
    if (faces.bold == nullptr || faces.semiBold == nullptr)
        return fail ("cannot load the Barlow fonts from " + fonts.getFullPathName());

    std::vector<Picture> pictures;
    pictures.push_back ({ "logo.png", artwork::drawLogo (faces) });

    artwork::KeyboardArtist artist (keys);
    pictures.push_back ({ "keyboard.png", artist.drawKeyboard (0) });
    for (int n = 0; n < artwork::kKeyCount; ++n)
        pictures.push_back ({ "key_" + juce::String (n).paddedLeft ('0', 2) + ".png", artist.drawPressedKey (n) });

    for (int size : artwork::kIconSizes)
        pictures.push_back ({ "icons/hicolor/" + juce::String (size) + "x" + juce::String (size) + "/apps/corvane.png",
                              artwork::drawIcon (size) });

    if (check)
    {
        int failures = 0;
        for (const auto& picture : pictures)
        {
            const auto difference = compareWithFile (picture, resources.getChildFile (picture.path));
            if (difference.isNotEmpty())
            {
                std::fprintf (stderr, "corvane-artwork: %s: %s\n", picture.path.toRawUTF8(), difference.toRawUTF8());
                ++failures;
            }
        }
        std::printf ("corvane-artwork: %d of %d pictures in %s are what the tool draws\n",
                     (int) pictures.size() - failures, (int) pictures.size(), resources.getFullPathName().toRawUTF8());
        return failures == 0 ? 0 : 1;
    }

    for (const auto& picture : pictures)
    {
        const auto file = resources.getChildFile (picture.path);
        if (! file.getParentDirectory().createDirectory() || ! writePng (picture.image, file))
            return fail ("cannot write " + file.getFullPathName());
    }

    if (preview != juce::File())
    {
        // The editor's way: a top bar with the logo fitted into 263 x 64, then the
        // resting keyboard at half size and each lit key's picture at half its
        // rectangle, in index order.
        const auto& logo = pictures[0].image;
        const auto& resting = pictures[1].image;
        juce::Image composite (juce::Image::RGB, 960, 92 + 163, true);
        juce::Graphics g (composite);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.fillAll (juce::Colour (0xff08090e));
        g.setColour (juce::Colour (0xff272c3b));
        g.fillRect (0, 91, 960, 1);
        const float m = juce::jmin (1.0f, 64.0f / (float) logo.getHeight(), 263.0f / (float) logo.getWidth());
        g.drawImageTransformed (logo, juce::AffineTransform::scale (m).translated (18.0f, 14.0f + (64.0f - (float) logo.getHeight() * m) / 2.0f));
        g.setOrigin ({ 0, 92 });
        g.drawImageTransformed (resting, juce::AffineTransform::scale (0.5f));
        for (int n : { 0, 7, 11, 13, 20, 24, 27, 28, 33, 42, 43, 48 })
        {
            const auto& r = keys.getReference (n).rect;
            const auto& picture = pictures[(size_t) (2 + n)].image;
            g.drawImageTransformed (picture, juce::AffineTransform::scale ((r.getWidth() / 2.0f) / (float) picture.getWidth(),
                                                                          (r.getHeight() / 2.0f) / (float) picture.getHeight())
                                              .translated (r.getX() / 2.0f, r.getY() / 2.0f));
        }
        if (! writePng (composite, preview))
            return fail ("cannot write " + preview.getFullPathName());
    }

    if (iconSheet != juce::File())
    {
        const std::vector<Picture> icons (pictures.end() - (std::ptrdiff_t) std::size (artwork::kIconSizes), pictures.end());
        if (! writePng (drawIconSheet (icons), iconSheet))
            return fail ("cannot write " + iconSheet.getFullPathName());
    }

    std::printf ("corvane-artwork: wrote %d pictures (logo, keyboard, %d keys, %d icon sizes) to %s\n",
                 (int) pictures.size(), artwork::kKeyCount, (int) std::size (artwork::kIconSizes),
                 resources.getFullPathName().toRawUTF8());
    return 0;
}
