#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

constexpr int kLogoWidth = 2093;
constexpr int kLogoHeight = 510;

// The sizes of the application icon, in pixels square, as desktops look them up.
constexpr int kIconSizes[] = { 16, 22, 24, 32, 48, 64, 128, 256, 512 };

struct LogoFaces
{
    juce::Typeface::Ptr bold;     // Barlow Condensed Bold: the wordmark
    juce::Typeface::Ptr semiBold; // Barlow Condensed SemiBold: the line under it
};

// The product's wordmark on a transparent ground: an emblem (a frequency-
// modulated wave in a dark tile), "CORVANE" and a small line naming the
// instrument. Made to be read at about 263 x 64 on the top bar's near-black.
juce::Image drawLogo (const LogoFaces& faces);

// The application icon: the logo's emblem alone, size x size on a transparent
// ground. From 48 pixels up it is the emblem scaled; below, where the emblem's
// fine lines would fall under a pixel, the tile keeps whole-pixel edges, the
// wave is drawn thicker over more of the tile, and the rim and centre line go.
juce::Image drawIcon (int size);

} // namespace artwork
