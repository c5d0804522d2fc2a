// Looks kept at a font's size.
#include "editor/look/ScaledLook.h"

#include <cmath>

namespace halvek
{
LookAndFeel& scaledLookFor (std::unique_ptr<LookAndFeel>& kept, const juce::Component& from,
                            const juce::Font& font)
{
    const float scale = font.getHeight() / 20.0f;
    if (kept != nullptr && std::abs (kept->scale - scale) <= 0.001f)
        return *kept;
    auto look = std::make_unique<LookAndFeel> (scale);
    if (auto* own = dynamic_cast<const LookAndFeel*> (&from.getLookAndFeel()))
    {
        look->style = own->style;
        look->applyPalette();
    }
    kept = std::move (look);
    return *kept;
}
} // namespace halvek
