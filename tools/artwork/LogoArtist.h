#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

constexpr int kLogoWidth = 2093;
constexpr int kLogoHeight = 510;

struct LogoFaces
{
    juce::Typeface::Ptr bold;     // Barlow Condensed Bold: the wordmark
    juce::Typeface::Ptr semiBold; // Barlow Condensed SemiBold: the line under it
};

// The product's wordmark on a transparent ground: an emblem (a frequency-
// modulated wave in a dark tile), "CORVANE" and a small line naming the
// instrument. Made to be read at about 263 x 64 on the top bar's near-black.
juce::Image drawLogo (const LogoFaces& faces);

} // namespace artwork
