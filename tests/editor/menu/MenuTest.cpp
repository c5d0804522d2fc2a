// The typed menu model, inspected unshown through the popup it builds: item numbers, automatic
// separators, ticked folders, custom rows, automation records and what a result number does.
#include "editor/menu/Menu.h"
#include "editor/menu/LinkRow.h"
#include "editor/look/LookAndFeel.h"
#include "editor/shell/TestId.h"
#include "tests/editor/support/PopupDescription.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
using IntMenu = Menu<int>;

using test::describe;
using test::Lines;

// Counts every row the iterator yields, separators and headings included, so the index is the
// row's place in the popup and not its item number. The row must be a folder, because its submenu
// pointer is dereferenced unchecked. The reference points into the popup, which has to outlive it.
const juce::PopupMenu& subMenuAt (const juce::PopupMenu& popup, int index)
{
    juce::PopupMenu::MenuItemIterator it (popup);
    for (int i = 0; it.next(); ++i)
        if (i == index)
            return *it.getItem().subMenu;
    // Running out of rows throws, which gtest reports as a failure of the test, as there is no
    // menu to return a reference to.
    throw std::runtime_error ("no such item");
}

TEST (Menu, NumbersRowsDepthFirstAndMapsThemBack)
{
    IntMenu menu;
    menu.add ("A", 10);
    menu.addFolder ("F").add ("B", 20);
    int actions = 0;
    // C gets number 3 because B, inside the folder, is numbered first. The folder row itself takes
    // no number.
    menu.addAction ("C", [&] { ++actions; });

    IntMenu::Registry registry;
    const auto popup = menu.buildPopup (registry);
    EXPECT_EQ (describe (popup), (Lines{"1:A", "F>", "3:C"}));
    EXPECT_EQ (describe (subMenuAt (popup, 1)), (Lines{"2:B"}));
    // Only value rows are in this map. Number 3 is an action and is registered separately, so a
    // result number belongs to one map or the other.
    EXPECT_EQ (registry.values, (std::map<int, int>{{1, 10}, {2, 20}}));
    EXPECT_EQ (registry.actions.count (3), 1u);

    std::vector<int> picks;
    const IntMenu::OnResult onResult = [&] (const int& v) { picks.push_back (v); };
    IntMenu::picked (registry, onResult, 2);
    IntMenu::picked (registry, onResult, 3);
    // No row has number 99, so neither the list nor the counter may change.
    IntMenu::picked (registry, onResult, 99);
    // Row 1 is a real value row, but the callback is empty. Calling an empty std::function would
    // throw, so this pick has to be dropped quietly.
    IntMenu::picked (registry, {}, 1);
    EXPECT_EQ (picks, std::vector<int> ({20}));
    EXPECT_EQ (actions, 1);
}

TEST (Menu, SeparatorsAreNeverFirstNorDoubled)
{
    // Each case gets a fresh menu and registry, so its numbers start at 1 and no separator carries
    // over from the case before.
    const auto build = [] (const std::function<void (IntMenu&)>& fill)
    {
        IntMenu menu;
        menu.separateFolders = true;
        fill (menu);
        IntMenu::Registry registry;
        return describe (menu.buildPopup (registry));
    };
    EXPECT_EQ (build (
                   [] (IntMenu& m)
                   {
                       m.add ("v", 1);
                       m.addFolder ("F").add ("x", 2);
                   }),
               (Lines{"1:v", "---", "F>"}));
    EXPECT_EQ (build (
                   [] (IntMenu& m)
                   {
                       m.addFolder ("F").add ("x", 2);
                       m.add ("v", 1);
                   }),
               (Lines{"F>", "---", "2:v"}));
    // The action between the value row and the folder keeps the automatic separator away: it
    // appears only where a value row and a folder touch.
    EXPECT_EQ (build (
                   [] (IntMenu& m)
                   {
                       m.add ("v", 1);
                       m.addAction ("a", [] {});
                       m.addFolder ("F").add ("x", 2);
                   }),
               (Lines{"1:v", "2:a", "F>"}));
    // The leading separator disappears since nothing precedes it, and the two in the middle
    // collapse into one. Asking for separators by hand is therefore harmless at the start and in a
    // row.
    EXPECT_EQ (build (
                   [] (IntMenu& m)
                   {
                       m.addSeparator();
                       m.addFolder ("F").add ("x", 1);
                       m.addSeparator();
                       m.addSeparator();
                       m.addHeading ("H");
                       m.add ("v", 2);
                   }),
               (Lines{"F>", "---", "[H]", "2:v"}));
}

TEST (Menu, FoldersAreTickedOnlyAboveATickedValueRow)
{
    IntMenu menu;
    menu.tickFolders = true;
    // The action row is itself ticked, yet its folder must stay unticked: only value rows pass
    // their tick upwards.
    menu.addFolder ("Actions").addAction (
        "a", [] {}, true, true);
    // The tick on x climbs through both levels, so Inner and Outer are each ticked.
    menu.addFolder ("Outer").addFolder ("Inner").add ("x", 1, true);
    menu.addFolder ("Plain").add ("y", 2);
    IntMenu::Registry registry;
    const auto popup = menu.buildPopup (registry);
    EXPECT_EQ (describe (popup), (Lines{"Actions>", "Outer> v", "Plain>"}));
    EXPECT_EQ (describe (subMenuAt (popup, 1)), (Lines{"Inner> v"}));

    menu.tickFolders = false;
    IntMenu::Registry again;
    EXPECT_EQ (describe (menu.buildPopup (again)), (Lines{"Actions>", "Outer>", "Plain>"}))
        << "only the shown menu's flag decides its own rows";
}

