#include "KeyboardArtist.h"

namespace artwork
{

namespace
{

// Heights of the picture, in pixels (the keys' x positions come from keys.json).
constexpr float kRailBottom = 36.0f;   // the back rail ends and the felt strip begins
constexpr float kFeltBottom = 47.0f;   // the keys come out from under the felt here
constexpr float kWhiteTop = 40.0f;     // white keys start (hidden) under the felt
constexpr float kWhiteFront = 278.0f;  // front edge of a white key at rest
constexpr float kWhiteLip = 13.0f;     // the rounded front lip of a white key at rest
constexpr float kBlackTop = 26.0f;     // black keys start (hidden) under the rail
constexpr float kBlackFront = 185.0f;  // front edge of a black key
constexpr float kBlackBevel = 19.0f;   // sloped front of a black key at rest
constexpr float kCaseFront = 283.0f;   // the front rail of the case starts
constexpr float kWhiteInset = 4.5f;    // outer white keys: their rectangle's margin beyond the face
constexpr float kBlackInset = 3.0f;    // black keys: rectangle margin on each side of the body
constexpr float kGap = 1.0f;           // half the dark gap between two white keys

using juce::Colour;

Colour shade (Colour c, float tint) { return c.withMultipliedBrightness (1.0f + tint); }

void fillVertical (juce::Graphics& g, juce::Rectangle<float> area,
                   std::initializer_list<std::pair<float, Colour>> stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = { area.getX(), area.getY() };
    gradient.point2 = { area.getX(), area.getBottom() };
    gradient.isRadial = false;
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour);
    g.setGradientFill (gradient);
    g.fillRect (area);
}

void fillHorizontal (juce::Graphics& g, juce::Rectangle<float> area,
                     std::initializer_list<std::pair<float, Colour>> stops)
{
    juce::ColourGradient gradient;
    gradient.point1 = { area.getX(), area.getY() };
    gradient.point2 = { area.getRight(), area.getY() };
    gradient.isRadial = false;
    for (const auto& [position, colour] : stops)
        gradient.addColour (position, colour);
    g.setGradientFill (gradient);
    g.fillRect (area);
}

// A small, repeatable hash: the same pixel gets the same grain in every picture,
// so the pressed-key pictures match the resting keyboard wherever they agree.
std::uint32_t hash (std::uint32_t x, std::uint32_t y)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ 0x9e3779b9u;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

} // namespace

juce::Array<KeyRect> readKeys (const juce::String& json)
{
    const auto root = juce::JSON::parse (json);
    const auto table = root.getProperty ("keys", {});
    if (! table.isObject())
        return {};

    juce::Array<KeyRect> result;
    for (int n = 0; n < kKeyCount; ++n)
    {
        const auto key = table.getProperty (juce::Identifier (juce::String (n)), {});
        const auto x = key.getProperty ("x", {}), y = key.getProperty ("y", {});
        const auto w = key.getProperty ("w", {}), h = key.getProperty ("h", {});
        const auto black = key.getProperty ("black", {});
        if (! key.isObject() || ! x.isInt() || ! y.isInt() || ! w.isInt() || ! h.isInt() || ! black.isBool()
            || (int) w <= 0 || (int) h <= 0)
            return {};
        result.add ({ { (int) x, (int) y, (int) w, (int) h }, (bool) black });
    }
    return result;
}

KeyboardArtist::KeyboardArtist (juce::Array<KeyRect> keysToDraw) : keys (std::move (keysToDraw))
{
    jassert (keys.size() == kKeyCount);

    juce::Array<int> whites;
    for (int n = 0; n < keys.size(); ++n)
        if (! keys.getReference (n).black)
            whites.add (n);

    shapes.resize (keys.size());
    juce::Random random (4909);

    // White keys share the keyboard between them: the border of two neighbours
    // lies in the middle of the overlap of their rectangles.
    for (int k = 0; k < whites.size(); ++k)
    {
        const auto r = keys.getReference (whites[k]).rect.toFloat();
        const float left = k == 0 ? r.getX() + kWhiteInset
                                  : (keys.getReference (whites[k - 1]).rect.getRight() + r.getX()) * 0.5f;
        const float right = k == whites.size() - 1 ? r.getRight() - kWhiteInset
                                                   : (r.getRight() + keys.getReference (whites[k + 1]).rect.getX()) * 0.5f;
        auto& s = shapes.getReference (whites[k]);
        s.black = false;
        s.slot = { left, kFeltBottom, right - left, kCaseFront - kFeltBottom };
        s.face = { left + kGap, kWhiteTop, right - left - 2.0f * kGap, kWhiteFront - kWhiteTop };
        s.tint = (random.nextFloat() - 0.5f) * 0.025f;
    }

    for (int n = 0; n < keys.size(); ++n)
    {
        if (! keys.getReference (n).black)
            continue;
        const auto r = keys.getReference (n).rect.toFloat();
        auto& s = shapes.getReference (n);
        s.black = true;
        s.face = { r.getX() + kBlackInset, kBlackTop, r.getWidth() - 2.0f * kBlackInset, kBlackFront - kBlackTop };
        s.slot = s.face.withTop (kFeltBottom);
        s.tint = (random.nextFloat() - 0.5f) * 0.06f;
    }
}

