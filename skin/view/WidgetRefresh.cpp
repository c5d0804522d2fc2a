// Lookups the refresh uses to feed the skin's widgets.
#include "skin/view/WidgetRefresh.h"

#include "params/ids/InsertParameterId.h"

namespace halvek::drums::skin
{
int userPieceIndex (const KitSurface& surface, const std::string& pieceId)
{
    const auto* kit = surface.currentKit();
    if (kit == nullptr)
        return -1;
    for (std::size_t i = 0; i < kit->pieces.size(); ++i)
        if (kit->pieces[i].id == pieceId)
            return kit->pieces[i].role == sampler::PieceRole::user ? static_cast<int> (i) : -1;
    return -1;
}

std::string insertSlotKind (const KitSurface& surface, std::string_view id)
{
    // Only a return's size has an alias (the size of its reverb insert): others are read as given.
    if (! id.starts_with (insertIdPrefix) && ! id.ends_with (".size"))
        return {};
    const auto resolved = surface.resolveAlias (id);
    const auto parsed = parseInsertParameterId (resolved, insertIdPrefix, true);
    return parsed ? surface.insertTypeAt (parsed->channel, parsed->slot) : std::string();
}
} // namespace halvek::drums::skin
