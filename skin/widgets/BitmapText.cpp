// Marker reading, glyph lookup and drawing of the bitmap-font text.
#include "skin/widgets/BitmapText.h"

#include <cmath>

namespace halvek::drums::skin
{
namespace
{
// Draws text by copying glyph columns out of one image strip. The constructor scans the top row
// once for marker pixels and keeps their positions; later, glyphs turns each character code into a
// column between two neighbouring markers. paint sums those widths, derives one scale that fits
// the component, and draws the glyphs side by side. The marker list is not rebuilt if the image
// member is replaced afterwards.
constexpr std::size_t maxMarkers = 256;

// Blue is not tested, so magenta tones in the top row also count as markers.
bool isMarker (juce::Colour c)
{
    return c.getAlpha() > 0 && c.getRed() >= 201 && c.getGreen() <= 79;
}
} // namespace

std::vector<int> latinCodes (const std::string& text)
{
    std::vector<int> codes;
    const auto* s = reinterpret_cast<const unsigned char*> (text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;)
    {
        const unsigned char lead = s[i];
        // The lead byte's high bits give the sequence length. 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // Also catches a sequence cut off by the end of the text, before any byte past it is read.
        // Only one byte is skipped, so decoding picks up again at the next valid lead byte.
        if (length == 0 || i + (std::size_t) length > n)
        {
            codes.push_back ('?');
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte. For the bytes C3 A9 this leaves 3, and adding
        // the low six bits of A9 gives 3 * 64 + 41 = 233.
        int code = length == 1 ? lead : lead & (0x7f >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k)
        {
            const unsigned char next = s[i + (std::size_t) k];
            valid = valid && (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        if (! valid)
        {
            codes.push_back ('?');
            ++i;
            continue;
        }
        codes.push_back (code > 255 ? '?' : code);
        i += (std::size_t) length;
    }
    return codes;
}

BitmapText::BitmapText (juce::Image strip, int pixelsPerUnit) : image (std::move (strip)), scale (std::max (1, pixelsPerUnit))
{
    setInterceptsMouseClicks (false, false);
    if (image.isValid())
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int x = 0; x < image.getWidth() && markers.size() < maxMarkers; ++x)
            if (isMarker (pixels.getPixelColour (x, 0)))
                markers.push_back (x);
    }
    // The closing entry gives the last glyph its right edge. An invalid image leaves only this
    // entry, so no code has a glyph.
    markers.push_back (image.getWidth());
}

void BitmapText::setText (const std::string& newText)
{
    if (text == newText)
        return;
    text = newText;
    repaint();
}

void BitmapText::setPlaceholder (const std::string& newPlaceholder)
{
    if (placeholder == newPlaceholder)
        return;
    placeholder = newPlaceholder;
    repaint();
}

std::vector<BitmapText::Glyph> BitmapText::glyphs() const
{
    std::vector<Glyph> found;
    for (const int c : latinCodes (text.empty() ? placeholder : text))
        if ((std::size_t) c + 1 < markers.size())
            found.push_back ({ markers[(std::size_t) c], markers[(std::size_t) c + 1] - markers[(std::size_t) c] });
    return found;
}

void BitmapText::paint (juce::Graphics& g)
{
    const auto list = glyphs();
    int sum = 0;
    for (const auto& glyph : list)
        sum += glyph.width;
    if (sum <= 0)
        return;
    const double width = getWidth();
    // The sum is in image pixels and the width in layout units. With scale 2, width 50 and sum
    // 200, fit is 0.5 and h is 0.25, so 200 image pixels cover exactly 50 units.
    const double fit = std::min (1.0, scale * width / sum);
    const double h = fit / scale;
    const int gh = image.getHeight() - scale;
    if (gh <= 0)
        return;
    const double x0 = std::round ((width - sum * h) / 2.0), y0 = std::round ((getHeight() - gh * h) / 2.0);
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (text.empty())
        g.setOpacity (0.45f);
    // From here on coordinates are image pixels, which is why the loop advances by unscaled glyph
    // widths.
    g.addTransform (juce::AffineTransform::scale ((float) h).translated ((float) x0, (float) y0));
    int at = 0;
    for (const auto& glyph : list)
    {
        // The source starts at row scale, below the marker band, so the markers are never drawn.
        g.drawImage (image, at, 0, glyph.width, gh, glyph.x, scale, glyph.width, gh);
        at += glyph.width;
    }
}
} // namespace halvek::drums::skin
