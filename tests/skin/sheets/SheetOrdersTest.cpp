// Scaled frames made on the background pool: the same pixels as a direct resample, one job per
// key and frame, and results that outlive their component until the sheet is drawn again.
#include "skin/sheets/ScaledSheet.h"

#include "tests/skin/sheets/SheetFixtures.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
constexpr int frameWidth = 18;
constexpr int frameHeight = 10;

class SheetOrders : public ::testing::Test
{
protected:
    void SetUp() override { ScaledSheet::clearCache(); }
    void TearDown() override { ScaledSheet::clearCache(); }

    // Waits on the message thread until the sheet's background results have arrived.
    static bool waitForResults (const ScaledSheet& sheet, std::size_t count)
    {
        return test::runMessageLoopUntil ([&] { return sheet.finishedResults() >= count; }, std::chrono::seconds (30));
    }

    juce::Image strip = test::randomStrip (frameWidth, frameHeight * 2, 11);
    juce::Component view;
};

TEST_F (SheetOrders, OrderedFramesMatchADirectResampleAtScalesOneToTwo)
{
    ScaledSheet sheet (strip, 2);
    const auto source = strip.getClippedImage ({ 0, frameHeight, frameWidth, frameHeight });
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto key = test::keyFor (frameWidth, frameHeight, scale);
        sheet.useKey (key, 0.0f);
        sheet.order (view, key, 1);
        ASSERT_TRUE (waitForResults (sheet, 1));
        sheet.drain (false);
        const auto& slot = sheet.currentSlot();
        ASSERT_TRUE (slot.plain.contains (1));
        test::expectMatchesDirectResample (source, slot.plain.at (1), 0.0, 0.0, key.scaledWidth, key.scaledHeight);
        EXPECT_TRUE (ScaledSheet::cacheHas (sheet.cacheKeyFor (1, key, false)));
    }
}

TEST_F (SheetOrders, OneOrderPerKeyAndFrameUntilItIsDrained)
{
    ScaledSheet sheet (strip, 2);
    const auto key = test::keyFor (frameWidth, frameHeight, 1.5f);
    sheet.useKey (key, 0.0f);
    sheet.order (view, key, 0);
    sheet.order (view, key, 0);
    sheet.order (view, key, 7); // clamped to the last frame, a different order
    EXPECT_EQ (sheet.outstandingOrders(), 2u);
    ASSERT_TRUE (waitForResults (sheet, 2));
    sheet.drain (false);
    EXPECT_EQ (sheet.outstandingOrders(), 0u);
    EXPECT_TRUE (sheet.currentSlot().plain.contains (0));
    EXPECT_TRUE (sheet.currentSlot().plain.contains (1));
    sheet.order (view, key, 0);
    EXPECT_EQ (sheet.outstandingOrders(), 1u);
    ASSERT_TRUE (waitForResults (sheet, 1));
}

TEST_F (SheetOrders, AResultForAComponentThatIsGoneWaitsForTheNextDraw)
{
    ScaledSheet sheet (strip, 2);
    const auto key = test::keyFor (frameWidth, frameHeight, 2.0f);
    sheet.useKey (key, 0.0f);
    {
        juce::Component shortLived;
        sheet.order (shortLived, key, 1);
    }
    ASSERT_TRUE (waitForResults (sheet, 1));
    test::runMessageLoopFor (std::chrono::milliseconds (50)); // the posted repaint finds nothing
    sheet.drain (false);
    EXPECT_TRUE (sheet.currentSlot().plain.contains (1));
}

TEST_F (SheetOrders, AResultForASheetThatIsGoneIsDropped)
{
    const auto key = test::keyFor (frameWidth, frameHeight, 2.0f);
    {
        ScaledSheet sheet (strip, 2);
        sheet.useKey (key, 0.0f);
        sheet.order (view, key, 0);
    }
    // Whatever was running has finished or been dropped with the sheet's share of the pool.
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_EQ (ScaledSheet::cacheCharge(), 0u);
}
} // namespace
} // namespace halvek
