// Lookups the refresh uses to feed the skin's widgets.
#include "skin/view/WidgetRefresh.h"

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
} // namespace halvek::drums::skin
