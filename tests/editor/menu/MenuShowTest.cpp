// Showing popup menus under Xvfb: where the menu window lives (inside the presentation's parent or
// dialog layer, or on the desktop), the presentation's menu look, and the re-open guard of menu
// buttons on an injected clock and pointer.
#include "editor/look/LookAndFeel.h"
#include "editor/menu/MenuShow.h"
#include "editor/shell/MenuDismissal.h"
#include "editor/shell/MenuPresentation.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Stands in for the program's window: it is a real component that can go on the desktop, and it
// answers the presentation's questions from fields the test sets. A null look means that it has
// none to offer. It owns none of the pointers.
class Presenter : public juce::Component, public MenuPresentation
{
public:
    int hosting = 1;
    juce::Component* parent = nullptr;
    juce::Component* layer = nullptr;
    juce::LookAndFeel* look = nullptr;
    int menuHosting() const override { return hosting; }
    juce::Component* menuParent() const override { return parent; }
    juce::Component* dialogLayer() const override { return layer; }
    juce::LookAndFeel* menuLook() const override { return look; }
};

// The clock and the component under the pointer, both in the test's hands.
struct MenuFixture : ::testing::Test
{
    // In milliseconds. It moves when a test adds to it and at no other time, so the limits of the
    // guard can be hit exactly.
    double now = 1000.0;
    // Null stands for a pointer over none of the components.
    juce::Component* under = nullptr;
    Presenter window;
    juce::Component opener, elsewhere;
    // One entry per answer, in order of arrival: the chosen item's id, or 0 when nothing was
    // chosen.
    std::vector<int> results;

    MenuFixture()
    {
        // These hooks are process-wide and capture this fixture, so the destructor has to replace
        // them before the fixture is gone.
        detail::menuClock() = [this] { return now; };
        detail::componentUnderPointer() = [this] { return under; };
        window.setBounds (0, 0, 500, 400);
        window.addAndMakeVisible (opener);
        window.addAndMakeVisible (elsewhere);
        opener.setBounds (20, 20, 100, 24);
        elsewhere.setBounds (300, 300, 100, 24);
        // Gives the window its native peer. Before this getPeer() is null, and the focus loop
        // below depends on it.
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        // The window takes the keyboard: menus of a program in the background close themselves.
        test::runMessageLoopUntil (
            [this]
            {
                // Asked again on every poll, because the window system may ignore a request made
                // before the window is mapped. The wait ends after three seconds at the latest.
                window.getPeer()->grabFocus();
                return window.getPeer()->isFocused();
            },
            std::chrono::seconds (3));
        // Drops a record that an earlier test may have left, which could swallow the first click
        // of this one.
        menuJustDismissedReset();
    }
    ~MenuFixture() override
    {
        // Open menus go first, and the loop then runs so that their callbacks arrive while the
        // results vector they write to still exists. The hooks are exchanged after that.
        juce::PopupMenu::dismissAllActiveMenus();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
        detail::menuClock() = [] { return juce::Time::getMillisecondCounterHiRes(); };
        detail::componentUnderPointer() = [] { return (juce::Component*)nullptr; };
    }
    // Asking about a null opener uses up whatever record there is; the answer is of no interest.
    static void menuJustDismissedReset() { detail::menuJustDismissed (nullptr); }

    // The ids start at 1 because 0 is the answer for a dismissed menu.
    static juce::PopupMenu twoItems()
    {
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        menu.addItem (2, "Two");
        return menu;
    }

    // Returns without waiting for a choice. The answer is delivered through the callback, so
    // results are read after dismissing.
    void show (juce::Component* from, bool atMouse = false)
    {
        detail::showMenu (twoItems(), from, atMouse, [this] (int r) { results.push_back (r); });
    }

    // The menu window inside a component, or null.
    static juce::Component* menuIn (juce::Component& parent)
    {
        // Looks at direct children by the name JUCE gives its menu windows. A menu in a desktop
        // window of its own is not found this way.
        for (auto* child : parent.getChildren())
            if (child->getName() == "menu")
                return child;
        return nullptr;
    }

    // Closes every open menu; true when one was open.
    bool dismiss()
    {
        // Read before the loop runs. The short run afterwards lets the menu window be deleted and
        // its callback arrive, so pointers to the menu are invalid from then on.
        const bool wasOpen = juce::PopupMenu::dismissAllActiveMenus();
        test::runMessageLoopFor (std::chrono::milliseconds (20));
        return wasOpen;
    }
};