juce::Image KeyboardArtist::drawKeyboard (std::uint64_t pressedMask) const
{
    juce::Image image (juce::Image::RGB, kKeyboardWidth, kKeyboardHeight, true);
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        paintScene (g, pressedMask);
    }
    addGrain (image);
    return image;
}

juce::Image KeyboardArtist::drawPressedKey (int n) const
{
    const auto scene = drawKeyboard (std::uint64_t { 1 } << n);
    const auto rect = keys.getReference (n).rect;

    juce::Image mask (juce::Image::SingleChannel, kKeyboardWidth, kKeyboardHeight, true);
    {
        juce::Graphics g (mask);
        g.reduceClipRegion (juce::Rectangle<int> (0, (int) kFeltBottom, kKeyboardWidth, (int) kCaseFront - (int) kFeltBottom));
        g.setColour (juce::Colours::white);
        g.fillPath (visibleRegion (n));
    }

    juce::Image picture (juce::Image::ARGB, rect.getWidth(), rect.getHeight(), true);
    const juce::Image::BitmapData from (scene, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData alpha (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < rect.getHeight(); ++y)
        for (int x = 0; x < rect.getWidth(); ++x)
        {
            const int sx = rect.getX() + x, sy = rect.getY() + y;
            if (sx < 0 || sy < 0 || sx >= kKeyboardWidth || sy >= kKeyboardHeight)
                continue;
            const auto a = alpha.getPixelColour (sx, sy).getAlpha();
            if (a != 0)
                to.setPixelColour (x, y, from.getPixelColour (sx, sy).withAlpha (a));
        }
    return picture;
}

juce::Path KeyboardArtist::blackBody (const Shape& s) const
{
    juce::Path body;
    body.addRoundedRectangle (s.face.getX(), s.face.getY(), s.face.getWidth(), s.face.getHeight(),
                              3.5f, 3.5f, false, false, true, true);
    return body;
}

juce::Path KeyboardArtist::visibleRegion (int n) const
{
    const auto& s = shapes.getReference (n);
    if (s.black)
        return blackBody (s);

    // The white key's share, with holes where black keys lie over it.
    juce::Path region;
    region.setUsingNonZeroWinding (false);
    region.addRectangle (s.slot);
    for (const auto& other : shapes)
        if (other.black && other.face.intersects (s.slot))
        {
            const auto inside = other.face.getIntersection (s.slot);
            juce::Path hole;
            hole.addRoundedRectangle (inside.getX(), inside.getY(), inside.getWidth(), inside.getHeight(),
                                      3.5f, 3.5f, false, false,
                                      inside.getX() <= other.face.getX(), inside.getRight() >= other.face.getRight());
            region.addPath (hole);
        }
    return region;
}

void KeyboardArtist::paintScene (juce::Graphics& g, std::uint64_t pressedMask) const
{
    paintCase (g);

    for (int n = 0; n < shapes.size(); ++n)
        if (! shapes.getReference (n).black)
            paintWhiteKey (g, shapes.getReference (n), (pressedMask >> n) & 1);

    paintBlackShadows (g, pressedMask);

    for (int n = 0; n < shapes.size(); ++n)
        if (shapes.getReference (n).black)
            paintBlackKey (g, shapes.getReference (n), (pressedMask >> n) & 1);

    // The felt and the rail shade the back of every key.
    fillVertical (g, { 0.0f, kFeltBottom, (float) kKeyboardWidth, 30.0f },
                  { { 0.0f, Colour (0x70000000) }, { 0.25f, Colour (0x30000000) }, { 1.0f, Colour (0x00000000) } });

    paintRailAndFelt (g);
    paintCheeksAndFront (g);
}

void KeyboardArtist::paintCase (juce::Graphics& g) const
{
    g.fillAll (Colour (0xff0b0c10));
    // The key bed: what shows in the gaps between keys.
    fillVertical (g, { 0.0f, kRailBottom, (float) kKeyboardWidth, kCaseFront - kRailBottom },
                  { { 0.0f, Colour (0xff030304) }, { 1.0f, Colour (0xff09090b) } });
}

void KeyboardArtist::paintWhiteKey (juce::Graphics& g, const Shape& s, bool pressed) const
{
    const auto face = pressed ? s.face.withBottom (kWhiteFront - 3.0f) : s.face;
    const float lip = pressed ? 6.0f : kWhiteLip;
    const float lipTop = face.getBottom() - lip;
    const float t = s.tint + (pressed ? -0.05f : 0.0f);

    juce::Path outline;
    outline.addRoundedRectangle (face.getX(), face.getY(), face.getWidth(), face.getHeight(),
                                 3.0f, 3.0f, false, false, true, true);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (outline);

    // The top of the key: a warm white that is brightest towards the player.
    fillVertical (g, face.withBottom (lipTop),
                  { { 0.0f, shade (Colour (0xffd8d5ce), t) },
                    { 0.18f, shade (Colour (0xffeceae4), t) },
                    { 0.70f, shade (Colour (0xfff5f3ee), t) },
                    { 1.0f, shade (Colour (0xfff8f6f2), t) } });

    // Light from the upper left: a bright left edge, a soft shaded right edge.
    fillHorizontal (g, face.withWidth (5.0f),
                    { { 0.0f, Colour (0x70ffffff) }, { 1.0f, Colour (0x00ffffff) } });
    fillHorizontal (g, face.withTrimmedLeft (face.getWidth() - 7.0f),
                    { { 0.0f, Colour (0x00000000) }, { 1.0f, Colour (0x22000000) } });

    // The rounded front lip, a little greyer, with a highlight on its upper edge.
    fillVertical (g, face.withTop (lipTop),
                  { { 0.0f, shade (Colour (0xffe9e6e0), t) },
                    { 0.45f, shade (Colour (0xffd2cec6), t) },
                    { 1.0f, shade (Colour (0xffa9a59d), t) } });
    g.setColour (Colour (0x26000000));
    g.fillRect (face.withTop (lipTop - 1.5f).withHeight (1.5f));
    g.setColour (Colour (pressed ? 0x60ffffff : 0xb0ffffff));
    g.fillRect (face.withTop (lipTop).withHeight (1.5f));

    if (pressed)
    {
        // Tilted down towards the player, sunk between its neighbours: darker at the
        // back, shaded by the neighbours' sides, and the felt's shadow reaches further.
        fillVertical (g, face,
                      { { 0.0f, Colour (0x22000000) }, { 0.6f, Colour (0x12000000) }, { 1.0f, Colour (0x08000000) } });
        fillHorizontal (g, face.withWidth (7.0f),
                        { { 0.0f, Colour (0x48000000) }, { 1.0f, Colour (0x00000000) } });
        fillHorizontal (g, face.withTrimmedLeft (face.getWidth() - 7.0f),
                        { { 0.0f, Colour (0x00000000) }, { 1.0f, Colour (0x48000000) } });
        fillVertical (g, face.withTop (kFeltBottom).withHeight (70.0f),
                      { { 0.0f, Colour (0x80000000) }, { 0.3f, Colour (0x30000000) }, { 1.0f, Colour (0x00000000) } });
    }
}

void KeyboardArtist::paintBlackShadows (juce::Graphics& g, std::uint64_t pressedMask) const
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (juce::Rectangle<int> (0, (int) kFeltBottom, kKeyboardWidth, (int) kWhiteFront - (int) kFeltBottom + 2));

    for (const auto& s : shapes)
        if (s.black)
        {
            const auto body = blackBody (s);
            juce::DropShadow (Colour (0x78000000), 18, { 5, 9 }).drawForPath (g, body);
            juce::DropShadow (Colour (0x90000000), 5, { 1, 2 }).drawForPath (g, body);
        }

    // A pressed white key lies deeper, so the black keys beside it throw longer shadows on it.
    for (int n = 0; n < shapes.size(); ++n)
    {
        const auto& white = shapes.getReference (n);
        if (white.black || ((pressedMask >> n) & 1) == 0)
            continue;
        juce::Graphics::ScopedSaveState inner (g);
        g.reduceClipRegion (white.face.toNearestInt());
        for (const auto& s : shapes)
            if (s.black && s.face.getX() < white.face.getRight() + 20.0f && s.face.getRight() > white.face.getX() - 20.0f)
                juce::DropShadow (Colour (0x70000000), 12, { 3, 14 }).drawForPath (g, blackBody (s));
    }
}

