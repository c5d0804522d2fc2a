// The playing kit as the mixer and insert hosts see it, set by hand: a test publishes a kit and
// moves the generation when it stands for a new load.
#pragma once

#include "host/kits/PlayingKit.h"

#include <cstdint>

namespace halvek::drums::testing
{
struct TestPlayingKit : PlayingKit
{
    LoadedKit* playingKit() const noexcept override { return kit; }
    std::uint64_t playingGeneration() const noexcept override { return generation; }
    LoadedKit* kit = nullptr;
    std::uint64_t generation = 1;
};
} // namespace halvek::drums::testing
