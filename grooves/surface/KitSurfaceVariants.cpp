// A preset's or the session's "variants" text applied to the playing kit's pieces, and the
// canonical form of that text for the playing kit.
#include "grooves/surface/KitSurface.h"

#include "grooves/surface/Assignments.h"
#include "host/kits/LoadedKit.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// Turns a text of piece=variant lines into variant choices for the playing kit, and turns those
// choices back into text. applyVariants records each choice before it asks for a change, and
// normalisedVariants prefers a recorded choice to the text it is given, so the canonical form
// shows that choice even where currentVariantName gives another name. Pieces in specialPieces stay
// out of the text both ways: their lines are ignored, their default variant is applied instead,
// and the canonical form leaves them out.
bool isListed (const std::vector<std::string>& list, const std::string& piece)
{
    return std::find (list.begin(), list.end(), piece) != list.end();
}
} // namespace

void KitSurface::applyVariants (const std::string& text)
{
    const auto special = [this] (const std::string& piece) { return isListed (specialPieces, piece); };

    std::vector<std::pair<std::string, std::string>> pairs;
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (text.data(), (int)text.size()));
    for (const auto& line : lines)
    {
        // Only the first '=' splits the line, so "snare=a=b" gives piece "snare" and variant
        // "a=b". A line without '=' or with nothing before it is skipped.
        const int equals = line.indexOfChar ('=');
        if (equals <= 0)
            continue;
        auto piece = line.substring (0, equals).toStdString();
        if (!special (piece))
            pairs.emplace_back (std::move (piece), line.substring (equals + 1).toStdString());
    }
    // Special pieces go to their default variant whatever the text said. Without a playing kit, or
    // with a default index outside the piece's variants, nothing is added for them.
    if (const auto* kit = playingKit())
        for (const auto& name : specialPieces)
            if (const int piece = pieceIndexOf (*kit, name); piece >= 0)
            {
                const auto& record = kit->kit.pieces[(std::size_t)piece];
                if (record.defaultVariant >= 0 && (std::size_t)record.defaultVariant < record.variants.size())
                    pairs.emplace_back (name, record.variants[(std::size_t)record.defaultVariant].id);
            }

    // All choices are recorded before the first chooseVariant call, so that call finds the whole
    // set in place and not just its own piece.
    for (const auto& [piece, variant] : pairs)
        variantChoices()[piece] = variant;
    for (const auto& [piece, variant] : pairs)
        if (currentVariantName (piece) != variant)
            chooseVariant (piece, variant);
}

// An unlisted request falls back to the first variant in the list, not to the piece's default. An
// empty result means no playing kit, an unknown piece or a piece without variants.
std::string KitSurface::effectiveVariant (const std::string& pieceId, const std::string& requested)
{
    const auto* kit = playingKit();
    const int piece = kit != nullptr ? pieceIndexOf (*kit, pieceId) : -1;
    if (piece < 0)
        return {};
    const auto& variants = kit->kit.pieces[(std::size_t)piece].variants;
    if (variants.empty())
        return {};
    const auto listed =
        std::any_of (variants.begin(), variants.end(), [&] (const auto& v) { return v.id == requested; });
    return listed ? requested : variants.front().id;
}

std::string KitSurface::normalisedVariants (const std::string& text)
{
    const auto written = parseAssignments (text);
    const auto* kit = playingKit();
    if (kit == nullptr)
        return {};
    std::string canonical;
    // Walking the kit's pieces gives the lines the kit's order and drops lines for pieces it
    // doesn't have.
    for (const auto& piece : kit->kit.pieces)
    {
        if (isListed (specialPieces, piece.id))
            continue;
        const auto current = currentVariantName (piece.id);
        std::string value = current;
        // Without a recorded choice, the written value stays only if it resolves to the current
        // variant. With variants "a" and "b" and "a" current, a written "x" falls back to "a" and
        // stays "x", while a written "b" is replaced by "a".
        if (const auto chosen = variantChoices().find (piece.id); chosen != variantChoices().end())
            value = chosen->second;
        else if (const auto entry = written.find (piece.id);
                 entry != written.end() && effectiveVariant (piece.id, entry->second) == current)
            value = entry->second;
        canonical += piece.id + "=" + value + "\n";
    }
    return canonical;
}
} // namespace halvek::drums
