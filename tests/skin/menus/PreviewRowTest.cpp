// Audition rows: the icon area, what a click, a release elsewhere and Return or Space do, the
// 250 ms guard on an injected clock, the 30 Hz poll, the tooltip, and the icon's colours and glyph
// checked by pixels.
#include "skin/menus/PreviewRow.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// Swaps the clock that PreviewRow reads for one the test sets by hand. The installed lambda holds
// a pointer to this object, so it has to stay alive for as long as a row may ask the time.
struct ManualClock
{
    // Starts at 1000, so a case can write the moment it wants as 1000 plus the elapsed
    // milliseconds.
    juce::uint32 now = 1000;
    ManualClock()
    {
        PreviewRow::clock() = [this] { return now; };
    }
    ~ManualClock()
    {
        // The clock is reached through a static function, so without this later tests would read
        // now through a pointer to a destroyed object.
        PreviewRow::clock() = [] { return juce::Time::getMillisecondCounter(); };
    }
};

// Counts picks instead of asking a menu window to close.
struct CountingRow : PreviewRow
{
    using PreviewRow::PreviewRow;
    int triggered = 0;
    void trigger() override { ++triggered; }
    // Draws the icon and nothing else, so a coloured or opaque pixel in a rendered image can only
    // come from the icon.
    void paint (juce::Graphics& g) override { drawPlayIcon (g); }
};

struct PreviewRowTest : ::testing::Test
{
    // Declared before the row, as are the two values below: members are built in this order and
    // destroyed in reverse, so what the row's callbacks refer to outlives the row.
    ManualClock clock;
    int previews = 0;
    bool playing = false;
    // The third argument is the audition and is counted; the fourth tells the row whether that
    // audition is sounding. The pick action stays empty because trigger is overridden.
    CountingRow row{"Snare 2", [] {}, [this] { ++previews; }, [this] { return playing; }};

    PreviewRowTest() { row.setSize (200, 31); }

    // Builds an event in the row's own coordinates, with press and current position equal, so it
    // reads as a plain move or click and not as a drag.
    juce::MouseEvent mouseAt (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, &row, &row, now, p.toFloat(), now, 1, false);
    }

    juce::Image render()
    {
        // Cleared to transparent, so a pixel with any alpha was painted by the row.
        juce::Image image (juce::Image::ARGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (image);
        row.paintEntireComponent (g, false);
        return image;
    }
};

TEST (PreviewRowPlain, ARowWithoutAuditionIsAnOrdinaryItem)
{
    juce::LookAndFeel_V4 look;
    // With no audition callback the row has to fall back to the behaviour of a normal menu item.
    PreviewRow plain ("Kick", [] {}, {}, {});
    plain.setLookAndFeel (&look);
    plain.setSize (200, 31);
    EXPECT_TRUE (plain.isTriggeredAutomatically());
    EXPECT_TRUE (plain.iconArea().isEmpty());
    // An empty rectangle contains no point, not even its own corner, so a click at that corner
    // cannot be taken for a click on the icon.
    EXPECT_FALSE (plain.iconArea().contains (plain.iconArea().getPosition()));
    EXPECT_FALSE (plain.hasTimerAndListeners());
    int w = 0, h = 0, lw = 0, lh = 0;
    plain.getIdealSize (w, h);
    look.getIdealPopupMenuItemSize ("Kick", false, -1, lw, lh);
    EXPECT_EQ (w, lw);
    plain.setLookAndFeel (nullptr);
}

TEST_F (PreviewRowTest, IconSitsAtTheRightEndAndReservesWidth)
{
    EXPECT_FALSE (row.isTriggeredAutomatically());
    EXPECT_TRUE (row.hasTimerAndListeners());
    // The 26-pixel square ends 5 pixels before the right edge, 200 - 5 - 26 = 169, and is centred
    // in height: (31 - 26) / 2 gives 2 in whole numbers.
    EXPECT_EQ (row.iconArea(), juce::Rectangle<int> (169, 2, 26, 26));
    row.setSize (200, 24);
    EXPECT_EQ (row.iconArea(), juce::Rectangle<int> (169, -1, 26, 26)) << "(24 - 26) / 2 rounds toward zero";
    int w = 0, h = 0, lw = 0, lh = 0;
    row.getIdealSize (w, h);
    row.getLookAndFeel().getIdealPopupMenuItemSize ("Snare 2", false, -1, lw, lh);
    EXPECT_EQ (w, lw + 30);
}

TEST_F (PreviewRowTest, AClickOnTheIconAuditionsAndBesideItPicks)
{
    // Inside the icon, which covers x 169 to 194 and y 2 to 27 in a row 31 high.
    row.clickAt ({180, 15});
    EXPECT_EQ (previews, 1);
    EXPECT_EQ (row.triggered, 0);
    row.clickAt ({40, 15});
    EXPECT_EQ (row.triggered, 1);
    row.clickAt ({40, 40});
    row.clickAt ({-1, 15});
    EXPECT_EQ (row.triggered, 1) << "outside the row";
    EXPECT_EQ (previews, 1);
}

