// Insert writes of the state ids.
#include "params/stateids/InsertEdits.h"

namespace halvek::drums
{
namespace
{
// Every write here follows one path: copy all chains, let insertIn find the insert inside the
// copy, change it there, and pass the copy to setStates. The returned pointer refers into that
// copy, so it is valid only as long as the copy lives. A failed lookup returns before setStates,
// so it leaves no undo step.
InsertState* insertIn (InsertChains& chains, std::string_view channel, int slot)
{
    const auto chain = chains.find (std::string (channel));
    if (chain == chains.end() || slot < 0 || static_cast<std::size_t> (slot) >= chain->second.size())
        return nullptr;
    return &chain->second[static_cast<std::size_t> (slot)];
}
} // namespace

bool setChainBypass (InsertChainStore& inserts, std::string_view channel, int slot, bool bypass)
{
    auto edited = inserts.chains();
    auto* insert = insertIn (edited, channel, slot);
    if (insert == nullptr)
        return false;

    insert->bypass = bypass;
    inserts.setStates (edited, "Bypass insert");
    return true;
}

bool setChainParameters (InsertChainStore& inserts, std::string_view channel, int slot,
                         const std::map<std::string, float>& values)
{
    auto edited = inserts.chains();
    auto* insert = insertIn (edited, channel, slot);
    if (insert == nullptr)
        return false;

    // Parameters not named in values keep what they had. An empty map still reaches setStates,
    // with the chains unchanged.
    for (const auto& [parameter, value] : values)
        insert->params[parameter] = value;
    inserts.setStates (edited, "Insert parameter");
    return true;
}

bool setChainParameter (InsertChainStore& inserts, std::string_view channel, int slot, const std::string& parameter,
                        float value)
{
    return setChainParameters (inserts, channel, slot, { { parameter, value } });
}
} // namespace halvek::drums
