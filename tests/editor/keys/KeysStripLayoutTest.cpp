// The strip's layout and menus without a kit: the first layout's range, octave scrolling limits,
// zoom pills, a strip too narrow for the keyboard, and the drum-map menu's kit and user maps.
#include "editor/menu/MenuAutomation.h"
#include "tests/editor/keys/StripHost.h"
#include "tests/processor/drum/TestDrumProcessor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek::drums::testing
{
namespace
{
// The strip sits on a processor that has loaded no kit, so its labels start without pieces and the
// range limits come from the layout alone.
class KeysStripLayoutTest : public halvek::test::IsolatedTest
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<TestDrumProcessor> (testProduct());
        // Set before the strip is built, so that its first layout starts from zoom 0, which gives
        // eight octaves at this width.
        processor->state_.keysZoom.set (0);
        host = std::make_unique<StripHost> (*processor, 1100, 96);
        tick();
    }
    void TearDown() override
    {
        host.reset(); // before the processor it shows
        processor.reset();
    }
    void tick()
    {
        now += 16.0;
        host->strip.tick (now);
    }

    std::unique_ptr<TestDrumProcessor> processor;
    std::unique_ptr<StripHost> host;
    double now = 1000.0;
};

TEST_F (KeysStripLayoutTest, TheFirstLayoutShowsEightOctavesFromTheBottomAndScrollsToTheLimit)
{
    auto& strip = host->strip;
    EXPECT_EQ (strip.octavesShown, 8);
    EXPECT_EQ (strip.keyboard.getRangeStart(), 0);
    // Eight octaves of 12 notes are 96 notes, 0 to 95.
    EXPECT_EQ (strip.keyboard.getRangeEnd(), 95);
    EXPECT_FALSE (strip.octaveDown.isEnabled());
    EXPECT_EQ (strip.keyboard.getBounds(), juce::Rectangle<int> (144, 1, 1100 - 126 - 160, 94));
    // The keyboard is 1100 - 126 - 160 = 814 wide and eight octaves have 56 white keys, so each is
    // about 14.5 wide, not a whole number.
    EXPECT_FLOAT_EQ (strip.keyboard.getKeyWidth(), 814.0f / 56.0f) << "white keys fill the keyboard";
    EXPECT_EQ (strip.zoomOutPill.getBounds(), juce::Rectangle<int> (1100 - 126 + 10 + 22 + 4, 50, 33, 27));

    // Each click moves the range by 12 notes: two reach 24, where 24 + 95 = 119, and the other two
    // must change nothing.
    for (int i = 0; i < 4; ++i)
        host->clickOn ("keys.octaveUp");
    EXPECT_EQ (strip.keyboard.getRangeStart(), 24) << "without labels the range ends at note 119";
    EXPECT_FALSE (strip.octaveUp.isEnabled());
    host->clickOn ("keys.octaveDown");
    EXPECT_EQ (strip.keyboard.getRangeStart(), 12);
    EXPECT_TRUE (strip.octaveDown.isEnabled());

    // A piece on note 125 raises the limit: the range may reach the top note, cut at 127.
    strip.labels[125] = "bell";
    // The label was written by hand, so the layout has to be run again to work out the new limit.
    strip.layout();
    // From 12, two clicks reach 36. Eight octaves from there would end at 131, so the end is cut
    // to 127, the highest MIDI note.
    for (int i = 0; i < 4; ++i)
        host->clickOn ("keys.octaveUp");
    EXPECT_EQ (strip.keyboard.getRangeStart(), 36);
    EXPECT_EQ (strip.keyboard.getRangeEnd(), 127);
    EXPECT_FALSE (strip.octaveUp.isEnabled());
}

TEST_F (KeysStripLayoutTest, ZoomPillsStepOneOctaveWithinThreeToTen)
{
    auto& strip = host->strip;
    // Two clicks go from 8 to 10 octaves; the other two check that neither the strip nor the
    // stored setting runs past the limit.
    for (int i = 0; i < 4; ++i)
    {
        host->clickOn ("keys.zoomOut");
        tick();
    }
    EXPECT_EQ (strip.octavesShown, 10);
    EXPECT_EQ (processor->state_.keysZoom.get(), 10) << "the setting stays at 10";
    EXPECT_FALSE (strip.zoomOutPill.isEnabled());
    // Seven clicks go from 10 down to 3, and two more must leave it there.
    for (int i = 0; i < 9; ++i)
    {
        host->clickOn ("keys.zoomIn");
        tick();
    }
    EXPECT_EQ (strip.octavesShown, 3);
    EXPECT_FALSE (strip.zoomInPill.isEnabled());
    EXPECT_TRUE (strip.zoomOutPill.isEnabled());
}

TEST_F (KeysStripLayoutTest, ANarrowStripPlacesOnlyItsLeftPart)
{
    auto& strip = host->strip;
    const auto keyboardBefore = strip.keyboard.getBounds();
    // At 280 the keyboard's width would be 280 - 126 - 160 = -6, so it keeps its earlier bounds,
    // while the pedal and the pills on the left are still placed.
    strip.setBounds (0, 0, 280, 96);
    EXPECT_EQ (strip.keyboard.getBounds(), keyboardBefore);
    EXPECT_EQ (strip.pedal.getBounds(), juce::Rectangle<int> (102, 8, 16, 80));
    EXPECT_EQ (strip.learnPill.getBounds(), juce::Rectangle<int> (46, 19, 52, 27));
    EXPECT_EQ (strip.invertPill.getBounds(), juce::Rectangle<int> (46, 50, 52, 27));
}

TEST_F (KeysStripLayoutTest, TheDrumMapMenuListsUserMapsSortedOrSaysNoKitIsLoaded)
{
    host->clickOn ("keys.map");
    auto entries = e2e::openMenuEntries();
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].path, "No kit loaded");
    EXPECT_FALSE (entries[0].enabled);
    juce::PopupMenu::dismissAllActiveMenus();

    const auto folder = env.root().getChildFile ("maps");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Rock.kirumap").replaceWithText ("{}"));
    ASSERT_TRUE (folder.getChildFile ("beta.hmap").replaceWithText ("{}"));
    ASSERT_TRUE (folder.getChildFile ("Zulu.hmap").replaceWithText ("{}"));
    // A folder with a map's extension must not be listed as a map.
    ASSERT_TRUE (folder.getChildFile ("sub.hmap").createDirectory());
    processor->surface.drumMaps.userMapsFolder = folder;
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (700)); // past the chooser's re-open guard
    host->clickOn ("keys.map");
    entries = e2e::openMenuEntries();
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back (e.path.toStdString());
    // Capitals sort before small letters, so "beta" comes after "Zulu".
    EXPECT_EQ (names, (std::vector<std::string>{"Rock", "Zulu", "beta"}));
    // Listing the maps also renamed the .kirumap file to .hmap, so the old name is gone from the
    // disk.
    EXPECT_TRUE (folder.getChildFile ("Rock.hmap").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Rock.kirumap").exists());
}
} // namespace
} // namespace halvek::drums::testing
