// The velocity curve tweak of a curve group: stored under the ids of the group's pieces, or under
// the group's key when no piece of the kit belongs to it.
#pragma once

#include "kit/record/KitDescription.h"

#include <map>
#include <string>

namespace halvek::drums
{

/** One velocity curve tweak: the curve value -50..50 and whether it is switched on. */
struct CurveSetting
{
    int value = 0;
    bool enabled = false;

    bool operator== (const CurveSetting&) const = default;
};

/** Curve tweaks by piece id or curve group key. */
using CurveSettings = std::map<std::string, CurveSetting>;

/** The curve of the group `key`: for the first kit piece of that group, the tweak under the
    piece's id, else the one under the key; {0, false} when nothing is stored. */
CurveSetting keyCurve (const sampler::KitDescription* kit, const std::string& key,
                       const CurveSettings& curves);

} // namespace halvek::drums
