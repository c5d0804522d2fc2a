// The kit preset menu, built from a real preset manager and inspected unshown: the loaded kit's
// rows, the other kits' headed folders, short names in folders, ticks, disabled failed presets,
// the default preset's row and glyph (checked by pixels), the commands' enabled states, picks with
// their notices, one showing through the automation records, and the product header's text.
#include "editor/presets/KitPresetMenu.h"
#include "editor/look/LookAndFeel.h"
#include "editor/presets/DefaultPresetItem.h"
#include "editor/presets/PresetText.h"
#include "skin/widgets/SkinLookAndFeel.h"
#include "tests/editor/support/PopupDescription.h"
#include "tests/presets/PresetLibraryFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek::drums
{
namespace
{
using test::describe;
using test::Lines;
using test::subMenuNamed;

// The full set of options as a product would give them. Tests that pass an empty PresetAccess
// instead show what the menu does without them.
PresetAccess productAccess()
{
    PresetAccess access;
    // Inside its kit's folder, "Kit A - Start" is then listed as "Start".
    access.shortNames = true;
    // Gives the kit's default preset a row of its own, which the descriptions below show with a
    // "#".
    access.markKitDefault = true;
    // A set function puts the user presets into a folder with this label. Without one they are
    // listed directly among the kit's rows.
    access.userFolderLabel = [] (const juce::String& kit) { return "User Presets " + kit; };
    return access;
}

// Stands in for the menu's owner. It records what it is asked to load and what it is told, and
// loads nothing itself, so a pick made through it leaves the manager's current preset as it was.
struct FakeHost : KitPresetMenuHost
{
    PresetAccess access = productAccess();
    juce::String kit = "Kit A";
    // What loadPreset answers: 0 is success, other values are failures that the pick has to turn
    // into a notice.
    int status = 0;
    std::vector<PresetId> loads;
    std::vector<Notice> notices;

    PresetAccess presetAccess() const override { return access; }
    juce::String loadedKitName() const override { return kit; }
    int loadPreset (const PresetId& id) override
    {
        loads.push_back (id);
        return status;
    }
    void report (Notice notice) override { notices.push_back (std::move (notice)); }
};

struct KitPresetMenuTest : test::PresetLibraryTest
{
    std::unique_ptr<PresetBarController> bar;
    FakeHost host;
    int barChanges = 0;

    // The order matters: make() has to come first because the bar controller is built from
    // *manager, and the user preset is written before a test builds its first menu.
    void makeMenuLibrary()
    {
        make();
        putPreset ("Kit A/Mine.kdpreset");
        bar = std::make_unique<PresetBarController> (*manager);
        bar->onChange = [this] { ++barChanges; };
    }

    // Reads the manager's list anew on each call, so a second build shows what has changed since
    // the first. The registry is dropped on return: these tests look only at the rows and never
    // pick from this popup.
    juce::PopupMenu build (const juce::String& kit, const PresetAccess& access)
    {
        auto menu = kitPresetMenu (*bar, manager->list(), kit, {}, access);
        Menu<PresetId>::Registry registry;
        return menu.buildPopup (registry);
    }
};

TEST_F (KitPresetMenuTest, ListsTheLoadedKitThenOtherKitsThenCommands)
{
    makeMenuLibrary();
    const auto popup = build ("Kit A", productAccess());
    // Numbers run depth first: Kit A/Start 1, Kit A/Brushes 2, Warm 3, ..., Kit B/Start 6, the
    // disabled row of its empty user folder 7, the commands from 8.
    EXPECT_EQ (describe (subMenuNamed (popup, "Kit A")), (Lines{"1:Start #", "2:Brushes"}))
        << "the kit's default preset has its own row";
    EXPECT_EQ (describe (subMenuNamed (popup, "User Presets Kit A")), (Lines{"5:Mine"}));
    // A reference into popup, not a copy, so it is good only while popup lives.
    const auto& kitB = subMenuNamed (popup, "Kit B");
    EXPECT_NE (
        dynamic_cast<detail::HeadedFolderItem*> (test::itemNamed (popup, "Kit B").customComponent.get()),
        nullptr);
    // Another kit's presets sit one level deeper than the loaded kit's. Its top folder holds a
    // second folder of the same name for the factory presets, beside the folder for the user's
    // own.
    EXPECT_EQ (describe (kitB), (Lines{"Kit B>", "---", "User Presets Kit B>"}));
    EXPECT_EQ (describe (subMenuNamed (kitB, "Kit B")), (Lines{"6:Start #"}));
    EXPECT_EQ (describe (subMenuNamed (kitB, "User Presets Kit B")), (Lines{"7:No Presets Saved Yet (off)"}));
    // The first eight lines are the kits and the rest are the commands. They are compared
    // separately so that a failure shows which half is wrong.
    const auto lines = describe (popup);
    EXPECT_EQ (
        Lines (lines.begin(), lines.begin() + 8),
        (Lines{"[Kit A]", "Kit A>", "3:Warm", "4:Init", "---", "User Presets Kit A>", "---", "Kit B>"}));
    // No test step has loaded a preset yet, so the commands that act on the current preset are
    // off, while saving under a new name, import, export and opening the folder are available.
    EXPECT_EQ (Lines (lines.begin() + 8, lines.end()),
               (Lines{"---", "8:Save (off)", "9:Save As...", "10:Rename... (off)", "11:Delete... (off)",
                      "12:Revert To Saved (off)", "---", "13:Import...", "14:Export...",
                      "15:Open User Presets Folder"}));
}

TEST_F (KitPresetMenuTest, TicksTheCurrentPresetAndTheFoldersOnItsWay)
{
    makeMenuLibrary();
    // The menu is still built for Kit A, so the current preset lies in another kit's folders and
    // the tick has to reach up through both of them.
    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit B/Kit B - Start")), 0);
    const auto popup = build ("Kit A", productAccess());
    const auto lines = describe (popup);
    EXPECT_NE (std::find (lines.begin(), lines.end(), "Kit B> v"), lines.end());
    // Both levels are called Kit B, hence the two lookups. The row carries the tick and the
    // default mark at once, so neither displaces the other.
    EXPECT_EQ (describe (subMenuNamed (subMenuNamed (popup, "Kit B"), "Kit B")), (Lines{"6:Start v #"}));

    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Mine")), 0);
    // Moves a parameter away from its saved value, so the user preset counts as edited and there
    // is something to save and to revert.
    state.params->values["drive"] = 0.99;
    const auto edited = describe (build ("Kit A", productAccess()));
    EXPECT_NE (std::find (edited.begin(), edited.end(), "User Presets Kit A> v"), edited.end());
    // The whole line is compared. A disabled command would end in " (off)" and not be found, so
    // finding the bare text proves that it is enabled.
    for (const auto* enabled : {"8:Save", "10:Rename...", "11:Delete...", "12:Revert To Saved"})
        EXPECT_NE (std::find (edited.begin(), edited.end(), enabled), edited.end()) << enabled;
}

TEST_F (KitPresetMenuTest, AFailedPresetIsListedDisabledUntilItLoads)
{
    makeMenuLibrary();
    // The text breaks off inside its first tag, so it cannot be parsed.
    putUser ("Kit A/Broken.kdpreset", "<HALVEK_PRESET");
    EXPECT_NE (manager->load (PresetId::parse ("user:Kit A/Broken")), 0);
    // The disabled row keeps its place and its number: Broken is 5 and Mine moves to 6.
    EXPECT_EQ (describe (subMenuNamed (build ("Kit A", productAccess()), "User Presets Kit A")),
               (Lines{"5:Broken (off)", "6:Mine"}));
    putPreset ("Kit A/Broken.kdpreset");
    // The row becomes available again after this successful load. The tick in the next check comes
    // from the same load, which made Broken the current preset.
    ASSERT_EQ (manager->load (PresetId::parse ("user:Kit A/Broken")), 0);
    EXPECT_EQ (describe (subMenuNamed (build ("Kit A", productAccess()), "User Presets Kit A")),
               (Lines{"5:Broken v", "6:Mine"}));
}

TEST_F (KitPresetMenuTest, AnEmptyAccessRecordListsEveryPresetPlainly)
{
    makeMenuLibrary();
    const auto lines = describe (build ("Kit A", {}));
    // Names are in full and all rows are at one level, so the numbers simply run from 1 to 5. The
    // user's Mine comes after the kit's factory presets and before Init.
    EXPECT_EQ (Lines (lines.begin(), lines.begin() + 6),
               (Lines{"[Kit A]", "1:Kit A - Start", "2:Warm", "3:Kit A - Brushes", "4:Mine", "5:Init"}))
        << "no default row, no user folder: the kit's own folder first, then the source's top level";
}

TEST_F (KitPresetMenuTest, KitKeysAndEmptyKits)
{
    make();
    bar = std::make_unique<PresetBarController> (*manager);
    const std::vector<PresetInfo> list{
        {{PresetId::user, "A_B_C/Mine"}, "Mine", "A_B_C", {}},
        {{PresetId::factory, "S/Other/One"}, "One", "S/Other", {}},
    };
    // The kit is called "A/B:C" but its user folder is "A_B_C", as slashes and colons cannot stand
    // in a folder name. Grouping has to match the two, or the kit's own presets would be listed as
    // another kit's.
    const auto groups = groupPresetsByKit (list, "A/B:C");
    ASSERT_EQ (groups.ownKit.size(), 1u);
    EXPECT_EQ (groups.ownKit[0].name, "Mine");

    Menu<PresetId>::Registry r1, r2, r3;
    // Kit Z has no presets in this list, yet its heading and user folder still appear. Only the
    // first lines are compared, since the commands follow them.
    auto withLabel = kitPresetMenu (*bar, {list[1]}, "Kit Z", {}, productAccess());
    const auto a = describe (withLabel.buildPopup (r1));
    EXPECT_EQ (Lines (a.begin(), a.begin() + 5),
               (Lines{"[Kit Z]", "---", "User Presets Kit Z>", "---", "Other>"}));
    // Without a label there is no user folder to hold the disabled row, so it stands directly
    // under the heading and takes number 1.
    auto noLabel = kitPresetMenu (*bar, {list[1]}, "Kit Z", {}, {});
    const auto b = describe (noLabel.buildPopup (r2));
    EXPECT_EQ (Lines (b.begin(), b.begin() + 4),
               (Lines{"[Kit Z]", "1:No Presets Saved Yet (off)", "---", "Other>"}));
    // An empty kit name leaves out the heading and the user folder as well, and with them the
    // separator that would otherwise come first.
    auto noKit = kitPresetMenu (*bar, {list[1]}, {}, {}, productAccess());
    const auto c = describe (noKit.buildPopup (r3));
    EXPECT_EQ (Lines (c.begin(), c.begin() + 2), (Lines{"Other>", "---"}))
        << "nothing precedes the kits' folders";

    // A factory preset in deeper folders of the loaded kit lands in those folders.
    Menu<PresetId>::Registry r4;
    // In "S/K/U/V", S is the source and K the loaded kit. What remains, U and V, becomes two
    // nested folders.
    auto deep = kitPresetMenu (*bar, {{{PresetId::factory, "S/K/U/V/x"}, "x", "S/K/U/V", {}}}, "K", {}, {});
    const auto popup = deep.buildPopup (r4);
    EXPECT_EQ (describe (subMenuNamed (subMenuNamed (popup, "U"), "V")), (Lines{"1:x"}));
}

TEST_F (KitPresetMenuTest, PicksLoadAndReportFailuresByStatus)
{
    makeMenuLibrary();
    // Status 9 stands for any code without a text of its own: it gets the same message as 3.
    const struct
    {
        int status;
        const char* message;
    } cases[]{{1, "The preset file no longer exists."},
              {2, "The file is too large to be a preset."},
              {3, "The file is not a valid preset."},
              {4, "That preset belongs to another plugin."},
              {9, "The file is not a valid preset."}};
    for (const auto& c : cases)
    {
        host.status = c.status;
        // Cleared for each case, so the size check counts the notices of this pick alone.
        host.notices.clear();
        const auto before = barChanges;
        // The preset need not exist, because the fake host answers with the status set above
        // whatever the id.
        pickKitPreset (host, *bar, PresetId::parse ("user:gone"));
        ASSERT_EQ (host.notices.size(), 1u);
        EXPECT_EQ (host.notices[0].key, "preset-load");
        EXPECT_EQ (host.notices[0].title, "Couldn't load preset");
        EXPECT_EQ (host.notices[0].message, c.message);
        EXPECT_EQ (host.notices[0].severity, 1);
        EXPECT_EQ (host.notices[0].onceMode, 0);
        // A failed pick still notifies the bar, and does so exactly once.
        EXPECT_EQ (barChanges, before + 1);
    }
    host.status = 0;
    host.notices.clear();
    pickKitPreset (host, *bar, PresetId::parse ("factory:Factory/Init"));
    EXPECT_TRUE (host.notices.empty());
}

TEST_F (KitPresetMenuTest, ShownMenuPicksThroughItsAutomationRecords)
{
    makeMenuLibrary();
    // The anchor sits inside the window, which lets the check below tell the two apart: dialogs
    // have to be hosted by the top-level window, not by the small anchor.
    juce::Component window, anchor;
    window.setSize (500, 400);
    window.addAndMakeVisible (anchor);
    anchor.setBounds (10, 10, 100, 24);
    showKitPresetMenu (host, *bar, anchor);
    EXPECT_EQ (bar->dialogHostComponent(), &window);

    // A reference to the shared list of the open menu's rows. It follows the list when the menu is
    // closed and shown again, so find works for both showings.
    auto& entries = e2e::openMenuEntries();
    // Returns a pointer into the list, valid only until the list changes, so each use looks the
    // row up again.
    const auto find = [&] (const juce::String& path)
    {
        for (auto& e : entries)
            if (e.path == path)
                return &e;
        // The cast gives both returns the same type, without which the lambda's return type could
        // not be deduced.
        return static_cast<e2e::MenuEntry*> (nullptr);
    };
    ASSERT_NE (find ("Kit A/Start"), nullptr);
    ASSERT_NE (find ("Kit B/Kit B/Start"), nullptr);
    ASSERT_NE (find ("User Presets Kit A/Mine"), nullptr);
    ASSERT_NE (find ("Save"), nullptr);
    EXPECT_FALSE (find ("Save")->enabled);

    find ("Kit B/Kit B/Start")->action();
    ASSERT_EQ (host.loads.size(), 1u);
    // The row's short label leads back to the full preset id, including the kit prefix that the
    // menu leaves out.
    EXPECT_EQ (host.loads[0].toText(), "factory:Factory/Kit B/Kit B - Start");

    // A failed save through the menu's own Save command is reported as "preset-save".
    manager->activeSlot() = {{PresetId::user, "Kit A/Mine"}, "Mine", PresetSlot::orphan, {}, {}};
    const auto savedFile = userFile ("Kit A/Mine.kdpreset");
    savedFile.deleteFile();
    // Creating the file "keep" also creates its parent folder at the preset's path. As that folder
    // is not empty, an ordinary delete cannot clear it away either.
    savedFile.getChildFile ("keep").create(); // a folder in the file's place makes the write fail
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissing takes effect through the message loop, so the test waits until the old rows are
    // gone. Otherwise find could return a row of the first menu.
    test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
    // Puts the menu clock 10 000 ms ahead, so that on this clock the second showing comes long
    // after the first without a real wait.
    detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes() + 10000.0; };
    showKitPresetMenu (host, *bar, anchor);
    // The clock is shared by the whole test program. It goes back to real time before the next
    // ASSERT, which could leave the test early.
    detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
    ASSERT_NE (find ("Save"), nullptr);
    EXPECT_TRUE (find ("Save")->enabled);
    find ("Save")->action();
    // The earlier pick succeeded and left no notice, so the single one here comes from the save.
    ASSERT_EQ (host.notices.size(), 1u);
    EXPECT_EQ (host.notices[0].key, "preset-save");
    EXPECT_EQ (host.notices[0].title, "Couldn't save the preset");
    EXPECT_EQ (host.notices[0].message, "Make sure the presets folder isn't locked.");
    // The open menu and its records outlast this function unless they are closed, while the window
    // and anchor it was shown for are destroyed at its end.
    juce::PopupMenu::dismissAllActiveMenus();
    test::runMessageLoopUntil ([] { return e2e::openMenuEntries().empty(); });
}

TEST_F (KitPresetMenuTest, HeaderTextShortensFactoryNamesAndNamesTheKitsDefault)
{
    makeMenuLibrary();
    // One cache serves all the calls below, so they also check that a text kept from one call is
    // not returned after the preset, the edit state, the options or the kit has changed.
    PresetTextCache cache;
    const auto access = productAccess();
    const std::function<juce::String()> kitToShow = [] { return juce::String ("Kit A"); };

    ASSERT_EQ (manager->load (PresetId::parse ("factory:Factory/Kit A/Kit A - Brushes")), 0);
    EXPECT_EQ (presetText (*bar, true, access, kitToShow, cache), "Brushes");
    // An edit adds " *" to the name, whether it is shown short or in full.
    state.params->values["drive"] = 0.91;
    EXPECT_EQ (presetText (*bar, true, access, kitToShow, cache), "Brushes *");
    EXPECT_EQ (presetText (*bar, true, {}, kitToShow, cache), "Kit A - Brushes *") << "no short names";

    // The name has the same "X - Y" form as a factory name but must not be shortened. The star
    // goes because saving makes the edited state the stored one.
    manager->saveAs ("Mix - Loud", {});
    EXPECT_EQ (presetText (*bar, true, access, kitToShow, cache), "Mix - Loud") << "user names in full";

    manager->markDefault();
    EXPECT_EQ (presetText (*bar, true, access, kitToShow, cache), "Default Preset") << "a kit is loaded";
    EXPECT_EQ (presetText (*bar, false, access, {}, cache), "Default Preset") << "no kit function";
    // With a function that names the kit and the flag false, the default is shown under the name
    // of that kit's own default preset, shortened from "Kit A - Start".
    EXPECT_EQ (presetText (*bar, false, access, kitToShow, cache), "Start");
    EXPECT_EQ (cache.lastKit, "Kit A");
    // The library has no Kit Q, so the general text returns, even though the cache has just been
    // filled for Kit A.
    EXPECT_EQ (presetText (
                   *bar, false, access, [] { return juce::String ("Kit Q"); }, cache),
               "Default Preset");
}

TEST (DefaultPresetItemPixels, TheGlyphFollowsTheNameInTheAccentColour)
{
    LookAndFeel look;
    // Paints one row without a menu around it and returns the picture with the area the item
    // reports for its glyph, so that pixels can be compared with that claim.
    const auto render = [&look] (bool enabled)
    {
        DefaultPresetItem item ("Start", false, enabled);
        item.setLookAndFeel (&look);
        item.setSize (220, 26);
        juce::Image image (juce::Image::ARGB, 220, 26, true);
        {
            juce::Graphics g (image);
            item.paintEntireComponent (g, false);
        }
        // Asked for while the look is still set, since the glyph's place depends on the width of
        // the name in the look's font.
        const auto area = item.glyphArea (1.0f);
        item.setLookAndFeel (nullptr);
        return std::make_pair (image, area);
    };
    const juce::Colour gold (DefaultPresetItem::glyphColour);
    // Compares the colour alone and leaves the opacity open, so the smoothed edges and the dimmed
    // glyph match too. The tolerance of 0.02 is about 5 of 255 levels, enough for rounding at
    // partial opacity.
    const auto goldish = [&] (juce::Colour c)
    {
        return c.getAlpha() > 0 && std::abs (c.getFloatRed() - gold.getFloatRed()) < 0.02f &&
               std::abs (c.getFloatGreen() - gold.getFloatGreen()) < 0.02f &&
               std::abs (c.getFloatBlue() - gold.getFloatBlue()) < 0.02f;
    };

    const auto [image, area] = render (true);
    const auto textEnd = (float)look.menuTextStart() + look.getPopupMenuFont().getStringWidthFloat ("Start");
    // The gap between name and glyph is 0.35 of the font height, so it grows with the font instead
    // of being a fixed number of pixels.
    EXPECT_NEAR (area.getX(), textEnd + 0.35f * look.getPopupMenuFont().getHeight(), 0.01f);
    int opaque = 0, maxAlpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (!goldish (c))
                continue;
            // Leaves room for smoothing at the edge: with the area starting at 60.4, the leftmost
            // gold pixel allowed is 58.
            EXPECT_GE (x + 1, (int)area.getX() - 1) << "gold only in the glyph, after the name";
            EXPECT_LE (x, (int)area.getRight() + 1);
            // The comparison adds 1 for a pixel of exactly the glyph colour at full opacity, and 0
            // for the faint edges.
            opaque += c.getARGB() == DefaultPresetItem::glyphColour;
            maxAlpha = std::max (maxAlpha, (int)c.getAlpha());
        }
    EXPECT_GT (opaque, 5);
    EXPECT_EQ (maxAlpha, 255);

    // Only the picture is taken. The area from the enabled row still applies, as the name, size
    // and look are the same.
    const auto disabled = render (false).first;
    int dimmed = 0;
    for (int y = 0; y < disabled.getHeight(); ++y)
        for (int x = (int)area.getX() - 1; x <= (int)area.getRight() + 1; ++x)
            if (const auto c = disabled.getPixelAt (x, y); goldish (c))
            {
                // Half of 255 is 127.5, so no pixel may exceed 128. Those from 126 up are counted
                // as fully covered by the glyph, and lower ones are its edges.
                EXPECT_LE (c.getAlpha(), 128);
                dimmed += c.getAlpha() >= 126;
            }
    EXPECT_GT (dimmed, 5) << "half alpha when disabled";
}
} // namespace
} // namespace halvek::drums