// Parent and layer cover the same area, so position cannot explain the outcome; only where the
// opener sits in the component tree can.
TEST_F (MenuFixture, HostedMenusLiveInTheDialogLayerThatHoldsTheOpenerElseInTheMenuParent)
{
    juce::Component layer, parent;
    window.addAndMakeVisible (parent);
    window.addAndMakeVisible (layer);
    parent.setBounds (window.getLocalBounds());
    layer.setBounds (window.getLocalBounds());
    window.parent = &parent;
    window.layer = &layer;

    show (&opener);
    EXPECT_NE (menuIn (parent), nullptr) << "the layer does not hold the opener";
    EXPECT_TRUE (dismiss());

    juce::Component inLayer;
    layer.addAndMakeVisible (inLayer);
    inLayer.setBounds (10, 10, 80, 20);
    show (&inLayer);
    EXPECT_NE (menuIn (layer), nullptr);
    EXPECT_TRUE (dismiss());

    window.hosting = 0;
    show (&opener);
    EXPECT_EQ (menuIn (parent), nullptr);
    EXPECT_EQ (menuIn (layer), nullptr);
    // Neither component holds a menu, so this result is the proof that one was opened at all.
    EXPECT_TRUE (dismiss()) << "a desktop window of its own";
}

TEST_F (MenuFixture, TheMenuTakesThePresentationsLookElseTheOpeners)
{
    LookAndFeel menuLook (1.5f), openerLook (1.0f);
    opener.setLookAndFeel (&openerLook);
    window.look = &menuLook;
    show (&opener);
    auto* menu = menuIn (window);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (&menu->getLookAndFeel(), &menuLook);
    // Closes the menu while its look is still offered by the window; the menu pointer above is
    // dead after this, which is why the second half searches again.
    dismiss();

    window.look = nullptr;
    show (&opener);
    ASSERT_NE (menuIn (window), nullptr);
    EXPECT_EQ (&menuIn (window)->getLookAndFeel(), &openerLook);
    dismiss();
    // The opener belongs to the fixture and outlives the local look, so it has to let go of it
    // here.
    opener.setLookAndFeel (nullptr);
}

// Every descendant of the menu window that is an ordinary row (not a separator or heading), with its
// height.
void collectRows (juce::Component& c, std::vector<int>& heights, int separatorHeight, int headerHeight)
{
    // Walks the tree depth first and takes visible components without children as rows. Separators
    // and headings are told apart by height alone, which works because at scale 1 an ordinary row
    // measures 29, a separator 14 and a heading 43.
    for (auto* child : c.getChildren())
    {
        const auto h = child->getHeight();
        if (child->getWidth() > 0 && h > 0 && child->getNumChildComponents() == 0 && h != separatorHeight &&
            h != headerHeight)
            heights.push_back (h);
        collectRows (*child, heights, separatorHeight, headerHeight);
    }
}

