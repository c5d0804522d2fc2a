// The kit tweaks as one value: per-trigger trims, velocity curves and microphone stem settings.
// Writers copy it, edit the copy and hand the whole copy back.
#pragma once

#include "params/ids/CurveGroups.h"

#include <map>
#include <string>
#include <utility>

namespace halvek::drums
{
/** One microphone stem's tweak. */
struct StemTweak
{
    float volumeDb = 0.0f; // -60..12
    bool invert = false;
    float delayMs = 0.0f; // 0..10

    bool operator== (const StemTweak&) const = default;
};

struct TweakSet
{
    /** dB by trigger id (older sessions: by "@" and the trigger's slot number). */
    std::map<std::string, float> trims;
    /** By piece id or curve group key. */
    CurveSettings curves;
    /** By stem key (piece id "." stem id) or shared stem key ("@" piece index "." bus id). */
    std::map<std::string, StemTweak> stems;
    /** Kept as read and written back; nothing else uses them. */
    std::map<std::string, std::pair<float, float>> stage;
    bool stagePanOff = false;

    bool operator== (const TweakSet&) const = default;
};
} // namespace halvek::drums
