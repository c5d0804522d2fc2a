// Popup menus in the look: item, separator, section-header and combo-box sizes, item drawing checked
// in pixels (ticks, open sub-menus, inactive items, shortened text), the header-menu look's holder,
// and where menu windows are parented.
#include "editor/look/HeaderMenuLook.h"
#include "editor/look/LookAndFeel.h"
#include "editor/look/TextFit.h"
#include "editor/shell/MenuPresentation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace halvek
{
namespace
{
// The 99 passed as standard height has no effect on the results: heights follow from the font and
// the scale.
TEST (PopupMenuLook, ItemsSeparatorsAndHeadersMeasureByTheMenuFont)
{
    LookAndFeel look (1.0f);
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSize ("Open", false, 99, w, h);
    // The font height of 20 times 1.45.
    EXPECT_EQ (h, 29);
    const auto f = look.getPopupMenuFont();
    // The width leaves room for the text in either weight, so an item does not outgrow its menu
    // when drawn in the strong font. Both widths are rounded up before comparing, and the 34 is
    // what the row adds around the text.
    const auto widest = std::max (std::ceil (textWidth ("Open", f)), std::ceil (textWidth ("Open", look.strongFont (20.0f))));
    EXPECT_EQ (w, (int)widest + 34);

    look.getIdealPopupMenuItemSize ({}, true, 99, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 14);

    look.getIdealPopupMenuSectionHeaderSizeWithOptions ("Kits", 99, w, h, {});
    EXPECT_EQ (h, 43);

    HeaderMenuLook::Look header (1.0f);
    int hw = 0, hh = 0;
    header.getIdealPopupMenuItemSize ("Open", false, 99, hw, hh);
    // The header-menu look adds two pixels more to an item than the plain look, while its
    // separators keep the same width.
    EXPECT_EQ (hw, (int)widest + 36);
    header.getIdealPopupMenuItemSize ({}, true, 99, hw, hh);
    EXPECT_EQ (hw, 50);

    LookAndFeel doubled (2.0f);
    doubled.getIdealPopupMenuItemSize ("Open", false, 99, w, h);
    EXPECT_EQ (h, 58);
}

// Naming a combo box as target switches to the smaller box font: 19 pixels per row where an
// ordinary menu has 29. The look is shared by other menus, so an override left behind after either
// call would change the size of the next ordinary menu.
TEST (PopupMenuLook, ComboBoxMenusUseTheBoxFontAndRestoreTheOverride)
{
    LookAndFeel look (1.0f);
    juce::ComboBox box;
    const auto options = juce::PopupMenu::Options().withTargetComponent (&box);
    int w = 0, h = 0;
    look.getIdealPopupMenuItemSizeWithOptions ("One", false, 99, w, h, options);
    EXPECT_EQ (h, 19);
    EXPECT_FALSE (look.menuFontOverride.has_value());

    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    juce::PopupMenu::Item item ("One");
    look.drawPopupMenuItemWithSubmenuState (g, {0, 0, 200, 30}, true, true, item, options);
    // State needed for a single item is put back too, or the next item drawn would count as an
    // open sub-menu.
    EXPECT_FALSE (look.submenuOpen);
    EXPECT_FALSE (look.menuFontOverride.has_value());
}

// Draws one menu item at scale 1 into a transparent image, then answers questions about its
// pixels. The image is 29 high, the row height at that scale, and is reused: every draw starts by
// clearing it.
struct ItemImage
{
    LookAndFeel look { 1.0f };
    juce::Image image { juce::Image::ARGB, 240, 29, true };

    void draw (bool active, bool highlighted, bool ticked, bool subMenu, const juce::String& text,
               const juce::String& shortcut = {}, bool submenuOpen = false)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // The open state has no parameter in JUCE's drawing call, so it travels through the look's
        // field. It is set for this one call and cleared after it, which keeps successive draws
        // independent.
        look.submenuOpen = submenuOpen;
        look.drawPopupMenuItem (g, image.getBounds(), false, active, highlighted, ticked, subMenu, text, shortcut,
                                nullptr, nullptr);
        look.submenuOpen = false;
    }
    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }
    // Right edge of any drawn pixel in a column range.
    int inkRight (int from, int to) const
    {
        // Columns are visited from left to right, so the last one with ink wins. The end column is
        // not included, and -1 means nothing was drawn. Alpha up to 40 counts as empty, to ignore
        // faint antialiasing.
        int right = -1;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 40)
                    right = x;
        return right;
    }
    // Uses the same threshold and the same half-open column range.
    int inkCount (int from, int to) const
    {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                n += image.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;
        return n;
    }
};

