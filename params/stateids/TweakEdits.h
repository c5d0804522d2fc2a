// The tweak writes of the state ids: each edits a fresh copy of the tweak set and stores the whole
// copy through the tweaks' own write, so each call is one undo step with its label.
#pragma once

#include "kit/record/KitDescription.h"
#include "params/stateids/TweakStore.h"

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::drums
{
/** Clamps to -12..12 dB and stores a non-zero trim under the trigger's id (zero removes it); the
    trigger's legacy "@" slot entry goes either way. Label "Articulation trim". */
void setTrim (TweakStore& tweaks, const sampler::Trigger& trigger, float db);

/** Stores {value clamped to -50..50, enabled} under the piece's id; nothing for an index outside
    the pieces. Label "Velocity curve". */
void setCurve (TweakStore& tweaks, const sampler::KitDescription& kit, int pieceIndex, CurveSetting curve);

/** Replaces the entry under the group key by one under the id of every piece of the group, or
    under the key itself when no piece has it. Label "Velocity curve". */
void setKeyCurve (TweakStore& tweaks, const sampler::KitDescription* kit, const std::string& key, CurveSetting curve);

/** Changes a stem's level, polarity and delay under its stem key (the shared legacy entry is
    dropped); a level the mixer host keeps goes to its stem-level writer instead. Levels clamp to
    -60..12 dB, delays to 0..10 ms; an all-default entry is removed. Nothing for indices outside
    the kit. */
void setStem (TweakStore& tweaks, const sampler::KitDescription& kit, int pieceIndex, int stemIndex, float volumeDb,
              bool invert, const juce::String& undoLabel, float delayMs);

inline constexpr float trimLimitDb = 12.0f;
inline constexpr int curveLimit = 50;
inline constexpr float stemLevelMinDb = -60.0f;
inline constexpr float stemLevelMaxDb = 12.0f;
inline constexpr float stemDelayMaxMs = 10.0f;
} // namespace halvek::drums
