// The engine settings a kit is loaded with, copied into every load request and every loaded kit.
#pragma once

#include <cstdint>

namespace halvek::drums
{
struct KitEngineSettings
{
    std::int32_t preloadFrames = 16384; // frames of every sample decoded ahead of streaming; 0: whole
    std::int32_t voiceLimit = 256;
    bool naturalPitch = false;

    bool operator== (const KitEngineSettings&) const = default;
};
} // namespace halvek::drums
