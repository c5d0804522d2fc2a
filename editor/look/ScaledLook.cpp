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
    // Made without a share of the process-wide default look: letting that share go would reset
    // JUCE's default look and tell every component, the ones being destroyed with this look too.
    auto look = std::make_unique<LookAndFeel>();
    look->scale = juce::jmax (scale, 0.01f);
    if (auto* own = dynamic_cast<const LookAndFeel*> (&from.getLookAndFeel()))
    {
        look->style = own->style;
        look->applyPalette();
    }
    kept = std::move (look);
    return *kept;
}
} // namespace halvek
