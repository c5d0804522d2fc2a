// Scaled sheets on the message thread: the resampler against a direct area average, slots that
// keep two geometries, grey variants, the process-wide cache's budget, and drawing.
#include "skin/sheets/ScaledSheet.h"

#include "skin/sheets/ArtOffThread.h"
#include "skin/sheets/Resample.h"
#include "tests/skin/sheets/SheetFixtures.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Makes frames from a random strip of three stacked frames and checks their pixels, where they are
// kept and when they are dropped. The usual path is useKey, which picks the slot for a geometry
// and grey amount, then frameNow, which returns the frame and leaves it in that slot. Pixels are
// held against a separately computed area average, while addresses tell a shared or kept frame
// from a new copy. Further tests look at the resampler's weights, the process-wide cache and the
// parent search that permits background work.
constexpr int frameWidth = 20;
constexpr int frameHeight = 12;
constexpr int frameCount = 3;

class ScaledSheetTest : public ::testing::Test
{
protected:
    // The cache outlives any one sheet, so it is emptied on both sides of a test: exact charges
    // and expected misses below would otherwise depend on which tests ran before.
    void SetUp() override { ScaledSheet::clearCache(); }
    void TearDown() override { ScaledSheet::clearCache(); }

    // The fixed seed gives every test the same pixels. The strip has to be declared before the
    // sheet, which is initialised from it.
    juce::Image strip = test::randomStrip (frameWidth, frameHeight * frameCount, 7);
    ScaledSheet sheet { strip, frameCount };
};

TEST_F (ScaledSheetTest, FramesMadeNowMatchADirectResampleAtEveryScale)
{
    struct Case
    {
        float scale, ox, oy;
    };
    for (const auto& c : { Case { 1.0f, 0, 0 }, Case { 1.5f, 0, 0 }, Case { 2.0f, 0, 0 }, Case { 1.5f, 0.25f, 0.5f },
                           Case { 0.5f, 0, 0 }, Case { 0.7f, 0.0625f, 0.0f } })
    {
        SCOPED_TRACE (c.scale);
        // The key's size is rounded up to hold the offset as well: scale 1.5 at 0.25, 0.5 gives
        // 30.25 by 18.5, so a frame of 31 by 19.
        const auto key = test::keyFor (frameWidth, frameHeight, c.scale, c.ox, c.oy);
        auto& slot = sheet.useKey (key, 0.0f);
        const auto frame = sheet.frameNow (slot, 1, false, 0.0f);
        EXPECT_EQ (frame.getWidth(), key.width);
        EXPECT_EQ (frame.getHeight(), key.height);
        // Frame 1 is rows 12 to 23, with neighbours on both sides, so a resample that read past
        // its own frame would pick up foreign pixels.
        const auto source = strip.getClippedImage ({ 0, frameHeight, frameWidth, frameHeight });
        test::expectMatchesDirectResample (source, frame, c.ox, c.oy, key.scaledWidth, key.scaledHeight);
    }
}

