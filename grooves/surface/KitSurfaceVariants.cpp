// A preset's or the session's "variants" text applied to the playing kit's pieces.
#include "grooves/surface/KitSurface.h"
#include "host/kits/LoadedKit.h"

#include <algorithm>

namespace halvek::drums
{
void KitSurface::applyVariants (const std::string& text)
{
    const auto special = [this] (const std::string& piece)
    { return std::find (specialPieces.begin(), specialPieces.end(), piece) != specialPieces.end(); };

    std::vector<std::pair<std::string, std::string>> pairs;
    juce::StringArray lines;
    lines.addLines (juce::String::fromUTF8 (text.data(), (int)text.size()));
    for (const auto& line : lines)
    {
        const int equals = line.indexOfChar ('=');
        if (equals <= 0)
            continue;
        auto piece = line.substring (0, equals).toStdString();
        if (!special (piece))
            pairs.emplace_back (std::move (piece), line.substring (equals + 1).toStdString());
    }
    if (const auto* kit = playingKit())
        for (const auto& name : specialPieces)
            if (const int piece = pieceIndexOf (*kit, name); piece >= 0)
            {
                const auto& record = kit->kit.pieces[(std::size_t)piece];
                if (record.defaultVariant >= 0 && (std::size_t)record.defaultVariant < record.variants.size())
                    pairs.emplace_back (name, record.variants[(std::size_t)record.defaultVariant].id);
            }

    for (const auto& [piece, variant] : pairs)
        variantChoices()[piece] = variant;
    for (const auto& [piece, variant] : pairs)
        if (loadedVariant (piece) != variant)
            chooseVariant (piece, variant);
}
} // namespace halvek::drums
