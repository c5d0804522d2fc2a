// Channel checks of mixer addresses against the loaded kit.
#include "params/ids/KitChannels.h"

#include "params/ids/KitLookups.h"

namespace halvek::drums
{

// Applies the checks from general to specific: the master link, the presence of a kit, the target,
// then the channel in the record list that the scope selects. Ids are compared through findById,
// where a negative index means absent.
bool kitHasChannel (const sampler::KitDescription* kit, const mixer::ParameterAddress& address)
{
    using namespace mixer;

    // Must stay ahead of the target check, because a link carries its own text in the target,
    // which need not be the id of a kit return.
    if (address.scope == scopeMaster && address.what == What::link)
        return true;
    if (kit == nullptr)
        return false;
    if (!address.target.empty() && findById (kit->returns, address.target) < 0)
        return false;

    switch (address.scope)
    {
    case scopeMaster:
        return true;
    case scopeBus:
        return findById (kit->buses, address.channel) >= 0;
    case scopePiece:
        return findById (kit->pieces, address.channel) >= 0;
    case scopeReturn:
        return findById (kit->returns, address.channel) >= 0;
    default:
        return false;
    }
}

} // namespace halvek::drums