void KeyboardArtist::paintBlackKey (juce::Graphics& g, const Shape& s, bool pressed) const
{
    const auto body = blackBody (s);
    const auto face = s.face;
    const float t = s.tint;
    const float bevel = pressed ? 7.0f : kBlackBevel;
    const float frontBottom = pressed ? face.getBottom() - 3.0f : face.getBottom();
    const float sideLeft = 4.0f, sideRight = 5.0f;

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (body);

    g.setColour (Colour (0xff060607));
    g.fillPath (body);

    const juce::Rectangle<float> top (face.getX() + sideLeft, face.getY(),
                                      face.getWidth() - sideLeft - sideRight, frontBottom - bevel - face.getY());

    // Left side catches the light, the right side falls into shade.
    fillVertical (g, { face.getX(), face.getY(), sideLeft + 1.0f, top.getHeight() },
                  { { 0.0f, shade (Colour (pressed ? 0xff25262b : 0xff35363d), t) },
                    { 1.0f, shade (Colour (pressed ? 0xff1d1e22 : 0xff2b2c32), t) } });
    fillVertical (g, { top.getRight() - 1.0f, face.getY(), sideRight + 1.0f, top.getHeight() },
                  { { 0.0f, Colour (0xff0d0d10) }, { 1.0f, Colour (0xff101013) } });

    // The top: satin black, lifted a little towards the front where it meets the light.
    fillVertical (g, top,
                  { { 0.0f, shade (Colour (pressed ? 0xff0f1013 : 0xff1d1e23), t) },
                    { 0.55f, shade (Colour (pressed ? 0xff0c0d0f : 0xff18191d), t) },
                    { 1.0f, shade (Colour (pressed ? 0xff111215 : 0xff26272d), t) } });
    fillHorizontal (g, top.withTrimmedLeft (top.getWidth() * 0.14f).withWidth (top.getWidth() * 0.34f),
                    { { 0.0f, Colour (0x00ffffff) },
                      { 0.5f, Colour (pressed ? 0x08ffffff : 0x12ffffff) },
                      { 1.0f, Colour (0x00ffffff) } });

    // The sloped front.
    juce::Path front;
    front.startNewSubPath (top.getX(), top.getBottom());
    front.lineTo (top.getRight(), top.getBottom());
    front.lineTo (face.getRight(), frontBottom);
    front.lineTo (face.getX(), frontBottom);
    front.closeSubPath();
    {
        juce::Graphics::ScopedSaveState inner (g);
        g.reduceClipRegion (front);
        fillVertical (g, { face.getX(), top.getBottom(), face.getWidth(), bevel },
                      { { 0.0f, shade (Colour (pressed ? 0xff2a2b30 : 0xff3c3d45), t) },
                        { 1.0f, shade (Colour (pressed ? 0xff1b1c20 : 0xff2a2b31), t) } });
    }
    g.setColour (Colour (pressed ? 0x18ffffff : 0x30ffffff));
    g.fillRect (top.withTop (top.getBottom()).withHeight (1.5f));
    g.setColour (Colour (pressed ? 0x20ffffff : 0x40ffffff));
    g.fillRect (juce::Rectangle<float> (face.getX() + 3.0f, frontBottom - 2.0f, face.getWidth() - 6.0f, 1.0f));

    if (pressed)
    {
        // The key has dropped below its neighbours' level: a dark crescent at its front.
        g.setColour (Colour (0xff030304));
        g.fillRect (face.withTop (frontBottom));
    }
}

