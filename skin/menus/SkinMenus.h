// The skin's popup menus: a click on a "menu" element opens the menu its list names under the
// element's button, and every row answers with a plain string id that `chooseMenuRow` carries
// out, the single place where a skin menu choice takes effect. Message thread only.
#pragma once

#include "editor/menu/Menu.h"
#include "skin/menus/VariantInfo.h"
#include "skin/view/SkinView.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
// What one named list ("effects", "outputs", "notes", "mapPresets") does. Any hook may be empty:
// `rows` answers no rows, `build` opens nothing, `choose` ignores the choice. Lists not named in
// the table are piece variant lists ("piece:<id>.variants").
struct ListMenu
{
    // The rows of the list for the element, fetched anew at each opening.
    std::function<std::vector<VariantInfo> (SkinView&, const Element&)> rows;
    // The menu to show: its rows' values are the ids handed to `choose`; action rows do their own
    // work. Built anew at each opening, so ticks and enabling show the state at that moment.
    std::function<Menu<std::string> (SkinView&, const Element&)> build;
    // Carries out the row id chosen in the element's menu.
    std::function<void (SkinView&, const Element&, const std::string& id)> choose;
};

// The menus of the named lists, filled once on first use.
const std::map<std::string, ListMenu>& listMenus();

// Opens the element's menu under the anchor (none: placed by the menu code).
void openSkinMenu (SkinView& view, juce::Component* anchor, const Element& element);
// The rows of the first placed item whose element has that id, when it is a menu; else none.
std::vector<VariantInfo> menuRows (SkinView& view, const std::string& elementId);
// Carries out one choice of the element's menu; shows no message of its own.
void chooseMenuRow (SkinView& view, const Element& element, const std::string& id);
// The component of the first placed item whose element id equals the element's id, or null.
juce::Component* menuAnchor (SkinView& view, const Element& element);

// Shows a menu whose value rows are choice ids: the pick reaches `chooseMenuRow` with a copy of
// the element while the view still exists, and does nothing once it is gone.
void showChoiceMenu (SkinView& view, juce::Component* anchor, const Element& element, Menu<std::string> menu);

// Makes every menu element of the view open its menu when clicked.
void installSkinMenus (SkinView& view);
// Installs the skin view with its menus as the maker of the editor's skin views (message thread,
// at start-up).
void installSkinViewWithMenus();
} // namespace halvek::drums::skin
