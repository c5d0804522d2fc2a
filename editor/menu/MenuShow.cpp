// Showing popup menus.
#include "editor/menu/MenuShow.h"

#include "editor/look/MenuParent.h"
#include "editor/shell/MenuDismissal.h"
#include "editor/shell/MenuPresentation.h"

namespace halvek::detail
{
// Settles a popup menu's look, placement, parent and width, then shows it asynchronously and
// passes the result to the callback. For menus not opened at the mouse, a dismissal is noted
// against the opener when the menu closes, and the next call checks that note before doing
// anything else.
void showMenu (juce::PopupMenu menu, juce::Component* opener, bool atMouse, std::function<void (int)> callback,
               int minimumWidth, juce::LookAndFeel* look)
{
    if (!atMouse && menuJustDismissed (opener))
    {
        if (callback)
            callback (0);
        return;
    }
    if (look != nullptr)
        menu.setLookAndFeel (look);
    else if (opener != nullptr)
    {
        // The presentation's look wins when there is one; otherwise the menu is drawn with the
        // opener's own look.
        auto* presentation = findMenuPresentation (opener);
        auto* shown = presentation != nullptr ? presentation->menuLook() : nullptr;
        menu.setLookAndFeel (shown != nullptr ? shown : &opener->getLookAndFeel());
    }
    auto options = juce::PopupMenu::Options().withTargetComponent (opener).withMaximumNumColumns (1);
    if (atMouse)
        options = options.withTargetScreenArea (
            juce::Rectangle<int> {}.withPosition (juce::Desktop::getMousePosition()));
    if (auto* parent = menuParentFor (opener))
        options = options.withParentComponent (parent);
    if (minimumWidth > 0)
        options = options.withMinimumWidth (minimumWidth);
    // The opener may be deleted while the menu is open; the weak reference then yields null
    // instead of a dangling pointer.
    juce::WeakReference<juce::Component> weakOpener (opener);
    menu.showMenuAsync (options,
                        [weakOpener, atMouse, callback = std::move (callback)] (int result)
                        {
                            if (result <= 0 && !atMouse)
                                noteMenuDismissed (weakOpener.get());
                            if (callback)
                                callback (result);
                        });
}
} // namespace halvek::detail
