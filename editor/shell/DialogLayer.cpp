// The dialog layer's visibility and scale.
#include "editor/shell/DialogLayer.h"

#include <cmath>

namespace halvek
{
DialogLayer::DialogLayer()
{
    setInterceptsMouseClicks (false, true);
}

DialogLayer::~DialogLayer()
{
    if (watched != nullptr)
        watched->removeComponentListener (this);
}

void DialogLayer::applyScale()
{
    // Until the layout has written a cover size, the transform and bounds stay as they are.
    if (coverWidth <= 0 || coverHeight <= 0)
        return;
    appliedScale = juce::jlimit (0.1f, 2.8f, baseScale * 1.12f);
    setTransform (juce::AffineTransform::scale (appliedScale));
    // Rounding up leaves no uncovered strip: base 1.0 over 1100 × 640 gives scale 1.12 and bounds
    // 983 × 572, which cover just over the area.
    setBounds (0, 0, (int) std::ceil ((float) coverWidth / appliedScale), (int) std::ceil ((float) coverHeight / appliedScale));
}

void DialogLayer::visibilityChanged()
{
    // An empty layer shown from outside hides itself again; the nested call then sees it invisible
    // and stops.
    if (isVisible() && getNumChildComponents() == 0)
        setVisible (false);
}

void DialogLayer::childrenChanged()
{
    setVisible (getNumChildComponents() > 0);
    juce::Component* next = nullptr;
    // Watches the first child of the topmost overlay, so that its moves and resizes apply the
    // scale again.
    if (auto* top = getChildComponent (getNumChildComponents() - 1); top != nullptr && top->getNumChildComponents() > 0)
        next = top->getChildComponent (0);
    if (next == watched)
        return;
    if (watched != nullptr)
        watched->removeComponentListener (this);
    watched = next;
    if (watched != nullptr)
        watched->addComponentListener (this);
    applyScale();
}

void DialogLayer::componentBeingDeleted (juce::Component& c)
{
    if (&c == watched)
        watched = nullptr;
}
} // namespace halvek
