// Parsing of target ids against the loaded kit.
#include "params/ids/TargetIds.h"

#include "params/ids/KitLookups.h"
#include "params/ids/ScopedId.h"

namespace halvek::drums
{
namespace
{
constexpr std::string_view curveSetting = "setting:curve";

bool isDigit (char c) noexcept
{
    return c >= '0' && c <= '9';
}

// Matches the whole id or gives none: two digits, then nothing or "On".
std::optional<TargetAddress> parseGlobalCurve (std::string_view id)
{
    // Index of the first digit, 13. The size test comes first in the condition, so both digit
    // reads stay inside the text.
    const auto digits = curveSetting.size();
    if (id.size() < digits + 2 || !isDigit (id[digits]) || !isDigit (id[digits + 1]))
        return std::nullopt;

    // "07" gives 7; "20" to "99" pass the digit test but exceed maxCurveGroup.
    const int group = (id[digits] - '0') * 10 + (id[digits + 1] - '0');
    if (group > maxCurveGroup)
        return std::nullopt;

    // The comparison with "On" is case-sensitive, and a third digit lands in the tail and is
    // refused.
    const auto tail = id.substr (digits + 2);
    if (tail.empty())
        return TargetAddress{TargetKind::curve, -1, curveGroupKey (group), -1};
    if (tail == "On")
        return TargetAddress{TargetKind::curveOn, -1, curveGroupKey (group), -1};
    return std::nullopt;
}

// Splits at the first dot, so a stem id may hold dots but a piece id may not: "kick.in.left" looks
// for stem "in.left" in piece "kick".
std::optional<TargetAddress> parseStem (const sampler::KitDescription& kit, std::string_view name,
                                        TargetKind kind)
{
    const auto dot = name.find ('.');
    if (dot == std::string_view::npos)
        return std::nullopt;

    const int piece = findById (kit.pieces, name.substr (0, dot));
    if (piece < 0)
        return std::nullopt;

    const int stem = findById (kit.pieces[static_cast<std::size_t> (piece)].stems, name.substr (dot + 1));
    if (stem < 0)
        return std::nullopt;

    return TargetAddress{kind, piece, {}, stem};
}

} // namespace

// The number is not padded, so ids written with "07" are stored under "x_7".
std::string curveGroupKey (int group)
{
    return "x_" + std::to_string (group);
}

// Curve groups are tried before the null check because they need no kit. A malformed one such as
// "setting:curve7" is not refused at once but goes on, and ends as none because no later branch
// takes the scope "setting".
std::optional<TargetAddress> parseTargetId (const sampler::KitDescription* kit, std::string_view id)
{
    if (id.starts_with (curveSetting))
        if (auto curve = parseGlobalCurve (id))
            return curve;

    if (kit == nullptr)
        return std::nullopt;

    const auto parts = splitScopedId (id);
    if (!parts)
        return std::nullopt;

    // The whole name is the piece id, dots included: "piece:tom.1.curve" looks up "tom.1". The key
    // stays empty, and index tells a piece curve from a group curve, which has -1.
    if (parts->scope == "piece" && (parts->word == "curve" || parts->word == "curveOn"))
    {
        const int piece = findById (kit->pieces, parts->name);
        if (piece < 0)
            return std::nullopt;
        return TargetAddress{parts->word == "curve" ? TargetKind::curve : TargetKind::curveOn, piece, {}, -1};
    }

    // Here index counts in kit->triggers, not in kit->pieces, so a reader must check kind before
    // using it.
    if (parts->scope == "trigger" && parts->word == "trim")
    {
        const int trigger = findById (kit->triggers, parts->name);
        if (trigger < 0)
            return std::nullopt;
        return TargetAddress{TargetKind::trim, trigger, {}, -1};
    }

    // splitScopedId has already cut the setting off at the last dot, so "stem:kick.in.delay"
    // passes "kick.in" to parseStem.
    if (parts->scope == "stem")
    {
        if (parts->word == "volume")
            return parseStem (*kit, parts->name, TargetKind::stemVolume);
        if (parts->word == "invert")
            return parseStem (*kit, parts->name, TargetKind::stemInvert);
        if (parts->word == "delay")
            return parseStem (*kit, parts->name, TargetKind::stemDelay);
    }

    return std::nullopt;
}

} // namespace halvek::drums
