// The drop zone's user-sample handler.
#include "skin/widgets/UserSampleDrop.h"

#include "grooves/surface/KitSurface.h"
#include "host/kits/KitHost.h"

namespace halvek::drums::skin
{
// Finds the piece in the playing kit by its id, then either queues its file again or builds new
// "id=path" lines for the user pieces and hands them on. The piece's index in the kit also selects
// its entry in the requested paths, so both lists must keep the same order.
void setUserSample (KitSurface& surface, const std::string& pieceId, const std::string& path)
{
    auto* host = surface.kitHostAttached();
    const auto* kit = host != nullptr ? host->current() : nullptr;
    if (kit == nullptr || kit->engine == nullptr)
        return;
    const auto& pieces = kit->kit.pieces;
    // The size of the list stands for "not found", and the loop ends at the first match.
    std::size_t dropped = pieces.size();
    for (std::size_t i = 0; i < pieces.size() && dropped == pieces.size(); ++i)
        if (pieces[i].id == pieceId)
            dropped = i;
    if (dropped == pieces.size())
        return;
    const auto& requested = surface.userSamples().requested;
    if (dropped < requested.size() && requested[dropped] == path)
    {
        surface.queueUserSample ((int) dropped, path);
        surface.poll();
        return;
    }
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        if (pieces[i].role != sampler::PieceRole::user)
            continue;
        // The requested list may be shorter than the kit; a piece beyond its end counts as having
        // no file and gets no line.
        const std::string value = i == dropped ? path : i < requested.size() ? requested[i] : std::string();
        if (! value.empty())
            text += pieces[i].id + "=" + value + "\n";
    }
    if (surface.storeUserSamples)
        surface.storeUserSamples (text);
    else
        surface.setUserSamples (text);
}
} // namespace halvek::drums::skin
