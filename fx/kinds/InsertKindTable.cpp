// Assembles the kinds of every family in catalogue order.
#include "fx/kinds/InsertKindTable.h"

#include "fx/kinds/KindRows.h"

namespace halvek::fx
{
namespace
{
std::vector<InsertKind> assemble()
{
    std::vector<InsertKind> table;
    table.reserve (insertKindCount);
    // Each family() call returns a fresh vector that lives until its inner loop ends, so its
    // entries can be moved out. The order of this list is the catalogue order.
    for (auto family : {&kinds::dynamicsKinds, &kinds::toneKinds, &kinds::reverbKinds})
        for (auto& entry : family())
            table.push_back (std::move (entry));
    table.push_back (kinds::kind ("empty", "No insert", InsertKind::utility, 1, {}));
    return table;
}
} // namespace

const std::vector<InsertKind>& insertKindTable()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // later ones wait and then share the same table.
    static const std::vector<InsertKind> table = assemble();
    return table;
}

std::vector<float> parameterDefaults (std::string_view key)
{
    std::vector<float> defaults;
    for (const auto& entry : insertKindTable())
        if (entry.key == key)
        {
            for (const auto& spec : entry.params)
                defaults.push_back (spec.defaultValue);
            break;
        }
    return defaults;
}

} // namespace halvek::fx