namespace halvek::drums
{
namespace
{
// The name's ink ends before the glyph begins, drawn as the menu draws it: in the editor's look at
// the menu look's scales and in the skin's look (the header's menus take the skin view's look), at
// display scales 1 and 2.
TEST (DefaultPresetItemPixels, TheGlyphBeginsAfterTheDrawnNameInEveryLook)
{
    struct Case
    {
        // Names the look in the failure trace.
        const char* look;
        // A factory rather than a finished look, so that each combination starts with a look of
        // its own. Four looks, two display scales and two tick states make 16 runs.
        std::function<std::unique_ptr<juce::LookAndFeel>()> make;
    };
    const Case looks[] = {
        {"editor look", [] { return std::make_unique<LookAndFeel> (1.0f); }},
        {"editor look at 1.2", [] { return std::make_unique<LookAndFeel> (1.2f); }},
        {"editor look at 2", [] { return std::make_unique<LookAndFeel> (2.0f); }},
        {"skin look", [] { return std::make_unique<skin::SkinLookAndFeel>(); }},
    };
    for (const auto& c : looks)
        for (const float display : {1.0f, 2.0f})
            for (const bool ticked : {false, true})
            {
                SCOPED_TRACE (juce::String (c.look) + " at display " + juce::String (display) +
                              (ticked ? ", ticked" : ""));
                // Declared before the item and the menu item, so it is destroyed after both of
                // them.
                auto look = c.make();
                DefaultPresetItem item ("Default", ticked, true);
                item.setLookAndFeel (look.get());
                // As the menu places a custom row: its item as wide as the row asked for (the widest
                // row of its column), the row set in by the menu's border on both sides.
                int width = 0, height = 0;
                item.getIdealSize (width, height);
                juce::Component menuItem;
                menuItem.setLookAndFeel (look.get());
                menuItem.setSize (width, height);
                menuItem.addAndMakeVisible (item);
                // The border is taken off left and right, so the row is narrower than the width it
                // asked for. A glyph placed by the full width would then run into the name or be
                // cut off.
                item.setBounds (menuItem.getLocalBounds().reduced (look->getPopupMenuBorderSize(), 0));
                juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)width * display),
                                   juce::roundToInt ((float)height * display), true);
                {
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (display));
                    // Painting the parent draws the row at its offset and clipped to its bounds,
                    // as in a real menu.
                    menuItem.paintEntireComponent (g, false);
                }
                menuItem.removeChildComponent (&item);
                menuItem.setLookAndFeel (nullptr);
                item.setLookAndFeel (nullptr);
                const juce::Colour gold (DefaultPresetItem::glyphColour);
                // The limits start at opposite ends: with no name drawn, textRight stays at -1 and
                // textLeft at the image width, and the ASSERT below fails.
                int textLeft = image.getWidth(), textRight = -1, glyphLeft = image.getWidth();
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                    {
                        const auto p = image.getPixelAt (x, y);
                        // Faint pixels from smoothing are skipped, as their colour is too inexact
                        // to assign to the name or the glyph.
                        if (p.getAlpha() < 60)
                            continue;
                        // Wider than the tolerance in the test above, about 15 of 255 levels, so
                        // that partly covered glyph pixels are not taken for the name.
                        const bool isGold = std::abs (p.getFloatRed() - gold.getFloatRed()) < 0.06f &&
                                            std::abs (p.getFloatGreen() - gold.getFloatGreen()) < 0.06f &&
                                            std::abs (p.getFloatBlue() - gold.getFloatBlue()) < 0.06f;
                        if (isGold)
                            glyphLeft = std::min (glyphLeft, x);
                        else if (p.getBrightness() > 0.35f)
                        {
                            textLeft = std::min (textLeft, x);
                            textRight = std::max (textRight, x);
                        }
                    }
                ASSERT_GT (textRight, textLeft) << "the name is drawn";
                // Requires at least one free column: if the name ends at 100, the glyph may start
                // at 102 at the earliest.
                EXPECT_GT (glyphLeft, textRight + 1) << "the glyph covers the name";
                // The upper limit keeps the glyph next to the name and away from the far edge. All
                // positions are in image pixels, hence the display factor: a row 24 high at
                // display scale 2 allows 28.8 pixels.
                EXPECT_LT (glyphLeft, textRight + 0.6f * (float)height * display)
                    << "the glyph follows the name";
            }
}
} // namespace
} // namespace halvek::drums
