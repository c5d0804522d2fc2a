// Grouping of the insert kinds for menus.
#include "fx/catalogue/InsertMenu.h"

#include "fx/catalogue/InsertCatalogue.h"

#include <utility>

namespace halvek::fx
{
// Scans the whole catalogue once per category, so groups follow the local order table while kinds
// inside a group keep catalogue order. The pointers refer to the static catalogue and outlive the
// returned menu. A kind whose category is not in the table appears in no group.
std::vector<InsertMenuGroup> insertMenu()
{
    const std::pair<std::int32_t, const char*> order[] = {
        {InsertKind::eq, "EQ"},   {InsertKind::dynamics, "Dynamics"}, {InsertKind::colour, "Colour"},
        {InsertKind::amp, "Amp"}, {InsertKind::space, "Space"},       {InsertKind::utility, "Utility"},
    };
    std::vector<InsertMenuGroup> menu;
    for (const auto& [category, title] : order)
    {
        InsertMenuGroup group{title, {}};
        for (const auto& entry : insertCatalogue())
            if (entry.category == category && entry.key != "empty")
                group.kinds.push_back (&entry);
        if (!group.kinds.empty())
            menu.push_back (std::move (group));
    }
    return menu;
}
} // namespace halvek::fx
