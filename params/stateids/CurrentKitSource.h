// What the state-id layer and the automation need from the kit host: the current kit's description
// and the generation that names it.
#pragma once

#include "kit/record/KitDescription.h"

#include <cstdint>

namespace halvek::drums
{
class CurrentKitSource
{
public:
    virtual ~CurrentKitSource() = default;

    /** The description of the kit published last; null before the first kit. Message thread; valid
        until the next kit is published. */
    virtual const sampler::KitDescription* currentKit() const = 0;

    /** Raised each time a new current kit is published; it names that kit (0: none yet). A new kit
        may reuse a freed kit's address, so kits are told apart by this number, never by pointer. */
    virtual std::uint64_t generation() const = 0;
};
} // namespace halvek::drums
