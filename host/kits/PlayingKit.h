// The narrow view of the kit host that the mixer, insert hosts and tweaks read: the kit playing
// now and the generation that names it. Message thread.
#pragma once

#include <cstdint>

namespace halvek::drums
{
struct LoadedKit;

class PlayingKit
{
public:
    virtual ~PlayingKit() = default;

    // The kit published to the render last; null while none plays. Valid until the next publish.
    virtual LoadedKit* playingKit() const noexcept = 0;
    // Moves whenever the playing kit changes; kits are told apart by it, never by address.
    virtual std::uint64_t playingGeneration() const noexcept = 0;
};
} // namespace halvek::drums