TEST_F (PreviewRowTest, AReleaseElsewherePicksOnlyAfter250Milliseconds)
{
    // The guard starts counting here, with the clock at 1000. The row stays highlighted through
    // all the cases, so each one measures from this same moment.
    row.setHighlighted (true);
    const struct
    {
        juce::uint32 after;
        juce::Point<int> at;
        int picks;
    } cases[]{
        {200, {40, 15}, 0}, {249, {40, 15}, 0},  {250, {40, 15}, 1},
        {300, {40, 15}, 1}, {300, {180, 15}, 0}, // on the icon
        {300, {40, 35}, 0},                      // below the row
    };
    // The limit itself counts as elapsed: 249 ms is refused and 250 ms picks. The last two cases
    // are past the guard, so only their position can refuse them.
    for (const auto& c : cases)
    {
        row.triggered = 0;
        clock.now = 1000 + c.after;
        row.releaseAt (c.at);
        EXPECT_EQ (row.triggered, c.picks) << c.after << " ms at " << c.at.toString();
    }
    // The clock still stands at 1300, so the guard has run out and only the missing highlight can
    // hold the release back.
    row.setHighlighted (false);
    row.triggered = 0;
    row.releaseAt ({40, 15});
    EXPECT_EQ (row.triggered, 0) << "not highlighted";
}

TEST (PreviewRowClock, TheGuardSurvivesTheCounterWrapping)
{
    ManualClock clock;
    // 256 ms before the 32-bit counter wraps. Elapsed time has to come from an unsigned
    // subtraction: comparing against start + 250 = 0xfffffffa would refuse the later time 0x30.
    clock.now = 0xffffff00u;
    CountingRow row (
        "x", [] {}, [] {}, {});
    row.setSize (200, 31);
    row.setHighlighted (true);
    clock.now = 0x00000030u; // 0x130 = 304 ms later
    row.releaseAt ({40, 15});
    EXPECT_EQ (row.triggered, 1);
}

TEST_F (PreviewRowTest, HoldingAKeyPicksOnce)
{
    row.setHighlighted (true);
    // The arguments are the states of Return and Space, and the result tells whether the row was
    // picked. A pick needs a key to go from up to down, so a held key counts once until it is
    // released.
    EXPECT_TRUE (row.keysChanged (false, true));
    EXPECT_FALSE (row.keysChanged (false, true)) << "held: no repeat";
    EXPECT_FALSE (row.keysChanged (false, false));
    EXPECT_TRUE (row.keysChanged (false, true));
    EXPECT_TRUE (row.keysChanged (true, true)) << "Return went down";
    EXPECT_EQ (row.triggered, 3);
    row.setHighlighted (false);
    // Releasing Space first makes the next call a fresh press, so only the missing highlight can
    // refuse it.
    EXPECT_FALSE (row.keysChanged (false, false));
    EXPECT_FALSE (row.keysChanged (true, false));
    EXPECT_EQ (row.triggered, 3);
}

TEST_F (PreviewRowTest, TooltipAndPollFollowThePointerAndTheAudition)
{
    EXPECT_EQ (row.getTooltip(), "");
    row.mouseMove (mouseAt ({180, 15}));
    EXPECT_TRUE (row.isHovered());
    EXPECT_EQ (row.getTooltip(), "Audition");
    row.mouseExit (mouseAt ({300, 15}));
    EXPECT_EQ (row.getTooltip(), "");

    EXPECT_FALSE (row.isShowingStop());
    playing = true;
    // Called directly in place of the running timer, so the test needs no message loop to see the
    // state change.
    row.timerCallback();
    EXPECT_TRUE (row.isShowingStop());
    playing = false;
    row.timerCallback();
    EXPECT_FALSE (row.isShowingStop()) << "an audition that ended on its own";
}

TEST_F (PreviewRowTest, IconIsGreyPlayWhenIdleAndGoldStopWhilePlaying)
{
    // Pixels covering design units x 13.3-15.8, y 8.2-10.7 of the 24-unit icon (19 pixels from 3.5
    // pixels in): the stroked stop square (9-15 plus 0.75) fills them, the play triangle (its apex
    // at 15.9, 12) only touches their lower left.
    const auto corner = row.iconArea().getPosition() + juce::Point<int> (14, 10);
    // Sums the alpha of a 2 by 2 block, so full cover is 4 * 255 = 1020.
    const auto cover = [corner] (const juce::Image& image)
    {
        int sum = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                sum += image.getPixelAt (corner.x + x, corner.y + y).getAlpha();
        return sum;
    };
    // Counts exact matches only. Pixels smoothed at the glyph's edge have a lower alpha and drop
    // out, so the tests ask for more than 10 and not for an exact number.
    const auto count = [] (const juce::Image& image, juce::uint32 argb)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getARGB() == argb;
        return n;
    };

    auto idle = render();
    EXPECT_GT (count (idle, PreviewRow::idleColour), 10);
    EXPECT_EQ (count (idle, PreviewRow::accentColour), 0);

    playing = true;
    auto stop = render();
    EXPECT_GT (count (stop, PreviewRow::accentColour), 10);
    EXPECT_EQ (count (stop, PreviewRow::idleColour), 0);
    EXPECT_GT (cover (stop), 3 * 255) << "stop square";
    EXPECT_GT (cover (stop), 2 * cover (idle)) << "the play triangle only touches them";
    // Stops at 160, short of the icon's left edge at 169.
    for (int y = 0; y < stop.getHeight(); ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ (stop.getPixelAt (x, y).getAlpha(), 0) << "the icon stays in its square";

    playing = false;
    // Nothing is playing now, so the hover alone has to bring the accent colour.
    row.mouseMove (mouseAt ({180, 15}));
    EXPECT_GT (count (render(), PreviewRow::accentColour), 10) << "hovered";
}
} // namespace
} // namespace halvek::drums::skin
