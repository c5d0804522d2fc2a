// Value-hint placement.
#include "editor/hints/HintPlacement.h"

namespace halvek
{
namespace
{
// Top left corner for a box of size b beside anchor a, g away, centred on the other axis. The
// cases follow HintSide; a side not handled here, such as at, gives the origin.
juce::Point<float> candidate (int side, juce::Rectangle<float> a, juce::Point<float> b, float g)
{
    switch (side)
    {
    case 0: return {a.getX() + a.getWidth() / 2 - b.x / 2, a.getY() + a.getHeight() + g};
    case 1: return {a.getX() + a.getWidth() / 2 - b.x / 2, a.getY() - g - b.y};
    case 2: return {a.getX() + a.getWidth() + g, a.getY() + a.getHeight() / 2 - b.y / 2};
    case 3: return {a.getX() - g - b.x, a.getY() + a.getHeight() / 2 - b.y / 2};
    case 4: return {a.getX() + a.getWidth() / 2 - b.x / 2, a.getY() + a.getHeight() / 2 - b.y / 2};
    default: return {0.0f, 0.0f};
    }
}
} // namespace

HintPlacement placeHint (juce::Rectangle<float> anchor, juce::Point<float> size, float gap, juce::Rectangle<float> host,
                         const std::vector<int>& sides)
{
    // The list is in order of preference. Touching the host's edge still counts as fitting.
    for (const auto side : sides)
    {
        const auto p = candidate (side, anchor, size, gap);
        if (p.x >= host.getX() && p.y >= host.getY() && p.x + size.x <= host.getRight() &&
            p.y + size.y <= host.getBottom())
            return {{p.x, p.y, size.x, size.y}, side};
    }
    const int side = sides.empty() ? 0 : sides.front();
    const auto p = candidate (side, anchor, size, gap);
    const float w = juce::jmin (size.x, host.getWidth()), h = juce::jmin (size.y, host.getHeight());
    // The near edge wins over the far one. In a host from 0 to 100, a box 30 wide wanted at 90
    // lands at 70, and one wanted at -5 lands at 0.
    const float x = juce::jmax (host.getX(), juce::jmin (host.getX() + juce::jmax (0.0f, host.getWidth() - w), p.x));
    const float y = juce::jmax (host.getY(), juce::jmin (host.getY() + juce::jmax (0.0f, host.getHeight() - h), p.y));
    return {{x, y, w, h}, side};
}
} // namespace halvek
