/*
 * Draws one picture per call: a title bar over a grid of tiles, ten to a row, one tile per voice.
 * draw sizes the image from the tile count and gives each tile its rectangle. drawTile then
 * paints, top to bottom, the label and caption, a spectrogram of the first two seconds, the pitch
 * track over it when the tile has features, the level envelope, and a red line at key-up. Every
 * tile needs non-null measurements; features may be null.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cmath>

namespace voicesheet
{

namespace
{
    constexpr int kColumns = 10;
    constexpr int kTileWidth = 260;
    constexpr int kTileHeight = 190;
    constexpr int kLabelHeight = 44;
    constexpr int kSpectrogramHeight = 92;
    constexpr int kMargin = 6;
    constexpr int kTitleHeight = 36;
    constexpr double kLowHz = 30.0;
    constexpr double kHighHz = 12000.0;
    constexpr float kEnvelopeFloorDb = -72.0f;
    constexpr double kSecondsShown = 2.0;

    // Maps a level to a colour: -90 dB and below give t = 0 (black), -10 dB and above give t = 1.
    // The lower half ramps from dark blue into purple, the upper half goes from purple to orange,
    // and yellow is mixed in above t = 0.85, that is above -22 dB.
    juce::Colour heat (float dB)
    {
        const float t = juce::jlimit (0.0f, 1.0f, (dB + 90.0f) / 80.0f);
        if (t < 0.5f)
            return juce::Colour::fromFloatRGBA (0.0f, 0.0f, t * 1.6f, 1.0f).interpolatedWith (juce::Colours::purple, t);
        return juce::Colours::purple.interpolatedWith (juce::Colours::orange, (t - 0.5f) * 2.0f)
            .interpolatedWith (juce::Colours::yellow, std::max (0.0f, t - 0.85f) * 6.0f);
    }
} // namespace

juce::Image ContactSheet::draw (const juce::String& title, const std::vector<Tile>& tiles, double sampleRate)
{
    // Rounds the row count up: 23 tiles need 3 rows, giving an image of 2600 x (36 + 3 * 190) =
    // 606 pixels.
    const int rows = ((int) tiles.size() + kColumns - 1) / kColumns;
    juce::Image image (juce::Image::RGB, kColumns * kTileWidth, kTitleHeight + rows * kTileHeight, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101218));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (title, 8, 0, image.getWidth() - 16, kTitleHeight, juce::Justification::centredLeft);

    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const int col = (int) i % kColumns;
        const int row = (int) i / kColumns;
        drawTile (g, { col * kTileWidth, kTitleHeight + row * kTileHeight, kTileWidth, kTileHeight }, tiles[i], sampleRate);
    }
    return image;
}

void ContactSheet::drawTile (juce::Graphics& g, juce::Rectangle<int> area, const Tile& tile, double sampleRate)
{
    // Half the margin on every side, so neighbouring tiles are kMargin apart.
    auto inner = area.reduced (kMargin / 2);
    g.setColour (juce::Colour (0xff1c2030));
    g.fillRect (inner);

    auto label = inner.removeFromTop (kLabelHeight);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (tile.label, label.removeFromTop (15).reduced (3, 0), juce::Justification::centredLeft, true);
    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::Font (10.5f));
    g.drawFittedText (tile.caption, label.reduced (3, 0), juce::Justification::centredLeft, 2, 1.0f);

    const auto& m = *tile.measurements;
    const auto spec = inner.removeFromTop (kSpectrogramHeight);
    const auto envArea = inner.reduced (0, 2);

    // Spectrogram: columns stretched over two seconds, rows on a log-frequency axis.
    if (! m.spectrogram.empty())
    {
        // Reads the spectrogram as columns 512 samples apart with bins sampleRate / 2048 Hz wide;
        // at 48 kHz that is 10.7 ms per column and 23.4 Hz per bin.
        const double columnSeconds = 512.0 / sampleRate;
        const int bins = (int) m.spectrogram.front().size();
        const double binHz = sampleRate / 2048.0;
        for (int x = 0; x < spec.getWidth(); ++x)
        {
            const double t = kSecondsShown * x / spec.getWidth();
            // Clamped to the last column, so a spectrogram shorter than two seconds repeats its
            // last column to the right edge.
            const auto c = (size_t) std::min ((double) m.spectrogram.size() - 1, t / columnSeconds);
            for (int y = 0; y < spec.getHeight(); ++y)
            {
                // The top row maps to 12 kHz and the bottom row to 30 Hz, spaced logarithmically:
                // the middle row is sqrt(30 * 12000), about 600 Hz.
                const double frac = 1.0 - (double) y / (spec.getHeight() - 1);
                const double hz = kLowHz * std::pow (kHighHz / kLowHz, frac);
                // Each pixel takes the nearest bin, clamped to the last one, so low rows repeat a
                // few coarse bins.
                const int k = std::min (bins - 1, (int) std::lround (hz / binHz));
                g.setColour (heat (m.spectrogram[c][(size_t) k]));
                g.fillRect (spec.getX() + x, spec.getY() + y, 1, 1);
            }
        }
    }

    // Pitch track: where the listener's pitch sits, over the spectrogram.
    if (tile.features != nullptr)
    {
        const auto& f = *tile.features;
        g.setColour (juce::Colours::white);
        const double hz0 = noteHz (f.note);
        for (size_t i = 0; i < f.pitchTrack.size(); ++i)
        {
            const double t = (double) i * kAnalysisHop;
            if (t > kSecondsShown || ! std::isfinite (f.pitchTrack[i]))
                continue;
            // pitchTrack is in cents from the tile's note: +1200 over A4 (440 Hz) plots at 880 Hz.
            // Non-finite frames are skipped above and leave gaps.
            const double hz = hz0 * std::pow (2.0, f.pitchTrack[i] / 1200.0);
            if (hz < kLowHz || hz > kHighHz)
                continue;
            const float x = (float) spec.getX() + (float) (t / kSecondsShown) * (float) spec.getWidth();
            // Uses the same log mapping as the spectrogram rows, so the track lies over the
            // partial it follows.
            const float y = (float) spec.getY() + (float) (1.0 - std::log (hz / kLowHz) / std::log (kHighHz / kLowHz)) * (float) (spec.getHeight() - 1);
            g.fillRect (x - 1.0f, y - 0.5f, 2.0f, 1.5f);
        }
    }

    // Envelope: 5 ms frames, dBFS from the floor to 0.
    g.setColour (juce::Colour (0xff0a0c12));
    g.fillRect (envArea);
    juce::Path path;
    for (size_t f = 0; f < m.envelope.size(); ++f)
    {
        // Envelope points are kFrameSeconds apart, and only the first two seconds are drawn.
        const double t = (double) f * kFrameSeconds;
        if (t > kSecondsShown)
            break;
        const float x = (float) envArea.getX() + (float) (t / kSecondsShown) * (float) envArea.getWidth();
        const float level = juce::jlimit (kEnvelopeFloorDb, 0.0f, m.envelope[f]);
        // 0 dBFS sits at the top of the strip and the -72 dB floor at the bottom; -36 dB lands
        // halfway down.
        const float y = (float) envArea.getY() + (level / kEnvelopeFloorDb) * (float) envArea.getHeight();
        if (f == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (juce::Colours::lightgreen);
    g.strokePath (path, juce::PathStrokeType (1.2f));

    // Placed on the same time scale as the traces, and drawn through both the spectrogram and the
    // envelope.
    const float keyUp = (float) envArea.getX() + (float) (tile.keyUpSeconds / kSecondsShown) * (float) envArea.getWidth();
    g.setColour (juce::Colours::red.withAlpha (0.7f));
    g.drawVerticalLine ((int) keyUp, (float) spec.getY(), (float) envArea.getBottom());
}

} // namespace voicesheet
