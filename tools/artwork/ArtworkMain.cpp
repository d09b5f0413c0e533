// corvane-artwork: draws the editor's pictures and writes them as PNG files.
//
//   corvane-artwork [resources-folder] [--preview file.png]
//
// Reads keys.json and fonts/*.ttf from the resources folder (default: the
// repository's resources/) and writes logo.png, keyboard.png and key_00.png ..
// key_48.png next to them. With --preview it also writes the keyboard with a
// few keys pressed, reduced to the editor's 960 x 163, for a quick look.

#include "KeyboardArtist.h"
#include "LogoArtist.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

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

} // namespace

int main (int argc, char* argv[])
{
    juce::File resources (CORVANE_RESOURCES_DIR);
    juce::File preview;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--preview" && i + 1 < argc)
            preview = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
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

    if (! writePng (artwork::drawLogo (faces), resources.getChildFile ("logo.png")))
        return fail ("cannot write logo.png");

    artwork::KeyboardArtist artist (keys);
    const auto resting = artist.drawKeyboard (0);
    if (! writePng (resting, resources.getChildFile ("keyboard.png")))
        return fail ("cannot write keyboard.png");

    juce::Array<juce::Image> pressed;
    for (int n = 0; n < artwork::kKeyCount; ++n)
    {
        pressed.add (artist.drawPressedKey (n));
        const auto name = "key_" + juce::String (n).paddedLeft ('0', 2) + ".png";
        if (! writePng (pressed.getLast(), resources.getChildFile (name)))
            return fail ("cannot write " + name);
    }

    if (preview != juce::File())
    {
        // The editor's way: a top bar with the logo fitted into 263 x 64, then the
        // resting keyboard at half size and each lit key's picture at half its
        // rectangle, in index order.
        juce::Image composite (juce::Image::RGB, 960, 92 + 163, true);
        juce::Graphics g (composite);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.fillAll (juce::Colour (0xff08090e));
        g.setColour (juce::Colour (0xff272c3b));
        g.fillRect (0, 91, 960, 1);
        const auto logo = juce::PNGImageFormat::loadFrom (resources.getChildFile ("logo.png"));
        const float m = juce::jmin (1.0f, 64.0f / (float) logo.getHeight(), 263.0f / (float) logo.getWidth());
        g.drawImageTransformed (logo, juce::AffineTransform::scale (m).translated (18.0f, 14.0f + (64.0f - (float) logo.getHeight() * m) / 2.0f));
        g.setOrigin ({ 0, 92 });
        g.drawImageTransformed (resting, juce::AffineTransform::scale (0.5f));
        for (int n : { 0, 7, 11, 13, 20, 24, 27, 28, 33, 42, 43, 48 })
        {
            const auto& r = keys.getReference (n).rect;
            const auto& picture = pressed.getReference (n);
            g.drawImageTransformed (picture, juce::AffineTransform::scale ((r.getWidth() / 2.0f) / (float) picture.getWidth(),
                                                                          (r.getHeight() / 2.0f) / (float) picture.getHeight())
                                              .translated (r.getX() / 2.0f, r.getY() / 2.0f));
        }
        if (! writePng (composite, preview))
            return fail ("cannot write " + preview.getFullPathName());
    }

    std::printf ("corvane-artwork: wrote logo.png, keyboard.png and %d key pictures to %s\n",
                 artwork::kKeyCount, resources.getFullPathName().toRawUTF8());
    return 0;
}
