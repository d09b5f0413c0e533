#include "LogoArtist.h"

#include <algorithm>
#include <cmath>

namespace artwork
{

namespace
{

using juce::Colour;

// The outline of a line of text, scaled so its capitals are capHeight tall, with
// its top-left corner at (x, top).
juce::Path textOutline (juce::Typeface::Ptr face, const juce::String& text, float kerning,
                        float x, float top, float capHeight)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (face).withHeight (100.0f).withExtraKerningFactor (kerning), text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    const auto bounds = path.getBounds();
    const float scale = capHeight / bounds.getHeight();
    path.applyTransform (juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                             .scaled (scale)
                             .translated (x, top));
    return path;
}

// A frequency-modulated sine under a half-sine envelope: three and a
// half carrier cycles, one modulator cycle, index 1.6.
juce::Path fmWave (juce::Rectangle<float> area)
{
    juce::Path wave;
    constexpr int steps = 800;
    constexpr float pi = juce::MathConstants<float>::pi;
    for (int i = 0; i <= steps; ++i)
    {
        const float u = (float) i / steps;
        const float envelope = std::max (0.0f, std::sin (pi * u));
        const float v = envelope * std::sin (2.0f * pi * 3.5f * u + 1.6f * std::sin (2.0f * pi * u));
        const juce::Point<float> p (area.getX() + u * area.getWidth(), area.getCentreY() - v * area.getHeight() * 0.5f);
        if (i == 0)
            wave.startNewSubPath (p);
        else
            wave.lineTo (p);
    }
    return wave;
}

} // namespace

juce::Image drawLogo (const LogoFaces& faces)
{
    juce::Image image (juce::Image::ARGB, kLogoWidth, kLogoHeight, true);
    juce::Graphics g (image);

    // Emblem: a dark tile with a lit FM wave, the instrument's own signature.
    const juce::Rectangle<float> tile (12.0f, 12.0f, 486.0f, 486.0f);
    const float corner = 92.0f;
    juce::Path tileShape;
    tileShape.addRoundedRectangle (tile, corner);
    juce::DropShadow (Colour (0x70000000), 14, { 0, 4 }).drawForPath (g, tileShape);
    g.setGradientFill (juce::ColourGradient (Colour (0xff1f2330), tile.getX(), tile.getY(),
                                             Colour (0xff0b0c11), tile.getX(), tile.getBottom(), false));
    g.fillRoundedRectangle (tile, corner);
    g.setGradientFill (juce::ColourGradient (Colour (0xff4a5064), tile.getX(), tile.getY(),
                                             Colour (0xff1e2230), tile.getX(), tile.getBottom(), false));
    g.drawRoundedRectangle (tile.reduced (4.0f), corner - 4.0f, 8.0f);

    const auto waveArea = tile.reduced (70.0f, 118.0f);
    g.setColour (Colour (0xff2a2f3e));
    g.fillRect (juce::Rectangle<float> (tile.getX() + 52.0f, tile.getCentreY() - 3.0f, tile.getWidth() - 104.0f, 6.0f));

    juce::Path stroke;
    juce::PathStrokeType (30.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroke, fmWave (waveArea));
    juce::DropShadow (Colour (0x90ff4b2b), 46, { 0, 0 }).drawForPath (g, stroke);
    g.setGradientFill (juce::ColourGradient (Colour (0xffffa63a), waveArea.getX(), waveArea.getY(),
                                             Colour (0xffff3b24), waveArea.getRight(), waveArea.getBottom(), false));
    g.fillPath (stroke);

    // Wordmark.
    const float textLeft = 600.0f, textRight = (float) kLogoWidth - 16.0f;
    auto word = textOutline (faces.bold, "CORVANE", 0.05f, textLeft, 40.0f, 310.0f);
    if (word.getBounds().getRight() > textRight)
    {
        const auto b = word.getBounds();
        word.applyTransform (juce::AffineTransform::scale ((textRight - textLeft) / b.getWidth(), 1.0f, textLeft, b.getY()));
    }
    const auto wordBounds = word.getBounds();
    g.setGradientFill (juce::ColourGradient (Colour (0xfff7f8fc), 0.0f, wordBounds.getY(),
                                             Colour (0xffb9bfcf), 0.0f, wordBounds.getBottom(), false));
    g.fillPath (word);

    // The line under it, spaced out to the wordmark's width.
    const juce::String tagline ("TWO-OPERATOR FM SYNTHESIZER");
    const float tagTop = 398.0f, tagCap = 70.0f;
    float kerning = 0.2f;
    juce::Path tag;
    for (int i = 0; i < 30; ++i)
    {
        tag = textOutline (faces.semiBold, tagline, kerning, wordBounds.getX() + 4.0f, tagTop, tagCap);
        const float error = wordBounds.getRight() - tag.getBounds().getRight();
        if (std::abs (error) < 1.0f)
            break;
        kerning += error / (100.0f * (float) tagline.length());
    }
    g.setColour (Colour (0xffff4b2b));
    g.fillRect (juce::Rectangle<float> (wordBounds.getX() + 4.0f, 372.0f, 110.0f, 8.0f));
    g.setColour (Colour (0xff9aa1b6));
    g.fillPath (tag);

    return image;
}

} // namespace artwork
