// What the state-id layer needs from the kit tweaks: the current tweak set, the one undoable write
// of an edited copy, and the stem levels the mixer host may keep instead of the tweaks.
#pragma once

#include "params/stateids/TweakSet.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace halvek::drums
{
/** Installed by the mixer host when it keeps the stem levels in its mix. */
struct StemLevelHooks
{
    /** The level in dB stored under a stem key; none when it has no value for the key. */
    std::function<std::optional<float> (const std::string& stemKey)> read;
    /** Stores a level (already clamped to -60..12 dB) under a stem key as one undo step. */
    std::function<void (const std::string& stemKey, float volumeDb, const juce::String& undoLabel)> write;
};

class TweakStore
{
public:
    virtual ~TweakStore() = default;

    /** The current tweaks. Message thread; valid until the next apply. */
    virtual const TweakSet& tweakSet() const = 0;

    /** Stores an edited copy (the "tweaks" and "curves" settings, each only when its text changes)
        as one undo step with that label. */
    virtual void apply (const TweakSet& edited, const juce::String& undoLabel) = 0;

    /** Empty functions when the mixer host installed none. */
    virtual const StemLevelHooks& stemLevelHooks() const = 0;
};
} // namespace halvek::drums