TEST (PopupMenuLook, HighlightOpenSubmenuAndInactiveItemsDrawAsTheyShould)
{
    ItemImage item;
    // Pixel (4, 14) lies inside the left inset but before the text start at 20, half-way down the
    // row, so it shows the background fill alone.
    item.draw (true, true, false, false, "Open");
    EXPECT_EQ (item.at (4, 14).getARGB(), 0xff6d5b37u) << "highlight inside the insets";
    EXPECT_EQ (item.at (0, 14).getAlpha(), 0) << "left inset stays clear";

    item.draw (true, true, false, true, "Open", {}, true);
    const auto open = item.at (4, 14);
    EXPECT_NE (open.getARGB(), 0xff6d5b37u) << "the open sub-menu's item is never highlighted";
    EXPECT_NEAR (open.getFloatAlpha(), 0.16f, 0.02f);

    // Highlighted is passed as true on purpose: being inactive must override it.
    item.draw (false, true, false, false, "Open");
    EXPECT_EQ (item.at (4, 14).getAlpha(), 0) << "an inactive item is never highlighted";
    int maxAlpha = 0;
    // Searches the whole image because the place of the strongest text pixel depends on the font.
    // Full ink at 40 % is 0.4 * 255 = 102.
    for (int x = 0; x < 240; ++x)
        for (int y = 0; y < 29; ++y)
            maxAlpha = std::max (maxAlpha, (int)item.at (x, y).getAlpha());
    EXPECT_NEAR (maxAlpha, 102, 3) << "inactive text at 40 %";
}

TEST (PopupMenuLook, TicksGoInTheTickColumnUnlessTheItemHasASubmenu)
{
    ItemImage item;
    // The tick column lies left of the text start (2 + 8 + 10 = 20).
    item.draw (true, false, true, false, "Kit");
    // The row is not highlighted, so ink left of the text can come from nothing but the tick.
    EXPECT_GT (item.inkCount (0, 18), 0);
    item.draw (true, false, true, true, "Kit");
    // A sub-menu item gives up its tick even when ticked.
    EXPECT_EQ (item.inkCount (0, 18), 0);
    EXPECT_GT (item.inkCount (240 - 14, 240 - 6), 0) << "the sub-menu arrow";
}

TEST (PopupMenuLook, LongTextIsShortenedToEndBeforeTheShortcut)
{
    ItemImage item;
    const juce::String text = "A very long menu entry that never fits in the menu";
    item.draw (true, false, false, false, text, "Ctrl+S");
    const auto f = item.look.getPopupMenuFont();
    const int shortcutWidth = (int)std::ceil (textWidth ("Ctrl+S", f));
    // The shortcut is right-aligned. Insets of 4 and padding of 16 leave 220 of the 240 pixels,
    // and the content starts at 2 + 8, so it ends at 230 and begins its own width before that.
    const int shortcutStart = 2 + 8 + (240 - 4 - 16) - shortcutWidth;
    EXPECT_LT (item.inkRight (0, shortcutStart - 8), shortcutStart - 8 + 1);
    EXPECT_GT (item.inkCount (shortcutStart, 240), 0);
}

// A window whose answers the test sets through plain fields. By default it hosts menus itself but
// names no parent and no layer. The pointers are borrowed, so what they refer to must outlive
// their use.
class Presenter : public juce::Component, public MenuPresentation
{
public:
    int hosting = 1;
    juce::Component* parent = nullptr;
    juce::Component* layer = nullptr;
    int menuHosting() const override { return hosting; }
    juce::Component* menuParent() const override { return parent; }
    juce::Component* dialogLayer() const override { return layer; }
};

