// Sheet frames drawn into a component at physical scales 1 and 2 land on the physical pixels as
// a direct area-average resample of the frame says; large frames wait for the background pool
// only where an ArtOffThread ancestor allows it.
#include "skin/sheets/ArtOffThread.h"
#include "tests/skin/sheets/SheetFixtures.h"

namespace halvek::test
{
namespace
{
// Draws sheet frames into an in-memory canvas and reads the result back, either against a direct
// resample of the source frame or through the number of orders still outstanding. The component
// handed to draw or warm decides through itself and its ancestors whether a frame may go to the
// background pool, and this host is the ancestor whose answer the tests switch. New sheets are
// used for separate cases so that frames held in one sheet's slots cannot hide work in the next.
struct Host : juce::Component, ArtOffThread
{
    bool allowed = true;
    bool wantsArtOffThread() override { return allowed; }
};

juce::Image frameOf (const juce::Image& strip, int frames, int frame)
{
    // The strip's height must be a multiple of the frame count, since the division drops any
    // remainder.
    const int h = strip.getHeight() / frames;
    return strip.getClippedImage ({ 0, frame * h, strip.getWidth(), h }).createCopy();
}

// Paints through the sheet into a transparent canvas drawn at the physical scale.
juce::Image paintAt (ScaledSheet& sheet, const juce::Component& component, float scale, int frame,
                     juce::Rectangle<float> area)
{
    // 200 physical pixels each way leave room for the largest targets: 170 by 170 at scale 1, and
    // a right edge of 2 * (10 + 30) = 80 at scale 2.
    juce::Image canvas (juce::Image::ARGB, 200, 200, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);
    // The scale reaches the sheet through the context's transform, so the area passed to draw
    // stays in component units.
    g.addTransform (juce::AffineTransform::scale (scale));
    sheet.draw (g, component, frame, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 1.0f);
    return canvas;
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // The bounds come from the first image, so both are expected to have the same size.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Alpha alone decides: a canvas that starts transparent stays at zero wherever nothing was
// painted.
bool blank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}
} // namespace

class SheetDrawingTest : public ::testing::Test
{
protected:
    // A frame left in the process-wide cache would meet a later request without an order, and the
    // order counts below are exact.
    void SetUp() override { ScaledSheet::clearCache(); }
    void TearDown() override { ScaledSheet::clearCache(); }
};

TEST_F (SheetDrawingTest, AFrameLandsOnThePhysicalPixelsAsADirectResampleAtScalesOneAndTwo)
{
    struct Case
    {
        float scale;
        float x, y, w, h; // target in component units
    };
    const Case cases[] = {
        { 1.0f, 10.0f, 20.0f, 30.0f, 16.0f },  // same size: the frame's own pixels
        { 2.0f, 10.0f, 20.0f, 30.0f, 16.0f },  // doubled
        { 1.0f, 10.5f, 20.25f, 24.0f, 13.0f }, // shrunk, on a fractional corner
        { 2.0f, 7.25f, 3.5f, 21.0f, 11.0f },   // fractional at scale 2
    };
    const auto strip = randomStrip (30, 4 * 16, 7);
    // Having no parent, this component cannot permit background work, so a single paint already
    // shows the finished frame.
    juce::Component component;
    component.setBounds (0, 0, 100, 100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << " at " << c.x << ", " << c.y);
        ScaledSheet sheet (strip, 4);
        const auto canvas = paintAt (sheet, component, c.scale, 2, { c.x, c.y, c.w, c.h });
        // The target's corner is split into a whole pixel and a fraction, and the size is rounded
        // up to include partly covered edges. For the third case, x = 10.5 gives left 10 and
        // fraction 0.5, so a width of 24 covers ceil (24.5) = 25 columns; y = 20.25 and height 13
        // cover 14 rows from row 20.
        const double px = c.x * c.scale, py = c.y * c.scale;
        const int left = (int) std::floor (px), top = (int) std::floor (py);
        const int width = (int) std::ceil (px - left + c.w * c.scale), height = (int) std::ceil (py - top + c.h * c.scale);
        // The fraction is passed on as the offset, so the partly transparent edge pixels are
        // checked along with the interior.
        expectMatchesDirectResample (frameOf (strip, 4, 2), canvas.getClippedImage ({ left, top, width, height }),
                                     px - left, py - top, c.w * c.scale, c.h * c.scale);
        EXPECT_TRUE (blank (canvas.getClippedImage ({ 0, 0, left, 200 }))) << "nothing left of the target";
    }
}

TEST_F (SheetDrawingTest, AFrameIndexBeyondTheSheetDrawsItsLastFrame)
{
    const auto strip = randomStrip (20, 10 * 10, 3);
    juce::Component component;
    component.setBounds (0, 0, 50, 50);
    ScaledSheet sheet (strip, 10);
    // Index 12 of ten frames is held to 9, the strip's rows 90 to 99.
    const auto canvas = paintAt (sheet, component, 1.0f, 12, { 0.0f, 0.0f, 20.0f, 10.0f });
    expectMatchesDirectResample (frameOf (strip, 10, 9), canvas.getClippedImage ({ 0, 0, 20, 10 }), 0, 0, 20, 10);
}