TEST_F (MenuFixture, MenusOpenInsideTheWindowAtEveryScaleWithRowsOfOneHeight)
{
    // Screenshots are written when this variable names a folder; otherwise the test only checks.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SCREENSHOTS", {});
    LookAndFeel looks[] = {LookAndFeel (1.0f), LookAndFeel (2.0f)};
    for (auto& look : looks)
    {
        const float scale = look.scale;
        window.look = &look;
        // The window grows with the scale so that the larger menu has the same relative room.
        window.setSize (500 * (int)scale, 400 * (int)scale);
        opener.setBounds (20, 20, 100, 24);
        // The window system confirms the new size later; a menu open by then would close on it.
        test::runMessageLoopFor (std::chrono::milliseconds (200));
        // One entry of each kind: heading, ticked, plain, with a shortcut, unavailable, separator
        // and sub-menu. Whatever their decorations, the ordinary ones must come out equally high.
        juce::PopupMenu menu;
        menu.addSectionHeader ("Kits");
        menu.addItem (1, "Studio Kit", true, true);
        menu.addItem (2, "Room Kit");
        juce::PopupMenu::Item save ("Save");
        save.itemID = 3;
        save.shortcutKeyDescription = "Ctrl+S";
        menu.addItem (std::move (save));
        menu.addItem (4, "An unavailable entry", false);
        menu.addSeparator();
        juce::PopupMenu sub;
        sub.addItem (10, "Inside");
        menu.addSubMenu ("More", sub);
        detail::showMenu (menu, &opener, false, [this] (int r) { results.push_back (r); });
        test::runMessageLoopFor (std::chrono::milliseconds (50));
        auto* shown = menuIn (window);
        const auto what = "scale " + juce::String (scale);
        // Lists the window's children for the failure message, since a missing menu gives no other
        // hint.
        juce::String names;
        for (auto* c : window.getChildren())
            names << c->getName() << "|" << c->getBounds().toString() << " ";
        ASSERT_NE (shown, nullptr) << what << names;
        EXPECT_TRUE (window.getLocalBounds().contains (shown->getBounds())) << what;

        int w = 0, separator = 0, header = 0;
        // The heights to leave out are asked of the look itself, so they follow the scale.
        look.getIdealPopupMenuItemSize ({}, true, 0, w, separator);
        look.getIdealPopupMenuSectionHeaderSizeWithOptions ("Kits", 0, w, header, {});
        std::vector<int> heights;
        collectRows (*shown, heights, separator, header);
        // Studio Kit, Room Kit, Save, the unavailable entry and More make five. The check also
        // keeps the next loop from passing on an empty list. Expected heights are 29 at scale 1
        // and 58 at scale 2.
        ASSERT_GE (heights.size(), 5u) << what;
        for (const auto h : heights)
            EXPECT_EQ (h, juce::roundToInt (20.0f * scale * 1.45f)) << what;

        if (folder.isNotEmpty())
        {
            const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
            juce::FileOutputStream out (juce::File (folder).getChildFile ("menu-" + juce::String ((int)scale) + ".png"));
            // JUCE opens an existing file at its end, so without rewinding and truncating a second
            // run would append to the old picture.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }
        dismiss();
        test::runMessageLoopFor (std::chrono::milliseconds (200));
        // The looks are local to the test while the window is not, so the pointer is cleared
        // before they go.
        window.look = nullptr;
    }
}

// Closing a menu records its opener and the time when the pointer is on that opener. The next
// click within the limit is answered with 0 instead of opening a menu, and uses up the record.
TEST_F (MenuFixture, AClickOnTheButtonWhoseMenuItJustClosedLeavesTheMenuClosed)
{
    show (&opener);
    under = &opener; // the press that closes the menu lands on its button
    ASSERT_TRUE (dismiss());
    // One millisecond inside the limit of 600.
    now += 599.0;
    show (&opener);
    EXPECT_FALSE (dismiss()) << "not reopened";
    EXPECT_EQ (results, (std::vector<int>{0, 0})) << "0 for the dismissal, 0 for the swallowed click";

    // No time has passed since the swallowed click, so a record still in place would block this
    // one as well.
    show (&opener);
    EXPECT_TRUE (dismiss()) << "the guard consumed the record: the next click opens";
}

TEST_F (MenuFixture, TheGuardHoldsOnlyForItsOpenerUnderThePointerAndFor600Milliseconds)
{
    struct Case
    {
        const char* what;
        bool pointerOnOpener;
        double later;
        bool reopens;
    };
    // One blocked case and two that each change a single condition. The last one sits exactly on
    // the limit: at 600 the guard has already ended, so it covers elapsed times below 600.
    const Case cases[] = {
        {"closed with the pointer on the button", true, 100.0, false},
        {"closed by a click elsewhere", false, 100.0, true},
        {"600 ms later", true, 600.0, true},
    };
    for (const auto& c : cases)
    {
        show (&opener);
        // Set after the menu opens and before it closes, since the pointer's place at the
        // dismissal is what decides.
        under = c.pointerOnOpener ? &opener : &elsewhere;
        ASSERT_TRUE (dismiss()) << c.what;
        now += c.later;
        show (&opener);
        EXPECT_EQ (dismiss(), c.reopens) << c.what;
        // Keeps a record made by one case from swallowing the first click of the next.
        menuJustDismissedReset();
    }
}

TEST_F (MenuFixture, ContextMenusOpenAtThePointerWhateverTheRecordAndLeaveItAlone)
{
    show (&opener);
    under = &opener;
    dismiss();
    // Opens at the pointer from the same opener, at a moment when an ordinary click would be
    // swallowed.
    show (&opener, true);
    EXPECT_TRUE (dismiss()) << "a context menu ignores the record";
    // The clock has stood still, so the record of the first dismissal is still in force and is
    // used up here. Had the context menu consumed it, this menu would open.
    show (&opener);
    EXPECT_FALSE (dismiss()) << "and its dismissal did not touch it";
}

TEST_F (MenuFixture, AnOpenerDeletedWhileItsMenuIsOpenRecordsNothingAndStillAnswers)
{
    auto doomed = std::make_unique<juce::Component>();
    window.addAndMakeVisible (*doomed);
    doomed->setBounds (200, 20, 80, 20);
    show (doomed.get());
    // The menu still holds its callback but its opener is gone, so closing it must neither touch
    // the opener nor lose the answer.
    doomed.reset();
    dismiss();
    EXPECT_EQ (results, std::vector<int>{0});

    // With no opener there is no presentation to consult. The test leaves open whether a menu
    // appears and checks that exactly one more 0 arrives.
    detail::showMenu (twoItems(), nullptr, false, [this] (int r) { results.push_back (r); });
    dismiss();
    EXPECT_EQ (results, (std::vector<int>{0, 0})) << "a null opener still gets its answer";
}
} // namespace
} // namespace halvek