// The presentation is found by walking up from the menu's target, so target, middle and top are
// nested while the remaining components stay outside the tree. The answers build on each other: a
// field set for one expectation holds for the following ones until it is reset.
TEST (PopupMenuLook, MenuWindowsAreParentedAsThePresentationSays)
{
    LookAndFeel look (1.0f);
    Presenter top;
    juce::Component middle, target, layer, given, menuParent;
    top.addAndMakeVisible (middle);
    middle.addAndMakeVisible (target);
    const auto ask = [&] (juce::PopupMenu::Options o) { return look.getParentComponentForMenuOptions (o); };
    const auto forTarget = juce::PopupMenu::Options().withTargetComponent (&target);

    // A parent given in the options wins over everything the presentation says.
    EXPECT_EQ (ask (forTarget.withParentComponent (&given)), &given);
    // Without a target there is nothing to walk up from.
    EXPECT_EQ (ask ({}), nullptr);
    EXPECT_EQ (ask (forTarget), &top) << "no parent named: the top-level component";
    top.parent = &menuParent;
    EXPECT_EQ (ask (forTarget), &menuParent);
    top.layer = &layer;
    EXPECT_EQ (ask (forTarget), &menuParent) << "the layer does not hold the target";
    top.hosting = 0;
    // The menu parent is still set at this point, so hosting 0 outranks it.
    EXPECT_EQ (ask (forTarget), nullptr) << "a desktop window";
    top.hosting = 1;
    top.parent = nullptr;
    top.layer = nullptr;
    // A menu placed inside the transformed component is scaled along with its target; one placed
    // in the top component would not be.
    middle.setTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_EQ (ask (forTarget), &middle) << "the topmost transformed component";

    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions (forTarget.withParentComponent (&given)), 6);
    EXPECT_EQ (LookAndFeel (2.0f).getPopupMenuBorderSizeWithOptions (forTarget.withParentComponent (&given)), 12);
}

// The holder keeps one look between calls, and its scale is the font height divided by 20: 16
// gives 0.8 and 17 gives 0.85. A call at the same scale restyles the held look in place, so its
// address stays valid.
TEST (PopupMenuLook, TheHeaderMenuLookIsReplacedOnlyWhenTheScaleChanges)
{
    HeaderMenuLook::Holder holder;
    juce::Component plain, styled;
    LookAndFeel source (1.0f);
    source.style.dark.menu = juce::Colour (0xff102030);
    source.style.spec = PaletteSpec { juce::Colour (0xff102030), juce::Colour (0xffe0e0e0), juce::Colour (0xff405060),
                                     juce::Colour (0xffc9a04a), {}, {}, {}, {} };
    styled.setLookAndFeel (&source);

    auto* first = &HeaderMenuLook::lookFor (holder, plain, juce::Font (16.0f));
    EXPECT_FLOAT_EQ (first->scale, 0.8f);
    // 16.01 / 20 is 0.8005, near enough to 0.8 to count as unchanged.
    EXPECT_EQ (&HeaderMenuLook::lookFor (holder, plain, juce::Font (16.01f)), first);
    auto& restyled = HeaderMenuLook::lookFor (holder, styled, juce::Font (16.0f));
    EXPECT_EQ (&restyled, first);
    EXPECT_EQ (restyled.findColour (juce::PopupMenu::textColourId).getARGB(), 0xffbabbbeu)
        << "the copied style's dark palette applies (its text stays the default)";
    EXPECT_EQ (restyled.findColour (LookAndFeel::menuBorderColourId).getARGB(), 0xff405060u);
    // Puts a new look into the holder; the earlier pointer and reference are not used past this
    // call.
    auto& rebuilt = HeaderMenuLook::lookFor (holder, plain, juce::Font (17.0f));
    EXPECT_FLOAT_EQ (rebuilt.scale, 0.85f);
    EXPECT_NEAR (rebuilt.getPopupMenuFont().getHeight(), 17.0f, 1e-4f);
    // The source look is declared after this component and so is destroyed first. Without this
    // line the component would still refer to it then, which JUCE asserts against.
    styled.setLookAndFeel (nullptr);
}
} // namespace
} // namespace halvek
