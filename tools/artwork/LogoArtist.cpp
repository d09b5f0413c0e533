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

// How the emblem is drawn into a tile; every length is in the units of the logo's
// 486-pixel tile, so the logo draws it with scale 1 and anything smaller scales it.
struct EmblemStyle
{
    float scale = 1.0f;           // pixels per tile unit
    int shadowRadius = 14;        // pixels
    int shadowDrop = 4;           // pixels
    bool rim = true;              // the lighter inner edge of the tile
    bool centreLine = true;       // the dark line the wave swings about
    float waveInsetX = 70.0f;     // tile units, on each side
    float waveInsetY = 118.0f;    // tile units, above and below
    float waveWidth = 30.0f;      // tile units
    int glowRadius = 46;          // pixels
    juce::uint32 glowColour = 0x90ff4b2b;
};

// The emblem: a dark rounded tile with a lit FM wave, the instrument's own signature.
void drawEmblem (juce::Graphics& g, juce::Rectangle<float> tile, const EmblemStyle& style)
{
    const float s = style.scale;
    const float corner = 92.0f * s;
    juce::Path tileShape;
    tileShape.addRoundedRectangle (tile, corner);
    if (style.shadowRadius > 0)
        juce::DropShadow (Colour (0x70000000), style.shadowRadius, { 0, style.shadowDrop }).drawForPath (g, tileShape);
    g.setGradientFill (juce::ColourGradient (Colour (0xff1f2330), tile.getX(), tile.getY(),
                                             Colour (0xff0b0c11), tile.getX(), tile.getBottom(), false));
    g.fillRoundedRectangle (tile, corner);
    if (style.rim)
    {
        g.setGradientFill (juce::ColourGradient (Colour (0xff4a5064), tile.getX(), tile.getY(),
                                                 Colour (0xff1e2230), tile.getX(), tile.getBottom(), false));
        g.drawRoundedRectangle (tile.reduced (4.0f * s), corner - 4.0f * s, 8.0f * s);
    }

    const auto waveArea = tile.reduced (style.waveInsetX * s, style.waveInsetY * s);
    if (style.centreLine)
    {
        g.setColour (Colour (0xff2a2f3e));
        g.fillRect (juce::Rectangle<float> (tile.getX() + 52.0f * s, tile.getCentreY() - 3.0f * s,
                                            tile.getWidth() - 104.0f * s, 6.0f * s));
    }

    juce::Path stroke;
    juce::PathStrokeType (style.waveWidth * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroke, fmWave (waveArea));
    if (style.glowRadius > 0)
        juce::DropShadow (Colour (style.glowColour), style.glowRadius, { 0, 0 }).drawForPath (g, stroke);
    g.setGradientFill (juce::ColourGradient (Colour (0xffffa63a), waveArea.getX(), waveArea.getY(),
                                             Colour (0xffff3b24), waveArea.getRight(), waveArea.getBottom(), false));
    g.fillPath (stroke);
}

constexpr float kTileUnits = 486.0f; // the emblem's tile in the logo, pixels
constexpr float kEmblemBox = 510.0f; // the logo's height: the tile with its margin for the shadow

} // namespace

juce::Image drawLogo (const LogoFaces& faces)
{
    juce::Image image (juce::Image::ARGB, kLogoWidth, kLogoHeight, true);
    juce::Graphics g (image);

    drawEmblem (g, { 12.0f, 12.0f, kTileUnits, kTileUnits }, EmblemStyle {});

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

juce::Image drawIcon (int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const float n = (float) size;

    if (size >= 48)
    {
        // The logo's emblem square, margin and shadow included, scaled to the icon.
        EmblemStyle style;
        style.scale = n / kEmblemBox;
        style.shadowRadius = juce::roundToInt (14.0f * style.scale);
        style.shadowDrop = juce::roundToInt (4.0f * style.scale);
        style.glowRadius = juce::roundToInt (46.0f * style.scale);
        const float margin = 12.0f * style.scale;
        drawEmblem (g, { margin, margin, kTileUnits * style.scale, kTileUnits * style.scale }, style);
        return image;
    }

    // A tile with whole-pixel edges one pixel in from the border, and a wave that keeps its
    // swing and a stroke of about a twelfth of the icon, never under a pixel and a half, with
    // a glow of a pixel or two.
    const float tileSize = n - 2.0f;
    EmblemStyle style;
    style.scale = tileSize / kTileUnits;
    style.shadowRadius = 0;
    style.rim = false;
    style.centreLine = false;
    style.waveInsetX = 48.0f;
    style.waveInsetY = 84.0f;
    style.waveWidth = std::max (n / 12.0f, 1.5f) / style.scale;
    style.glowRadius = std::max (1, juce::roundToInt (n / 16.0f));
    style.glowColour = 0x60ff4b2b;
    drawEmblem (g, { 1.0f, 1.0f, tileSize, tileSize }, style);
    return image;
}

} // namespace artwork
