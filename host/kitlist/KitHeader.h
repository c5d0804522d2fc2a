// What the kit list needs of a kit file: its display name and whether it is a custom kit, cached
// per path by the file's modification time. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace halvek::drums
{
struct KitHeader
{
    std::int64_t modified = 0; // milliseconds; 0 when the time cannot be read
    std::string name;          // empty: the file is no kit
    bool custom = false;
};

// The cached header while the file's modification time is unchanged, else the header read now
// (packed kit containers included) and cached. A file that cannot be read or parsed, or whose
// "format" is neither kit format, gives an empty name.
KitHeader readKitHeader (const juce::File& file);
} // namespace halvek::drums
