// Target ids of the kit tweaks: global velocity curves ("setting:curve07", "setting:curve07On"),
// piece curves ("piece:snare.curve"), trigger trims ("trigger:snare.trim") and microphone stem
// settings ("stem:kick.in.volume").
#pragma once

#include "kit/record/KitDescription.h"

#include <optional>
#include <string>
#include <string_view>

namespace halvek::drums
{

enum class TargetKind : int
{
    trim = 0,
    curve = 1,
    curveOn = 2,
    stemVolume = 3,
    stemInvert = 4,
    stemDelay = 5,
};

struct TargetAddress
{
    TargetKind kind = TargetKind::trim;
    /** Trigger index (trim), piece index (piece curves, stems), or -1 for a curve group. */
    int index = -1;
    /** For a curve group: "x_" and the group number without padding; empty otherwise. */
    std::string key;
    /** Stem index within the piece for the stem kinds; -1 otherwise. */
    int stem = -1;

    bool operator== (const TargetAddress&) const = default;
};

/** Highest curve group number. */
constexpr int maxCurveGroup = 19;

/** The key under which a curve group's tweak is stored: "x_" and the number ("x_7"). */
std::string curveGroupKey (int group);

/** The address a target id names in `kit`. Global curves ("setting:curve" with exactly two digits,
    group 0 to 19, optionally "On") need no kit; every other form needs one and gives none when the
    piece, trigger or stem is missing. Never throws. */
std::optional<TargetAddress> parseTargetId (const sampler::KitDescription* kit, std::string_view id);

} // namespace halvek::drums
