// A still frame of a filmstrip: pictures, meter strips, and frames that light up on hits (a
// light frame drawn over the base frame at the light's level). Takes no mouse input.
#pragma once

#include "skin/sheets/ScaledSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace halvek::drums::skin
{
class SheetPicture : public juce::Component
{
public:
    explicit SheetPicture (std::shared_ptr<ScaledSheet> sheet);

    std::shared_ptr<ScaledSheet> sheet;
    int frame = 0;
    int baseFrame = 0;
    int overlayFrame = -1;
    float overlayAmount = 1.0f;

    // Shows one frame without a light; repaints only on change.
    void showFrame (int index);
    // Shows `light` over `base` at `amount` (0..1); repaints only on change.
    void showLit (int base, int light, float amount);

    void paint (juce::Graphics&) override;

private:
    void set (int newFrame, int newBase, int newOverlay, float newAmount);
};
} // namespace halvek::drums::skin