TEST_F (SheetDrawingTest, AnEmptyTargetOrSheetDrawsNothing)
{
    juce::Component component;
    component.setBounds (0, 0, 50, 50);
    ScaledSheet sheet (randomStrip (20, 10, 5), 1);
    // A width of zero has no pixels to make, even though the height is valid.
    EXPECT_TRUE (blank (paintAt (sheet, component, 1.0f, 0, { 5.0f, 5.0f, 0.0f, 10.0f })));
    // A null image gives the sheet no frame to scale, and drawing it must still be harmless to the
    // canvas.
    ScaledSheet none (juce::Image(), 1);
    EXPECT_TRUE (blank (paintAt (none, component, 1.0f, 0, { 5.0f, 5.0f, 10.0f, 10.0f })));
}

TEST_F (SheetDrawingTest, LargeFramesGoToThePoolOnlyWhereAnArtOffThreadAncestorAllowsIt)
{
    Host host;
    host.setBounds (0, 0, 300, 300);
    juce::Component child;
    host.addAndMakeVisible (child);
    child.setBounds (0, 0, 200, 200);
    const auto big = randomStrip (170, 170, 9); // 28900 pixels: above the on-the-spot limit
    const auto small = randomStrip (200, 100, 9); // 20000 pixels

    ScaledSheet ordered (big, 1);
    // At half size the sheet's own pixels cannot be used, so a frame has to be made. The limit
    // concerns the source frame's pixels: the target is only 85 * 85 = 7225, fewer than the 20000
    // of the small frame that is made at once.
    const auto standIn = paintAt (ordered, child, 1.0f, 0, { 0.0f, 0.0f, 85.0f, 85.0f });
    EXPECT_EQ (ordered.outstandingOrders(), 1u) << "a large frame is ordered";
    EXPECT_FALSE (blank (standIn)) << "the unscaled frame stands in meanwhile";

    ScaledSheet onTheSpot (small, 1);
    // The host still allows background work here, so size is the only reason that no order is
    // placed.
    paintAt (onTheSpot, child, 1.0f, 0, { 0.0f, 0.0f, 50.0f, 25.0f });
    EXPECT_EQ (onTheSpot.outstandingOrders(), 0u) << "small frames are always made at once";

    host.allowed = false;
    ScaledSheet refused (big, 1);
    // Drawn at its own size, so the canvas can be compared with the source pixel for pixel.
    const auto canvas = paintAt (refused, child, 1.0f, 0, { 0.0f, 0.0f, 170.0f, 170.0f });
    EXPECT_EQ (refused.outstandingOrders(), 0u);
    EXPECT_TRUE (samePixels (big, canvas.getClippedImage ({ 0, 0, 170, 170 }))) << "made at once, at its own size";

    juce::Component alone;
    alone.setBounds (0, 0, 100, 100);
    ScaledSheet orphan (big, 1);
    // Half size again, as in the ordered case, but with no ancestor to ask.
    paintAt (orphan, alone, 1.0f, 0, { 0.0f, 0.0f, 85.0f, 85.0f });
    EXPECT_EQ (orphan.outstandingOrders(), 0u) << "without an ArtOffThread ancestor frames are made at once";
}

TEST_F (SheetDrawingTest, WarmOrdersAFrameOnceAndNotWhenTheCacheHasIt)
{
    Host host;
    host.setBounds (0, 0, 300, 300);
    const auto big = randomStrip (170, 170, 11);
    // warm needs a context to learn the physical scale. The canvas can be smaller than the 85 by
    // 85 target, as its pixels are not examined.
    juce::Image canvas (juce::Image::ARGB, 50, 50, true, juce::SoftwareImageType());
    juce::Graphics g (canvas);

    ScaledSheet sheet (big, 1);
    sheet.warm (g, host, 0, 0.0f, 0.0f, 85.0f, 85.0f);
    // The first order is still pending, and the repeat must recognise it instead of queuing the
    // same work twice.
    sheet.warm (g, host, 0, 0.0f, 0.0f, 85.0f, 85.0f);
    EXPECT_EQ (sheet.outstandingOrders(), 1u);

    ScaledSheet cached (big, 1);
    // Scale 0.5 of 170 is 85 with no offset, the same geometry that warm asks for below. Any
    // difference in the key would miss the cache and place an order.
    auto& slot = cached.useKey (keyFor (170, 170, 0.5f), 0.0f);
    cached.frameNow (slot, 0, false, 0.0f);
    ScaledSheet again (big, 1);
    again.warm (g, host, 0, 0.0f, 0.0f, 85.0f, 85.0f);
    EXPECT_EQ (again.outstandingOrders(), 0u) << "the process-wide cache holds that frame already";

    host.allowed = false;
    ScaledSheet refused (big, 1);
    // A size of 40 has not been made before, so the missing order comes from the host's refusal
    // and not from a cache hit.
    refused.warm (g, host, 0, 0.0f, 0.0f, 40.0f, 40.0f);
    EXPECT_EQ (refused.outstandingOrders(), 0u);
}
} // namespace halvek::test
