// Art held at the density the windows draw: which reduction a draw scale allows, frames reduced
// on their own, finer pixels again once the scale rises, and full pixels for art read pixel by pixel.
#include "skin/art/DecodedArt.h"

#include "tests/skin/art/ArtFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
TEST (ArtDensity, ArtIsReducedOnlyToADensityDrawnOneToOne)
{
    struct Case
    {
        int density;
        float drawn;
        int reduction;
    };
    // Reduced only where the reduced art is drawn one to one.
    const std::vector<Case> cases{
        {2, 0.0f, 1}, {2, 1.0f, 2}, {2, 1.0000001f, 2}, {2, 0.5f, 1}, {2, 0.84f, 1}, {2, 1.25f, 1},
        {2, 2.0f, 1}, {2, 3.0f, 1}, {4, 1.0f, 4},       {4, 1.5f, 1}, {4, 2.0f, 2},  {4, 3.0f, 1},
        {3, 1.0f, 3}, {3, 1.5f, 1}, {1, 1.0f, 1},       {1, 0.5f, 1}, {2, -1.0f, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (DecodedArt::reductionFor (c.density, c.drawn), c.reduction)
            << "density " << c.density << " drawn at " << c.drawn;
}

// Two frames of 4 x 4 pixels whose 2 x 2 blocks are each one colour (every block its own), so
// that a half-size frame is known pixel by pixel: each block's colour. A reduction that takes in a
// neighbouring frame's rows, or averages anything but the block, comes out another colour.
juce::Colour blockColour (int frame, int bx, int by)
{
    return juce::Colour (static_cast<juce::uint8> (40 + 60 * bx), static_cast<juce::uint8> (30 + 90 * by),
                         static_cast<juce::uint8> (frame == 0 ? 10 : 240),
                         static_cast<juce::uint8> (frame == 0 ? 255 : 128));
}

juce::Image blockStrip()
{
    juce::Image strip (juce::Image::ARGB, 4, 8, true, juce::SoftwareImageType());
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                strip.setPixelAt (x, f * 4 + y, blockColour (f, x / 2, y / 2));
    return strip;
}

juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPixelARGB().getNativeARGB();
}

// The strip as the file decodes on its own, premultiplied as drawing holds it.
juce::Image fileStrip (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
}

// Each held pixel is its block's colour in the file's own decoding.
void expectHalfOfTheBlocks (const juce::Image& held, const juce::Image& full)
{
    ASSERT_EQ (held.getWidth(), 2);
    ASSERT_EQ (held.getHeight(), 4);
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
            {
                const auto want = argbAt (full, 2 * x, f * 4 + 2 * y);
                ASSERT_EQ (argbAt (full, 2 * x + 1, f * 4 + 2 * y + 1), want)
                    << "the fixture's block is one colour";
                EXPECT_EQ (argbAt (held, x, f * 2 + y), want) << "frame " << f << " at " << x << ", " << y;
            }
}

class ArtDensityFiles : public test::IsolatedTest
{
protected:
    juce::File file = env.root().getChildFile ("strip.png");

    Art entry (int scale)
    {
        test::writeBytes (file, test::pngBytes (blockStrip()));
        return Art{file, 2, false, std::make_shared<DecodedArt>(), scale};
    }
};

TEST_F (ArtDensityFiles, TwiceFineArtDrawnAtScaleOneIsHeldAtHalfSizeFrameByFrame)
{
    const auto art = entry (2);
    DecodedArt::setDrawScale (1.0f);
    int density = 0;
    const auto held = DecodedArt::image (art, density);
    EXPECT_EQ (density, 1);
    expectHalfOfTheBlocks (held, fileStrip (file));
}

TEST_F (ArtDensityFiles, HeldArtIsReducedOnceTheScaleFallsAndDecodedFinerAgainWhenItRises)
{
    const auto art = entry (2);
    const auto full = fileStrip (file);
    int density = 0;
    DecodedArt::setDrawScale (2.0f);
    EXPECT_EQ (DecodedArt::image (art, density).getWidth(), 4);
    EXPECT_EQ (density, 2);

    DecodedArt::setDrawScale (1.0f);
    expectHalfOfTheBlocks (DecodedArt::image (art, density), full);
    EXPECT_EQ (density, 1);

    DecodedArt::setDrawScale (2.0f);
    const auto finer = DecodedArt::image (art, density);
    EXPECT_EQ (density, 2);
    ASSERT_EQ (finer.getBounds(), full.getBounds());
    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
            ASSERT_EQ (argbAt (finer, x, y), argbAt (full, x, y)) << x << ", " << y;
}

TEST_F (ArtDensityFiles, ArtReadPixelByPixelComesAtItsFullDensityWhateverIsHeld)
{
    const auto art = entry (2);
    DecodedArt::setDrawScale (1.0f);
    EXPECT_EQ (DecodedArt::image (art).getWidth(), 2);
    const auto full = DecodedArt::fullImage (art);
    EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (4, 8));
    EXPECT_EQ (DecodedArt::image (art).getWidth(), 2) << "the held art stays reduced";
}

TEST_F (ArtDensityFiles, ArtOfOneDensityOrWithSidesTheReductionDoesNotDivideStaysWhole)
{
    DecodedArt::setDrawScale (1.0f);
    int density = 0;
    EXPECT_EQ (DecodedArt::image (entry (1), density).getWidth(), 4);
    EXPECT_EQ (density, 1);

    test::writeBytes (file, test::pngBytes (test::gradientStrip (5, 12)));
    const Art odd{file, 2, false, std::make_shared<DecodedArt>(), 2};
    const auto held = DecodedArt::image (odd, density);
    EXPECT_EQ (held.getBounds(), juce::Rectangle<int> (5, 12));
    EXPECT_EQ (density, 2);
}
} // namespace
} // namespace halvek::drums::skin
