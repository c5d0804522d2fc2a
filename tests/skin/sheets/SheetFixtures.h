// Strips of random premultiplied pixels, and a resample computed directly in two dimensions (each
// destination pixel the exact area average of the source pixels under it) to hold results to.
#pragma once

#include "skin/sheets/ScaledSheet.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace halvek::test
{
inline juce::Image randomStrip (int width, int height, unsigned seed)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    std::mt19937 random (seed);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto a = static_cast<juce::uint8> (random() % 256);
            const auto channel = [&] { return static_cast<juce::uint8> (a == 0 ? 0 : random() % (a + 1u)); };
            const auto r = channel(), g = channel(), b = channel();
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->setARGB (a, r, g, b);
        }
    return image;
}

// Per channel (alpha, red, green, blue), in premultiplied levels.
inline std::array<double, 4> directResamplePixel (const juce::Image& source, int dx, int dy, double ox, double oy,
                                                  double scaledX, double scaledY)
{
    const double rx = source.getWidth() / scaledX, ry = source.getHeight() / scaledY;
    const double x0 = (dx - ox) * rx, x1 = (dx + 1 - ox) * rx;
    const double y0 = (dy - oy) * ry, y1 = (dy + 1 - oy) * ry;
    std::array<double, 4> sum {};
    const juce::Image::BitmapData pixels (source, juce::Image::BitmapData::readOnly);
    for (int sy = 0; sy < source.getHeight(); ++sy)
        for (int sx = 0; sx < source.getWidth(); ++sx)
        {
            const double w = std::max (0.0, std::min (sx + 1.0, x1) - std::max (double (sx), x0))
                             * std::max (0.0, std::min (sy + 1.0, y1) - std::max (double (sy), y0));
            if (w <= 0.0)
                continue;
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (sx, sy));
            sum[0] += w * p->getAlpha();
            sum[1] += w * p->getRed();
            sum[2] += w * p->getGreen();
            sum[3] += w * p->getBlue();
        }
    for (auto& s : sum)
        s /= rx * ry;
    return sum;
}

// Every pixel of the scaled image within one level per channel of the direct resample.
inline void expectMatchesDirectResample (const juce::Image& source, const juce::Image& scaled, double ox, double oy,
                                         double scaledX, double scaledY)
{
    ASSERT_TRUE (scaled.isValid());
    const juce::Image::BitmapData pixels (scaled, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < scaled.getHeight(); ++y)
        for (int x = 0; x < scaled.getWidth(); ++x)
        {
            const auto expected = directResamplePixel (source, x, y, ox, oy, scaledX, scaledY);
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
            const int got[4] = { p->getAlpha(), p->getRed(), p->getGreen(), p->getBlue() };
            for (int c = 0; c < 4; ++c)
                worst = std::max (worst, static_cast<int> (std::ceil (std::abs (got[c] - expected[c]) - 1e-9)));
        }
    EXPECT_LE (worst, 1);
}

// A key that draws a frame of the given size at scale s with the given offsets.
inline ScaledSheet::Key keyFor (int frameWidth, int frameHeight, float scale, float ox = 0.0f, float oy = 0.0f)
{
    const float sw = frameWidth * scale, sh = frameHeight * scale;
    return { static_cast<int> (std::ceil (ox + sw)), static_cast<int> (std::ceil (oy + sh)), ox, oy, sw, sh };
}
} // namespace halvek::test