TEST (Menu, ActionRowsWithATestIdOrLinkBecomeTipRows)
{
    IntMenu menu;
    menu.addAction ("plain", [] {});
    menu.addAction (
        "tagged", [] {}, true, false, "menu-tagged");
    menu.addAction ("link", [] {});
    // last() is the row added most recently, so its fields have to be set before the next row is
    // added.
    menu.last().isLink = true;
    menu.add ("value", 1);
    menu.last().testId = "ignored";
    menu.addFolder ("Kit").add ("x", 2);
    // The chained add went into Kit's own submenu, so the last row of this menu is still the
    // folder Kit and not x.
    menu.last().headed = true;

    IntMenu::Registry registry;
    const auto popup = menu.buildPopup (registry);
    // These are plain pointers to components the popup's items hold, so popup has to stay alive as
    // long as they are used.
    std::vector<juce::PopupMenu::CustomComponent*> custom;
    juce::PopupMenu::MenuItemIterator it (popup);
    while (it.next())
        custom.push_back (it.getItem().customComponent.get());
    // Five top-level rows; x sits inside Kit and is not visited. This is an ASSERT because the
    // fixed indices below would otherwise read past the end.
    ASSERT_EQ (custom.size(), 5u);
    EXPECT_EQ (custom[0], nullptr);
    auto* tagged = dynamic_cast<detail::TipMenuItem*> (custom[1]);
    ASSERT_NE (tagged, nullptr);
    EXPECT_EQ (testId (*tagged), "menu-tagged");
    auto* link = dynamic_cast<detail::TipMenuItem*> (custom[2]);
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (link->isLink);
    EXPECT_EQ (custom[3], nullptr) << "value rows never become tip rows";
    EXPECT_NE (dynamic_cast<detail::HeadedFolderItem*> (custom[4]), nullptr);

    LookAndFeel look;
    tagged->setLookAndFeel (&look);
    link->setLookAndFeel (&look);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    // A row with the same text as the link row but without its isLink flag set. Under the same
    // look, the two widths may differ only by what the link adds.
    detail::TipMenuItem sameText ("link", {}, false, true, false);
    sameText.setLookAndFeel (&look);
    sameText.getIdealSize (w1, h1);
    link->getIdealSize (w2, h2);
    EXPECT_EQ (w2, w1 + linkRowWidth (look));

    // A highlighted tagged row publishes its test id; unhighlighted or destroyed, it gives it back.
    tagged->setSize (200, 24);
    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    // Nothing is on screen to trigger a repaint, so each change of highlight is followed by a
    // paint done by hand before the published id is read.
    tagged->setHighlighted (true);
    tagged->paintEntireComponent (g, false);
    EXPECT_EQ (e2e::highlightedTestId(), "menu-tagged");
    tagged->setHighlighted (false);
    tagged->paintEntireComponent (g, false);
    EXPECT_EQ (e2e::highlightedTestId(), "");
    // look was declared after popup and is destroyed before it, so the rows must let go of it
    // first.
    tagged->setLookAndFeel (nullptr);
    link->setLookAndFeel (nullptr);
    sameText.setLookAndFeel (nullptr);
}

TEST (Menu, HeadedFolderDrawsInTheHeadingFontAndRestoresTheOverride)
{
    LookAndFeel look;
    look.headingRatio = 0.75f;
    const auto heading = look.menuHeadingFont();
    EXPECT_FLOAT_EQ (heading.getHeight(), 15.0f);
    EXPECT_EQ (heading.getTypefacePtr(), look.strongFont (15.0f).getTypefacePtr());
    // JUCE takes kerning as a fraction of the font height: 0.08 at height 15 adds 1.2 pixels per
    // character.
    EXPECT_FLOAT_EQ (heading.getExtraKerningFactor(), 0.08f);

    // An override is set beforehand so that the check can tell restoring from clearing. An item
    // that merely reset the override would fail has_value, and one that left its heading font
    // behind would fail the comparison.
    const juce::Font earlier (11.0f);
    look.menuFontOverride = earlier;
    detail::HeadedFolderItem item ("Kit B", true, nullptr);
    item.setLookAndFeel (&look);
    item.setSize (160, 24);
    juce::Image image (juce::Image::ARGB, 160, 24, true);
    juce::Graphics g (image);
    item.paintEntireComponent (g, false);
    ASSERT_TRUE (look.menuFontOverride.has_value());
    EXPECT_EQ (*look.menuFontOverride, earlier);
    item.setLookAndFeel (nullptr);
}

TEST (Menu, AutomationRecordsCarryFolderPaths)
{
    IntMenu menu;
    menu.addFolder ("A").addFolder ("B").add ("x", 7, false, false);
    int ran = 0;
    menu.addAction ("act", [&] { ++ran; });
    menu.addHeading ("h");
    menu.addSeparator();
    int picked = 0;
    // Headings and separators give no record, so four top-level rows yield two: one for x, found
    // through its folders, and one for act.
    const auto records = menu.entriesFor ([&] (const int& v) { picked = v; }, {});
    ASSERT_EQ (records.size(), 2u);
    EXPECT_EQ (records[0].path, "A/B/x");
    EXPECT_FALSE (records[0].enabled);
    EXPECT_EQ (records[1].path, "act");
    // A value row's record goes through the callback passed to entriesFor, while an action row's
    // record runs the row's own function.
    records[0].action();
    records[1].action();
    EXPECT_EQ (picked, 7);
    EXPECT_EQ (ran, 1);
}

} // namespace
} // namespace halvek
