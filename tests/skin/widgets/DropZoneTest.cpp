// The drop zone: the waveform overview worked out column by column, the cursor and label, its art
// before and after a load, one WAV file dropped through the window (anything else refused), and
// presses reported at once or handed to the parent.
#include "skin/widgets/DropZone.h"
#include "tests/skin/widgets/WidgetFixtures.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::skin
{
namespace
{
using namespace test;

const juce::Colour wave (0xff40e0ff), back (0xff000000);

// The height of column x drawn in the wave colour (pixels more than half covered), and its top row.
std::pair<int, int> column (const juce::Image& image, int x)
{
    int height = 0, top = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getGreen() > wave.getGreen() / 2)
        {
            ++height;
            if (top < 0)
                top = y;
        }
    return { height, top };
}

std::unique_ptr<DropZone> zone (int w, int h)
{
    juce::Image black (juce::Image::ARGB, w, h, true);
    black.clear (black.getBounds(), back);
    auto z = std::make_unique<DropZone> (std::make_shared<ScaledSheet> (black, 1), nullptr);
    z->waveColour = wave;
    z->setBounds (0, 0, w, h);
    return z;
}

TEST (DropZone, TheWaveformSpreadsOrPoolsPeaksOverColumnsAndTheLoudestFillsNinetyPercent)
{
    struct Case
    {
        std::vector<float> peaks;
        std::vector<int> heights; // per column of a zone 6 x 20
    };
    // scale = 0.45 x 20 / loudest; a column is 2 x e x scale high (at least 1), centred.
    const Case cases[] = {
        { { 1.0f, 0.5f, 0.25f }, { 18, 18, 9, 9, 4, 4 } }, // every peak twice; 4.5 centred covers 4 rows
        { { 0.1f, 0.2f, 0.4f, 0.3f, 0.0f, 0.05f, 0.2f, 0.1f, 0.3f, 0.3f, 0.2f, 0.1f }, { 9, 18, 2, 9, 14, 9 } },
        { { 0.0f, 0.0f, 0.0f }, { 1, 1, 1, 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        auto z = zone (6, 20);
        z->update (c.peaks, {}, -1.0);
        const auto image = drawn (*z);
        for (int x = 0; x < 6; ++x)
        {
            const auto [height, top] = column (image, x);
            EXPECT_NEAR (height, c.heights[(std::size_t) x], 1) << "column " << x;
            if (height > 1)
            {
                EXPECT_NEAR (top + height / 2.0, 10.0, 1.0) << "centred, column " << x;
            }
        }
    }
    auto z = zone (6, 20);
    z->update ({ 0.0f, 0.0f, 0.0f }, {}, -1.0);
    EXPECT_EQ (column (drawn (*z), 0).second, 10) << "silence is one pixel at mid-height";
}

TEST (DropZone, TheCursorAndLabelShowAndTheLoadedArtReplacesTheEmptyOne)
{
    juce::Image empty (juce::Image::ARGB, 40, 20, true), loaded (juce::Image::ARGB, 40, 20, true);
    empty.clear (empty.getBounds(), frameColour (0));
    loaded.clear (loaded.getBounds(), frameColour (1));
    DropZone z (std::make_shared<ScaledSheet> (empty, 1), std::make_shared<ScaledSheet> (loaded, 1));
    z.setBounds (0, 0, 40, 20);
    z.cursorColour = juce::Colours::red;
    EXPECT_EQ (shownFrame (drawn (z), 2), 0);
    z.update ({}, "kick.wav", 0.5);
    const auto image = drawn (z);
    EXPECT_EQ (image.getPixelAt (20, 5), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (2, 2), frameColour (1));
    z.labelColour = juce::Colours::white;
    z.labelAt = { 22, 4 };
    z.update ({}, "kick.wav", -1.0);
    int textLeft = 40;
    const auto labelled = drawn (z);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (labelled.getPixelAt (x, y).getBrightness() > 0.9f)
                textLeft = std::min (textLeft, x);
    EXPECT_GE (textLeft, 22);
    EXPECT_LT (textLeft, 26);
}

TEST (DropZone, AcceptsExactlyOneWavFileWhateverItsCase)
{
    auto z = zone (4, 4);
    EXPECT_TRUE (z->isInterestedInFileDrag ({ "/a/kick.wav" }));
    EXPECT_TRUE (z->isInterestedInFileDrag ({ "/a/KICK.WAVE" }));
    EXPECT_FALSE (z->isInterestedInFileDrag ({ "/a/kick.aif" }));
    EXPECT_FALSE (z->isInterestedInFileDrag ({ "/a/kick" }));
    EXPECT_FALSE (z->isInterestedInFileDrag ({ "/a/kick.wav", "/a/snare.wav" }));
}

class ZoneInWindow : public ::testing::Test
{
protected:
    ZoneInWindow()
    {
        z->setBounds (10, 10, 60, 30);
        z->onFileDropped = [this] (const std::string& path) { dropped.push_back (path); };
        z->onClick = [this] { ++clicks; };
        window.addAndMakeVisible (*z);
    }

    bool drop (const juce::StringArray& files)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = window.centreOf (*z).toInt();
        // As the system does: a drag the target refuses ends with an exit, not a drop.
        if (! window.getPeer()->handleDragMove (info))
        {
            window.getPeer()->handleDragExit (info);
            return false;
        }
        const bool taken = window.getPeer()->handleDragDrop (info);
        halvek::test::runMessageLoopFor (std::chrono::milliseconds (50));
        return taken;
    }

    WidgetWindow window { 100, 60 };
    std::unique_ptr<DropZone> z = zone (60, 30);
    std::vector<std::string> dropped;
    int clicks = 0;
};

TEST_F (ZoneInWindow, ADroppedWavFileReachesTheCallbackAndOtherDropsAreRefused)
{
    EXPECT_FALSE (drop ({ "/samples/a.wav", "/samples/b.wav" }));
    EXPECT_FALSE (drop ({ "/samples/loop.aiff" }));
    EXPECT_TRUE (dropped.empty());
    EXPECT_TRUE (drop ({ "/samples/Kick Hard.WAV" }));
    ASSERT_EQ (dropped.size(), 1u);
    EXPECT_EQ (dropped[0], "/samples/Kick Hard.WAV");
}

TEST_F (ZoneInWindow, APressReportsAtOnceAndARightPressGoesToTheParentOnly)
{
    const auto at = window.centreOf (*z);
    window.mouse.press (at);
    EXPECT_EQ (clicks, 1) << "on the press, not the release";
    window.mouse.release (at);
    EXPECT_EQ (clicks, 1);
    window.mouse.press (at, true);
    window.mouse.release (at);
    EXPECT_EQ (clicks, 1);
    ASSERT_EQ (window.parentPresses.size(), 1u);
    EXPECT_EQ (window.parentPresses[0], at);
}
} // namespace
} // namespace halvek::drums::skin
