/*
 * Loads the four embedded Barlow typefaces once into a function-local static and hands out fonts
 * of a requested height, falling back to the framework's default font for any slot whose resource
 * is absent. Resources are found by their original file name, pictures are decoded through the
 * image cache, and panel frames are painted with rounded corners.
 */
#include "Theme.h"

#include "BinaryData.h"

#include <cstring>

namespace theme
{

const Fonts& Fonts::get()
{
    static const Fonts fonts;
    return fonts;
}

Fonts::Fonts()
{
    // Listed in Slot order (Medium, SemiBold, Bold, Regular), so faces[slot] lines up with the
    // enum used by make().
    const char* const files[] = { "BarlowCondensed-Medium.ttf", "BarlowCondensed-SemiBold.ttf",
                                  "BarlowCondensed-Bold.ttf", "Barlow-Regular.ttf" };
    for (size_t slot = 0; slot < faces.size(); ++slot)
    {
        int size = 0;
        // A missing or empty resource leaves faces[slot] null, which make() turns into the default
        // font.
        if (const auto* data = resource (files[slot], size); data != nullptr && size > 0)
            faces[slot] = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }
}

juce::Font Fonts::make (Slot slot, float height) const
{
    if (const auto& face = faces[(size_t) slot]; face != nullptr)
        return juce::Font (face).withHeight (height);
    return juce::Font (height);
}

juce::Font Fonts::panel (float height, bool bold) const
{
    return make (bold ? condensedBold : condensedMedium, height);
}

juce::Font Fonts::panelSemi (float height) const { return make (condensedSemiBold, height); }

juce::Font Fonts::body (float height) const { return make (regular, height); }

const char* resource (const char* name, int& size)
{
    // Reset first so every null return also reports a size of 0.
    size = 0;
    if (name == nullptr)
        return nullptr;
    // Linear scan of every embedded resource, comparing the original file name exactly and
    // case-sensitively; the first match wins.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* original = BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]);
        if (original != nullptr && std::strcmp (original, name) == 0)
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    }
    return nullptr;
}

juce::Image image (const char* name)
{
    int size = 0;
    if (const auto* data = resource (name, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

void paintFrame (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (rule);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
}

} // namespace theme