// At its own size on whole pixels a frame is drawn from the sheet's pixels, no copy made: they are
// exactly what the resample would make. Any other geometry still gets a frame of its own.
TEST_F (ScaledSheetTest, AFrameAtItsOwnSizeIsTheSheetsOwnPixels)
{
    // Returns an address, not colours: equal row pointers mean the two images share memory, which
    // equal pixels alone could not show.
    const auto rowOf = [] (const juce::Image& image, int row)
    { return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).getLinePointer (row); };
    const auto key = test::keyFor (frameWidth, frameHeight, 1.0f, 0, 0);
    auto& slot = sheet.useKey (key, 0.0f);
    const auto frame = sheet.frameNow (slot, 2, false, 0.0f);
    EXPECT_EQ (rowOf (frame, 0), rowOf (strip, 2 * frameHeight));
    const auto source = strip.getClippedImage ({0, 2 * frameHeight, frameWidth, frameHeight});
    const auto resampled = resampleFrame (source, frameWidth, frameHeight, 0, 0, frameWidth, frameHeight);
    // Compared exactly, without the one level of tolerance the other scales get, because drawing
    // the sheet's own pixels must be indistinguishable from resampling them.
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            ASSERT_EQ (frame.getPixelAt (x, y).getARGB(), resampled.getPixelAt (x, y).getARGB())
                << x << "," << y;
    // No copy was made, so there is nothing to charge to the cache.
    EXPECT_EQ (ScaledSheet::cacheCharge(), 0u);

    // Grey variants and frames drawn through a native context are copies of their own.
    EXPECT_NE (rowOf (sheet.frameNow (slot, 2, false, 0.5f), 0), rowOf (strip, 2 * frameHeight));
    EXPECT_FALSE (sheet.drawsOwnSize (key, true));
    // Each key breaks one condition: the first keeps the size but sits a quarter pixel off, the
    // second is on whole pixels but doubled.
    for (const auto& other : {test::keyFor (frameWidth, frameHeight, 1.0f, 0.25f, 0),
                              test::keyFor (frameWidth, frameHeight, 2.0f, 0, 0)})
    {
        EXPECT_FALSE (sheet.drawsOwnSize (other, false));
        auto& otherSlot = sheet.useKey (other, 0.0f);
        EXPECT_NE (rowOf (sheet.frameNow (otherSlot, 2, false, 0.0f), 0), rowOf (strip, 2 * frameHeight));
    }
}

TEST (Resample, TapTablesOfTheEdgeCases)
{
    // Each of the 50 outputs covers exactly two whole source pixels, hence two equal weights and
    // no stray third one.
    const auto halving = resampleTaps (100, 50, 0.0, 50.0);
    for (const auto& tap : halving)
    {
        ASSERT_EQ (tap.weights.size(), 2u);
        EXPECT_FLOAT_EQ (tap.weights[0], 0.5f);
        EXPECT_FLOAT_EQ (tap.weights[1], 0.5f);
    }
    // An output pixel spans 10/25 = 0.4 of a source pixel, so it touches one or two of them.
    // Output 2 covers 0.8 to 1.2 and takes half from each.
    const auto upscale = resampleTaps (10, 25, 0.0, 25.0);
    for (const auto& tap : upscale)
    {
        ASSERT_GE (tap.weights.size(), 1u);
        ASSERT_LE (tap.weights.size(), 2u);
        EXPECT_NEAR (tap.weights[0] + (tap.weights.size() > 1 ? tap.weights[1] : 0.0f), 1.0f, 1e-6);
    }
    // Ten pixels moved by half a pixel span 0.5 to 10.5 and touch eleven outputs. The end weights
    // stay at 0.5 instead of being normalised to 1, which is what makes shifted edges partly
    // transparent.
    const auto shifted = resampleTaps (10, 11, 0.5, 10.0);
    EXPECT_NEAR (shifted[0].weights[0], 0.5f, 1e-6);
    EXPECT_NEAR (shifted[10].weights[0], 0.5f, 1e-6);
}

TEST (Resample, AHalfPixelOffsetMakesTheFirstColumnHalfTransparent)
{
    juce::Image white (juce::Image::ARGB, 4, 4, false, juce::SoftwareImageType());
    white.clear (white.getBounds(), juce::Colours::white);
    // The source is opaque throughout, so alpha shows coverage alone: 255 * 0.5 = 127.5, rounded
    // to 128, in the first and last columns.
    const auto scaled = ScaledSheet::resample (white, 5, 4, 0.5f, 0.0f, 4.0f, 4.0f);
    EXPECT_EQ (scaled.getPixelAt (0, 0).getAlpha(), 128);
    EXPECT_EQ (scaled.getPixelAt (1, 0).getAlpha(), 255);
    EXPECT_EQ (scaled.getPixelAt (4, 0).getAlpha(), 128);
}

