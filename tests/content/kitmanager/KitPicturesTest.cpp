// The Kit Manager's pictures are decoded while a page holds them and dropped once none does, so
// a program whose page is hidden does not keep them resident.
#include "content/kitmanager/KitPictures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
const kiru::KitPictures* waitForPictures()
{
    for (int i = 0; i < 2000; ++i)
    {
        if (const auto* pictures = kiru::kitPictures())
            return pictures;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return nullptr;
}

TEST (KitPictures, DecodedPicturesOfBothKitsAtTheirSizes)
{
    const auto* pictures = waitForPictures();
    ASSERT_NE (pictures, nullptr);
    for (const auto* kit : {"TeskGrande", "TeskGroove"})
    {
        EXPECT_EQ (kiru::pictureFor (kiru::PictureSize::large, kit).getBounds(),
                   juce::Rectangle<int> (1000, 630))
            << kit;
        EXPECT_EQ (kiru::pictureFor (kiru::PictureSize::tile, kit).getBounds(),
                   juce::Rectangle<int> (520, 306))
            << kit;
    }
}

TEST (KitPictures, KeptWhileAPageHoldsThemAndDroppedWhenTheLastLetsGo)
{
    kiru::holdKitPictures (true);
    kiru::holdKitPictures (true);
    ASSERT_NE (waitForPictures(), nullptr);

    kiru::holdKitPictures (false);
    kiru::dropUnheldKitPictures();
    EXPECT_NE (kiru::kitPictures(), nullptr) << "one page still holds them";

    kiru::holdKitPictures (false);
    // Dropped: asking again starts a new decoding, not ready at once.
    EXPECT_EQ (kiru::kitPictures(), nullptr);
    EXPECT_FALSE (kiru::pictureFor (kiru::PictureSize::tile, "TeskGroove").isValid());
    EXPECT_NE (waitForPictures(), nullptr) << "decoded again when asked";
}

TEST (KitPictures, AnUnheldDecodingStillRunningIsDroppedOnceFinished)
{
    (void)kiru::kitPictures();
    kiru::dropUnheldKitPictures(); // still running: left to finish
    ASSERT_NE (waitForPictures(), nullptr);
    kiru::dropUnheldKitPictures();
    EXPECT_EQ (kiru::kitPictures(), nullptr);
    (void)waitForPictures(); // nothing left running when the test ends
}
} // namespace