void KeyboardArtist::paintRailAndFelt (juce::Graphics& g) const
{
    const auto width = (float) kKeyboardWidth;

    // Felt: a deep wine-red strip the keys disappear under.
    fillVertical (g, { 0.0f, kRailBottom, width, kFeltBottom - kRailBottom },
                  { { 0.0f, Colour (0xff2a0807) }, { 0.35f, Colour (0xff5e1714) }, { 1.0f, Colour (0xff3b0c0a) } });
    juce::Random fibres (77);
    for (int i = 0; i < 2600; ++i)
    {
        const float x = fibres.nextFloat() * width;
        const float y = kRailBottom + 1.0f + fibres.nextFloat() * (kFeltBottom - kRailBottom - 2.0f);
        g.setColour ((fibres.nextBool() ? Colour (0xff7a2420) : Colour (0xff250605)).withAlpha (0.5f));
        g.fillRect (juce::Rectangle<float> (x, y, 2.0f + fibres.nextFloat() * 5.0f, 1.0f));
    }

    // The back rail: dark satin plastic with a soft highlight along its front edge.
    fillVertical (g, { 0.0f, 0.0f, width, kRailBottom },
                  { { 0.0f, Colour (0xff0e0f14) },
                    { 0.55f, Colour (0xff171920) },
                    { 0.84f, Colour (0xff23262f) },
                    { 0.9f, Colour (0xff3a3e4b) },
                    { 0.95f, Colour (0xff1b1d24) },
                    { 1.0f, Colour (0xff08080b) } });
    juce::Random brush (11);
    for (int i = 0; i < 700; ++i)
    {
        const float y = brush.nextFloat() * (kRailBottom - 6.0f);
        const float x = brush.nextFloat() * width;
        g.setColour (Colour (brush.nextBool() ? 0x07ffffff : 0x0c000000));
        g.fillRect (juce::Rectangle<float> (x, y, 60.0f + brush.nextFloat() * 300.0f, 1.0f));
    }
    // The rail's shadow on the felt.
    fillVertical (g, { 0.0f, kRailBottom, width, 5.0f },
                  { { 0.0f, Colour (0x90000000) }, { 1.0f, Colour (0x00000000) } });
}