TEST_F (ScaledSheetTest, SwitchingBackToThePreviousKeyKeepsItsFrames)
{
    const auto a = test::keyFor (frameWidth, frameHeight, 1.5f);
    const auto b = test::keyFor (frameWidth, frameHeight, 2.0f);
    const auto madeA = sheet.frameNow (sheet.useKey (a, 0.0f), 2, false, 0.0f);
    // Moving to b makes a the previous slot, with its frames intact.
    sheet.frameNow (sheet.useKey (b, 0.0f), 2, false, 0.0f);
    EXPECT_TRUE (sheet.previousSlot().plain.contains (2));
    auto& again = sheet.useKey (a, 0.0f);
    ASSERT_TRUE (again.plain.contains (2));
    // The same pixel memory, so the frame was kept and not made again with equal content.
    EXPECT_EQ (again.plain.at (2).getPixelData(), madeA.getPixelData());
    const auto c = test::keyFor (frameWidth, frameHeight, 1.0f);
    // A third geometry finds no slot of its own among the two and must start empty, or frames of
    // the wrong size would be drawn under the new key.
    EXPECT_TRUE (sheet.useKey (c, 0.0f).plain.empty());
}

TEST_F (ScaledSheetTest, FramesComeBackFromTheCacheForAnotherSheetOfTheSamePixels)
{
    const auto key = test::keyFor (frameWidth, frameHeight, 1.5f);
    // frameNow also enters the frame in the process-wide cache, which is where the second sheet
    // finds it.
    const auto made = sheet.frameNow (sheet.useKey (key, 0.0f), 0, false, 0.0f);
    ScaledSheet other (strip, frameCount);
    auto& slot = other.useKey (key, 0.0f);
    other.fromCache (slot, 0, false);
    ASSERT_TRUE (slot.plain.contains (0));
    EXPECT_EQ (slot.plain.at (0).getPixelData(), made.getPixelData());
    // Frame 1 was never made. A miss leaves the slot as it was and makes nothing.
    other.fromCache (slot, 1, false);
    EXPECT_FALSE (slot.plain.contains (1));
}

TEST_F (ScaledSheetTest, GreyFramesUseLuminanceScaledByTheGreyAmount)
{
    juce::Image one (juce::Image::ARGB, 1, 1, false, juce::SoftwareImageType());
    // Full opacity keeps premultiplied and plain channel values equal, so the expected grey can be
    // worked out directly from 200, 100, 50.
    one.setPixelAt (0, 0, juce::Colour::fromRGBA (200, 100, 50, 255));
    ScaledSheet s (one, 1);
    auto& slot = s.useKey ({ 1, 1, 0, 0, 1, 1 }, 0.5f);
    const auto grey = s.frameNow (slot, 0, false, 0.5f);
    const auto p = grey.getPixelAt (0, 0);
    EXPECT_EQ (p.getAlpha(), 255);
    EXPECT_EQ (p.getRed(), 62); // (0.299 * 200 + 0.587 * 100 + 0.114 * 50) * 0.5 = 62.1
    EXPECT_EQ (p.getGreen(), 62);
    // The slot holds the coloured frame beside the grey one, and greying must not write into it.
    EXPECT_EQ (slot.plain.at (0).getPixelAt (0, 0).getRed(), 200);
    // The grey amount is baked into the pixels, so a new amount has to discard the grey frames
    // even though the geometry is unchanged.
    s.useKey ({ 1, 1, 0, 0, 1, 1 }, 0.25f);
    EXPECT_TRUE (s.currentSlot().grey.empty());
}

