// The kit host as the state-id layer and the automation see it: the playing kit's description and
// the generation that names it. Message thread.
#pragma once

#include "host/kits/KitHost.h"
#include "params/stateids/CurrentKitSource.h"

namespace halvek::drums
{
class KitHostSource : public CurrentKitSource
{
public:
    explicit KitHostSource (const KitHost& host) : host (host) {}

    const sampler::KitDescription* currentKit() const override
    {
        const auto* kit = host.current();
        return kit != nullptr ? &kit->kit : nullptr;
    }

    std::uint64_t generation() const override
    {
        const auto* kit = host.current();
        return kit != nullptr ? kit->generation : 0;
    }

private:
    const KitHost& host;
};
} // namespace halvek::drums
