// The outputs, notes and drum map lists of the skin menu dispatch.
#include "skin/menus/RoutingAndMapMenus.h"

namespace halvek::drums::skin
{
ListMenu outputsListMenu()
{
    ListMenu menu;
    menu.rows = [] (SkinView& view, const Element& element) { return view.outputMenuRows (element); };
    menu.build = [] (SkinView& view, const Element& element)
    {
        // Routing rows are actions: they reach the dispatch the way a picked value row does.
        auto built = view.outputMenu (
            element,
            [weak = juce::Component::SafePointer<SkinView> (&view), element] (const std::string& id)
            {
                if (auto* shown = weak.getComponent())
                    chooseMenuRow (*shown, element, id);
            });
        return std::move (*built);
    };
    menu.choose = [] (SkinView& view, const Element& element, const std::string& id)
    { view.chooseOutputRow (element, id); };
    return menu;
}

ListMenu notesListMenu()
{
    ListMenu menu;
    menu.build = [] (SkinView& view, const Element& element)
    {
        auto built = view.noteMenu (element);
        return built != nullptr ? std::move (*built) : Menu<std::string>();
    };
    menu.choose = [] (SkinView& view, const Element& element, const std::string& id)
    { view.chooseNote (element, id); };
    return menu;
}

ListMenu mapListMenu()
{
    ListMenu menu;
    menu.build = [] (SkinView& view, const Element&) { return std::move (*view.mapMenu()); };
    menu.choose = [] (SkinView& view, const Element&, const std::string& id) { view.chooseMapRow (id); };
    return menu;
}
} // namespace halvek::drums::skin
