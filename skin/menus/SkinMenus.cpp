// Opening the skin's menus and carrying out their choices.
#include "skin/menus/SkinMenus.h"

#include "skin/menus/EffectsMenu.h"
#include "skin/menus/VariantMenu.h"
#include "skin/menus/RoutingAndMapMenus.h"
#include "skin/texts/StateTexts.h"

namespace halvek::drums::skin
{
const std::map<std::string, ListMenu>& listMenus()
{
    // One line per named list; a list missing here is read as a piece's variants.
    static const std::map<std::string, ListMenu> menus{
        {"effects", effectsListMenu()},
        {"outputs", outputsListMenu()},
        {"notes", notesListMenu()},
        {"mapPresets", mapListMenu()},
    };
    return menus;
}

juce::Component* menuAnchor (SkinView& view, const Element& element)
{
    // The first match wins. The component stays owned by its placed item, so the pointer is good
    // only while that item exists.
    for (const auto& item : view.placed())
        if (item->element.id == element.id)
            return item->component.get();
    return nullptr;
}

void showChoiceMenu (SkinView& view, juce::Component* anchor, const Element& element, Menu<std::string> menu)
{
    // The pick may come after this call has returned, so the callback keeps its own copy of the
    // element and a safe pointer to the view.
    menu.show (anchor,
               [weak = juce::Component::SafePointer<SkinView> (&view), element] (const std::string& id)
               {
                   if (auto* shown = weak.getComponent())
                       chooseMenuRow (*shown, element, id);
               });
}

void openSkinMenu (SkinView& view, juce::Component* anchor, const Element& element)
{
    const auto& menus = listMenus();
    if (const auto named = menus.find (element.list); named != menus.end())
    {
        // A named list without a build hook ends here and does not fall through to the variant
        // menu.
        if (named->second.build)
            showChoiceMenu (view, anchor, element, named->second.build (view, element));
        return;
    }
    // The rows of a piece menu are actions that call the callback given here, so show gets an
    // empty one.
    pieceMenu (view, variantsListPiece (element.list),
               [weak = juce::Component::SafePointer<SkinView> (&view), element] (const std::string& id)
               {
                   if (auto* shown = weak.getComponent())
                       chooseMenuRow (*shown, element, id);
               })
        .show (anchor, {});
}

std::vector<VariantInfo> menuRows (SkinView& view, const std::string& elementId)
{
    for (const auto& item : view.placed())
        if (item->element.id == elementId)
        {
            // The first item with the id decides, even when it is not a menu; later items with the
            // same id are not looked at. Variant lists have no entry in the table and so answer no
            // rows.
            if (item->element.type != "menu")
                return {};
            const auto& menus = listMenus();
            const auto named = menus.find (item->element.list);
            if (named == menus.end() || !named->second.rows)
                return {};
            return named->second.rows (view, item->element);
        }
    return {};
}

void chooseMenuRow (SkinView& view, const Element& element, const std::string& id)
{
    const auto& menus = listMenus();
    // The same lookup as in openSkinMenu, so a choice goes to the entry that built the menu. For
    // example, an id picked in "mapPresets" ends in the view's chooseMapRow.
    if (const auto named = menus.find (element.list); named != menus.end())
    {
        if (named->second.choose)
            named->second.choose (view, element, id);
        return;
    }
    chooseVariantRow (view, element, id);
}

void installSkinMenus (SkinView& view)
{
    // The reference capture relies on the callback being stored in the very view it refers to.
    view.openMenu = [&view] (juce::Component& button, const Element& element)
    {
        juce::ignoreUnused (button);
        // The anchor is looked up by element id at each click, and the button passed in is not
        // used.
        openSkinMenu (view, menuAnchor (view, element), element);
    };
}

void installSkinViewWithMenus()
{
    installSkinView();
    auto& format = skinFormat();
    // The capture copies the maker in place at this moment, so installSkinView has to run first.
    // Calling the member itself from inside would recurse without end, because it is replaced by
    // this function.
    format.makeView = [make = format.makeView] (KitSurface& surface, ParamSet& params,
                                                std::shared_ptr<const SkinDocument> skin)
    {
        auto view = make (surface, params, std::move (skin));
        // A view of another kind is handed on without menus.
        if (auto* skinView = dynamic_cast<SkinView*> (view.get()))
            installSkinMenus (*skinView);
        return view;
    };
}
} // namespace halvek::drums::skin
