// The header's folders and settings menu.
#include "editor/bars/DrumHeader.h"

#include "editor/menu/MenuShow.h"

namespace halvek::drums
{
void DrumHeader::showMenuUnder (juce::Component& anchor)
{
    juce::PopupMenu menu;
    if (addViewMenuItems)
        addViewMenuItems (menu);
    if (addProductMenuItems)
    {
        if (menu.getNumItems() > 0)
            menu.addSeparator();
        addProductMenuItems (menu);
    }
    if (menu.getNumItems() == 0)
        menu.addItem ("No settings here", false, false, [] {});
    // Shown in the look the editor presents menus in (its menuLook answers from this header's hook).
    detail::showMenu (std::move (menu), &anchor, false, {});
}
} // namespace halvek::drums