TEST_F (ScaledSheetTest, TheCacheKeepsItsBudgetAndLeastRecentlyUsedGoesFirst)
{
    // 16 MiB frames: six fill the 96 MiB budget. Left uncleared, so that they cost no real memory.
    const auto frame = [] { return juce::Image (juce::Image::ARGB, 2048, 2048, false, juce::SoftwareImageType()); };
    // The index goes into the key's width merely to make the keys differ; it does not describe the
    // image stored under it.
    const auto keyOf = [this] (int i) { return sheet.cacheKeyFor (0, { i, 1, 0, 0, 1, 1 }, false); };
    for (int i = 0; i < 6; ++i)
        ScaledSheet::cachePut (keyOf (i), strip, frame());
    EXPECT_EQ (ScaledSheet::cacheCharge(), ScaledSheet::cacheBudget);
    ScaledSheet::cachePut (keyOf (0), strip, frame()); // already there: no charge, no recency change
    EXPECT_EQ (ScaledSheet::cacheCharge(), ScaledSheet::cacheBudget);
    // One frame over budget, so the oldest entry goes. Key 0 is still the oldest despite its
    // second put.
    ScaledSheet::cachePut (keyOf (6), strip, frame());
    EXPECT_EQ (ScaledSheet::cacheCharge(), ScaledSheet::cacheBudget);
    EXPECT_FALSE (ScaledSheet::cacheHas (keyOf (0)));
    EXPECT_TRUE (ScaledSheet::cacheHas (keyOf (1)));
    EXPECT_TRUE (ScaledSheet::cacheHas (keyOf (6)));

    // 5200 * 5200 * 4 = 108,160,000 bytes, more than the whole budget of 100,663,296. The other
    // entries are evicted but the newest one stays, so the charge can exceed the budget while a
    // single oversized frame is held.
    const juce::Image huge (juce::Image::ARGB, 5200, 5200, false, juce::SoftwareImageType());
    ScaledSheet::cachePut (keyOf (7), strip, huge);
    EXPECT_TRUE (ScaledSheet::cacheHas (keyOf (7)));
    EXPECT_FALSE (ScaledSheet::cacheHas (keyOf (6)));
    EXPECT_EQ (ScaledSheet::cacheCharge(), 5200u * 5200u * 4u);
}

TEST_F (ScaledSheetTest, DrawCachedDrawsTheMadeFrameAndFallsBackWhenThereIsNone)
{
    juce::Image target (juce::Image::ARGB, 40, 30, true, juce::SoftwareImageType());
    const auto key = test::keyFor (frameWidth, frameHeight, 2.0f);
    {
        juce::Graphics g (target);
        sheet.useKey (key, 0.0f);
        // The slot is selected but still empty. The false result tells the caller that it has to
        // draw some other way.
        EXPECT_FALSE (sheet.drawCached (g, 0, 0, 0, 40, 24, 1.0f, 0.0f));
        const auto made = sheet.frameNow (sheet.useKey (key, 0.0f), 0, false, 0.0f);
        EXPECT_TRUE (sheet.drawCached (g, 0, 0, 0, 40, 24, 1.0f, 0.0f));
        // The target began transparent and the frame is drawn at full opacity on whole pixels, so
        // the colour must arrive unchanged.
        EXPECT_EQ (target.getPixelAt (13, 7), made.getPixelAt (13, 7));
    }
}

// Both a component and an ArtOffThread, so that a walk up the parents can come across it.
struct ArtHolder : juce::Component, ArtOffThread
{
    bool wanted = true;
    bool wantsArtOffThread() override { return wanted; }
};

TEST (ScaledSheetOffThread, TheNearestArtOffThreadParentDecides)
{
    ArtHolder holder;
    juce::Component middle, leaf, lonely;
    holder.addAndMakeVisible (middle);
    middle.addAndMakeVisible (leaf);
    // The middle component has no say of its own, so the search passes through it to the holder.
    EXPECT_TRUE (ScaledSheet::offThreadAllowed (leaf));
    // The answer is asked for anew on each call, so changing it takes effect without rebuilding
    // the tree.
    holder.wanted = false;
    EXPECT_FALSE (ScaledSheet::offThreadAllowed (leaf));
    // With no such parent the answer is no, which means frames are made on the spot.
    EXPECT_FALSE (ScaledSheet::offThreadAllowed (lonely));
}
} // namespace
} // namespace halvek