void KeyboardArtist::paintCheeksAndFront (juce::Graphics& g) const
{
    const auto width = (float) kKeyboardWidth;
    const float leftEdge = shapes.getFirst().face.getX() - 2.0f;
    const float rightEdge = shapes.getLast().face.getRight() + 2.0f;

    const juce::Rectangle<float> left (0.0f, 0.0f, leftEdge, kCaseFront);
    const juce::Rectangle<float> right (rightEdge, 0.0f, width - rightEdge, kCaseFront);
    juce::DropShadow (Colour (0x90000000), 8, { 2, 0 }).drawForRectangle (g, left.toNearestInt());
    juce::DropShadow (Colour (0x90000000), 8, { -1, 0 }).drawForRectangle (g, right.toNearestInt());
    fillHorizontal (g, left, { { 0.0f, Colour (0xff0c0d11) }, { 0.7f, Colour (0xff191b22) }, { 1.0f, Colour (0xff2a2d37) } });
    fillHorizontal (g, right, { { 0.0f, Colour (0xff2a2d37) }, { 0.3f, Colour (0xff181a21) }, { 1.0f, Colour (0xff0c0d11) } });

    // The front rail: its top edge catches the light, then it falls away into the dark.
    const juce::Rectangle<float> front (0.0f, kCaseFront, width, (float) kKeyboardHeight - kCaseFront);
    fillVertical (g, front.withHeight (4.0f).translated (0.0f, -4.0f),
                  { { 0.0f, Colour (0x00000000) }, { 1.0f, Colour (0x80000000) } });
    fillVertical (g, front,
                  { { 0.0f, Colour (0xff3b3f4c) },
                    { 0.06f, Colour (0xff22242c) },
                    { 0.25f, Colour (0xff15161c) },
                    { 1.0f, Colour (0xff090a0d) } });
    fillHorizontal (g, front,
                    { { 0.0f, Colour (0x30000000) }, { 0.2f, Colour (0x00000000) }, { 0.8f, Colour (0x00000000) }, { 1.0f, Colour (0x30000000) } });
}

void KeyboardArtist::addGrain (juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const int noise = (int) (hash ((std::uint32_t) x, (std::uint32_t) y) % 5u) - 2;
            auto* p = data.getPixelPointer (x, y);
            // RGB images keep three bytes per pixel in B, G, R order; all three move together.
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) juce::jlimit (0, 255, (int) p[c] + noise);
        }
}

} // namespace artwork
