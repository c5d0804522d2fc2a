// The effects slot menu and its choices.
#include "skin/menus/EffectsMenu.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "skin/menus/InsertSlotEdits.h"
#include "skin/model/Visibility.h"
#include "skin/texts/StateTexts.h"

#include <algorithm>

namespace halvek::drums::skin
{
namespace
{
// Builds the popup of one insert slot and carries out the row picked from it. A list of kinds,
// made once in category order, feeds effectsRows, which puts "None" first and narrows the kinds to
// the element's own types when it names some. buildEffectsMenu turns those rows into headings and
// ticks and adds the copy and paste rows. The id of the picked row comes back to chooseEffect,
// which tells clipboard ids from kind keys and passes the edit on to the slot functions.
// effectsListMenu ties these functions together for the menu code.
std::vector<InsertKindEntry> buildKindList()
{
    // Category numbers in the order the menu presents them, with their names.
    static const std::pair<int, const char*> categories[] = {
        {fx::InsertKind::eq, "EQ"},         {fx::InsertKind::dynamics, "Dynamics"},
        {fx::InsertKind::colour, "Colour"}, {fx::InsertKind::amp, "Amp"},
        {fx::InsertKind::space, "Space"},   {fx::InsertKind::utility, "Utility"},
    };
    std::vector<InsertKindEntry> list;
    // The category table drives the outer loop, so its order decides the menu's, and a kind whose
    // number is not in the table drops out.
    for (const auto& [number, name] : categories)
        for (const auto& kind : fx::insertCatalogue())
            if (kind.category == number && kind.key != "empty")
                list.push_back ({kind.key, kind.displayName, name});
    return list;
}

// Both ids share one id space with the catalogue keys and are tested first in chooseEffect, so a
// kind must not use either as its key.
const std::string copyId = "copyInsert";
const std::string pasteId = "pasteInsert";

Menu<std::string> buildEffectsMenu (SkinView& view, const Element& element)
{
    auto& surface = view.kitSurface();
    const auto slot = splitBinding (view.expandVars (element.slot));
    const auto current = insertLabel (surface, view.expandVars (element.slot));
    Menu<std::string> menu;
    std::string lastCategory;
    for (const auto& row : effectsRows (element))
    {
        const auto category = row.attrs.find ("category");
        // Comparing with the last category is enough because unfiltered rows arrive grouped. Rows
        // picked by the element's types follow its own order, where categories could alternate, so
        // they get no headings. "None" has no category and stays above the first one.
        if (element.types.empty() && category != row.attrs.end() && category->second != lastCategory)
        {
            menu.addHeading (category->second);
            lastCategory = category->second;
        }
        const bool ticked = row.label == current || (row.id.empty() && current.empty());
        menu.add (row.label, row.id, ticked);
    }
    menu.addSeparator();
    const auto kind = surface.insertTypeAt (slot.target, slot.number);
    // Greyed out under the same test for an empty slot that copyInsert applies.
    menu.add ("Copy Insert", copyId, false, !kind.empty() && kind != "empty");
    menu.add ("Paste Insert", pasteId, false, canPasteInsert (view, element));
    return menu;
}

void chooseEffect (SkinView& view, const Element& element, const std::string& id)
{
    auto& surface = view.kitSurface();
    const auto slot = splitBinding (view.expandVars (element.slot));
    if (id == copyId)
    {
        copyInsert (surface, slot.target, slot.number);
        return;
    }
    if (id == pasteId)
    {
        // Checked again because pasteClipboardInsert knows nothing of the element's types. A
        // refused paste returns here, before the assignment below.
        if (!canPasteInsert (view, element) || !pasteClipboardInsert (surface, slot.target, slot.number))
            return;
    }
    else
    {
        const auto preset = element.params.find (id);
        setInsertKind (surface, slot.target, slot.number, id,
                       preset != element.params.end() ? preset->second : std::map<std::string, float>());
    }
    // The element's assignment follows a real choice only, never "None".
    std::string name, value;
    // A completed paste gets here too, since its id is not empty; a copy has already returned.
    if (!id.empty() && !element.set.empty() && parseUiAssignment (element.set, name, value))
        view.setVar (juce::String (name).trim().toStdString(), juce::String (value).trim().toStdString());
}
} // namespace

const std::vector<InsertKindEntry>& insertKindList()
{
    static const std::vector<InsertKindEntry> list = buildKindList();
    return list;
}

VariantInfo kindRow (const InsertKindEntry& entry)
{
    return {entry.key, entry.name, {{"category", entry.category}}};
}

std::vector<VariantInfo> effectsRows (const Element& element)
{
    std::vector<VariantInfo> rows{{"", "None", {}}};
    const auto& kinds = insertKindList();
    if (element.types.empty())
    {
        for (const auto& entry : kinds)
            rows.push_back (kindRow (entry));
        return rows;
    }
    // Looping over the types first keeps the element's order. A key that matches no listed kind
    // adds no row, and if none match the menu still has "None".
    for (const auto& key : element.types)
        for (const auto& entry : kinds)
            if (entry.key == key)
                rows.push_back (kindRow (entry));
    return rows;
}

bool canPasteInsert (SkinView& view, const Element& element)
{
    if (!clipboardInsertUsable (view.kitSurface()))
        return false;
    const auto& kind = insertClipboard().state.type;
    return element.types.empty() ||
           std::find (element.types.begin(), element.types.end(), kind) != element.types.end();
}

ListMenu effectsListMenu()
{
    ListMenu menu;
    menu.rows = [] (SkinView&, const Element& element) { return effectsRows (element); };
    menu.build = buildEffectsMenu;
    menu.choose = chooseEffect;
    return menu;
}
} // namespace halvek::drums::skin
