// A transparent layer over the whole editor that hosts dialog overlays at a scale of their own:
// 12 % larger than the editor's content, so dialogs are laid out in unscaled units. Visible only
// while it holds a dialog; clicks pass through it except on its children.
#pragma once

#include "editor/look/DialogOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class DialogLayer : public juce::Component, public OverlayHost, private juce::ComponentListener
{
public:
    DialogLayer();
    ~DialogLayer() override;

    // Written by the editor's layout; `applyScale` derives the applied scale and the bounds.
    float baseScale = 1.0f;
    float appliedScale = 1.0f;
    int coverWidth = 0, coverHeight = 0;

    // When the area is not empty: applied = clamp (base × 1.12, 0.1, 2.8), the transform and
    // bounds that cover the area in editor pixels.
    void applyScale();

    void visibilityChanged() override;
    void childrenChanged() override;

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { applyScale(); }
    void componentBeingDeleted (juce::Component& c) override;

    juce::Component* watched = nullptr;
};
} // namespace halvek
