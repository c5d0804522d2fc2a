// Separable box-filter resampling.
#include "skin/sheets/Resample.h"

#include <algorithm>
#include <cmath>

namespace halvek
{
namespace
{
// Scaled frames are screen-sized; anything larger is a caller's mistake, not something to allocate.
constexpr long long maxResamplePixels = 1ll << 26;
} // namespace

// Maps each destination pixel back to the source interval it covers, clips that to 0..n, and
// weights each source pixel by its share of the interval. With n = 4, scaled = 2 and offset 0 the
// ratio is 2, so index 0 covers 0..2 and takes pixels 0 and 1 at 0.5 each. The result has m
// entries even on bad input, so resampleFrame can index it for every column and row.
std::vector<ResampleTaps> resampleTaps (int n, int m, double offset, double scaled)
{
    std::vector<ResampleTaps> taps (static_cast<std::size_t> (std::max (m, 0)));
    // The negated comparison also rejects a NaN size. Such input leaves every entry without
    // weights, which shows as transparent pixels.
    if (n <= 0 || ! (scaled > 0.0) || ! std::isfinite (scaled) || ! std::isfinite (offset))
        return taps;
    const double ratio = n / scaled; // source pixels per destination pixel
    for (int i = 0; i < m; ++i)
    {
        const double lo = std::max ((i - offset) * ratio, 0.0);
        const double hi = std::min ((i + 1 - offset) * ratio, double (n));
        // Outside the drawn span: the entry keeps first = 0 and no weights, so both passes add
        // nothing for it.
        if (lo >= hi)
            continue;
        auto& tap = taps[static_cast<std::size_t> (i)];
        tap.first = static_cast<int> (std::floor (lo));
        // The last source pixel the interval really enters: hi = 2.0 gives 1, hi = 2.5 gives 2.
        const int last = std::min (static_cast<int> (std::ceil (hi)) - 1, n - 1);
        // Dividing by the full ratio, not by the clipped length, is what fades the edges. At ratio
        // 1 and offset 0.5, index 0 covers only 0..0.5 and gets weight 0.5.
        for (int j = tap.first; j <= last; ++j)
            tap.weights.push_back (static_cast<float> ((std::min (j + 1.0, hi) - std::max (double (j), lo)) / ratio));
    }
    return taps;
}

juce::Image resampleFrame (const juce::Image& source, int width, int height, float offsetX, float offsetY,
                           float scaledX, float scaledY)
{
    width = std::max (width, 1);
    height = std::max (height, 1);
    // Multiplied as long long, since the product of two ints could overflow. Too large a size
    // gives a null image, unlike an invalid source, which gives a transparent one of the asked
    // size.
    if (static_cast<long long> (width) * height > maxResamplePixels)
        return {};
    juce::Image result (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (! source.isValid())
        return result;

    const auto argb = source.convertedToFormat (juce::Image::ARGB);
    const int sw = argb.getWidth(), sh = argb.getHeight();
    // The buffer between the passes has the source's height and the target's width, so it can be
    // huge even when the result is small.
    if (static_cast<long long> (sh) * width > maxResamplePixels)
        return {};
    const auto columns = resampleTaps (sw, width, offsetX, scaledX);
    const auto rows = resampleTaps (sh, height, offsetY, scaledY);

    // Horizontal pass: every source row into destination columns, four floats per pixel.
    std::vector<float> pass (static_cast<std::size_t> (sh) * static_cast<std::size_t> (width) * 4, 0.0f);
    const juce::Image::BitmapData from (argb, juce::Image::BitmapData::readOnly);
    std::vector<float> sourceRow (static_cast<std::size_t> (sw) * 4);
    for (int y = 0; y < sh; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (from.getLinePointer (y));
        for (int x = 0; x < sw; ++x)
        {
            float* p = sourceRow.data() + static_cast<std::size_t> (x) * 4;
            p[0] = line[x].getAlpha();
            p[1] = line[x].getRed();
            p[2] = line[x].getGreen();
            p[3] = line[x].getBlue();
        }
        float* out = pass.data() + static_cast<std::size_t> (y) * static_cast<std::size_t> (width) * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            const auto& tap = columns[static_cast<std::size_t> (x)];
            const float* in = sourceRow.data() + static_cast<std::size_t> (tap.first) * 4;
            for (std::size_t k = 0; k < tap.weights.size(); ++k, in += 4)
                for (int c = 0; c < 4; ++c)
                    out[c] += tap.weights[k] * in[c];
        }
    }

    // Vertical pass into the result, a whole row of taps at a time, rounding half away from zero.
    const juce::Image::BitmapData to (result, juce::Image::BitmapData::writeOnly);
    // Float weights may sum to slightly more than 1, so the value is clamped before it is narrowed
    // to a byte.
    const auto level = [] (float v) { return static_cast<juce::uint8> (std::clamp (std::round (v), 0.0f, 255.0f)); };
    const auto rowFloats = static_cast<std::size_t> (width) * 4;
    std::vector<float> sum (rowFloats);
    for (int y = 0; y < height; ++y)
    {
        std::fill (sum.begin(), sum.end(), 0.0f);
        const auto& tap = rows[static_cast<std::size_t> (y)];
        for (std::size_t k = 0; k < tap.weights.size(); ++k)
        {
            const float w = tap.weights[k];
            const float* in = pass.data() + static_cast<std::size_t> (tap.first + static_cast<int> (k)) * rowFloats;
            for (std::size_t i = 0; i < rowFloats; ++i)
                sum[i] += w * in[i];
        }
        auto* line = reinterpret_cast<juce::PixelARGB*> (to.getLinePointer (y));
        for (int x = 0; x < width; ++x)
        {
            const float* p = sum.data() + static_cast<std::size_t> (x) * 4;
            // All four channels went through the same weights, so a premultiplied colour still
            // does not exceed its alpha.
            line[x].setARGB (level (p[0]), level (p[1]), level (p[2]), level (p[3]));
        }
    }
    return result;
}
} // namespace halvek
