// Plain and lit frames of a filmstrip picture.
#include "skin/widgets/SheetPicture.h"

#include "skin/widgets/SheetFrame.h"

namespace halvek::drums::skin
{
// Keeps the choice of frames to draw, either one plain frame or a light frame over a base frame,
// and fills the component with them. Both showFrame and showLit go through set, which stores the
// choice and asks for a repaint only when some part of it differs.
SheetPicture::SheetPicture (std::shared_ptr<ScaledSheet> s) : sheet (std::move (s))
{
    setInterceptsMouseClicks (false, false);
}

void SheetPicture::showFrame (int index)
{
    set (index, baseFrame, -1, overlayAmount);
}

void SheetPicture::showLit (int base, int light, float amount)
{
    set (light, base, light, amount);
}

void SheetPicture::set (int newFrame, int newBase, int newOverlay, float newAmount)
{
    if (frame == newFrame && baseFrame == newBase && overlayFrame == newOverlay && overlayAmount == newAmount)
        return;
    frame = newFrame;
    baseFrame = newBase;
    overlayFrame = newOverlay;
    overlayAmount = newAmount;
    repaint();
}

void SheetPicture::paint (juce::Graphics& g)
{
    if (sheet == nullptr)
        return;
    const auto area = getLocalBounds().toFloat();
    // At full amount the light covers the base, and frame already holds the light's index, so one
    // draw is enough. showLit (0, 3, 0.5) draws frame 0, then frame 3 at half opacity.
    if (overlayFrame < 0 || overlayAmount >= 1.0f)
    {
        drawSheetFrame (*sheet, g, *this, frame, area, 1.0f, 0.0f);
        return;
    }
    drawSheetFrame (*sheet, g, *this, baseFrame, area, 1.0f, 0.0f);
    drawSheetFrame (*sheet, g, *this, overlayFrame, area, overlayAmount, 0.0f);
}
} // namespace halvek::drums::skin
