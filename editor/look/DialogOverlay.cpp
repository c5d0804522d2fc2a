// The dialog overlay and the choice of its host.
#include "editor/look/DialogOverlay.h"

#include "editor/shell/ClickFocus.h"
#include "editor/shell/MenuPresentation.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek
{
// Shows a panel as a modal layer over part of the plug-in window. openOverlay picks the host,
// wraps the panel, watches and fills the host, then hands ownership to JUCE's modal manager. A
// size change of the host then flows through parentSizeChanged to resized, which runs the layout
// callback and recentres the panel. The overlay ends by dismissal or, through
// componentBeingDeleted, with its host. The panel must not be null.
DialogOverlay::DialogOverlay (std::unique_ptr<juce::Component> panelIn, DialogOverlayOptions opts,
                              std::function<void()> layoutIn, std::function<void()> dismissIn)
    : content (std::move (panelIn)), options (opts), layout (std::move (layoutIn)), dismiss (std::move (dismissIn))
{
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (*content);
}

DialogOverlay::~DialogOverlay()
{
    // With watched null there is no listener left to remove; otherwise it must come off here, or
    // the host would later call a deleted overlay.
    if (watched != nullptr)
        watched->removeComponentListener (this);
    layout = nullptr;
    dismiss = nullptr;
    content.reset();
}

void DialogOverlay::watch (juce::Component& host)
{
    watched = &host;
    host.addComponentListener (this);
}

void DialogOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (!options.closeOnOutsideClick)
        return;
    const auto p = e.getEventRelativeTo (this).getPosition();
    // A 300 by 200 panel centred in 800 by 600 spans x 250 to 549, so at mid-height a click at x
    // 249 dismisses and one at 250 does not.
    if (!content->getBounds().contains (p) && dismiss)
        dismiss();
}

void DialogOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (options.veilAlpha));
}

void DialogOverlay::resized()
{
    // The callback goes first because it may size the panel; setCentrePosition then keeps that
    // size and only moves it.
    if (layout)
        layout();
    const auto area = getLocalBounds();
    content->setCentrePosition (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
}

void DialogOverlay::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

// Returning true lets an event past the modal block: the window's resize handles and the bare
// window itself stay usable, while components behind the veil stay blocked.
bool DialogOverlay::canModalEventBeSentToComponent (const juce::Component* target)
{
    if (target == nullptr)
        return false;
    auto* top = getTopLevelComponent();
    if (target->getTopLevelComponent() != top)
        return false;
    if (dynamic_cast<const juce::ResizableCornerComponent*> (target) != nullptr ||
        dynamic_cast<const juce::ResizableBorderComponent*> (target) != nullptr)
        return true;
    return target == top && dynamic_cast<const juce::ResizableWindow*> (target) != nullptr;
}

bool DialogOverlay::keyPressed (const juce::KeyPress& key)
{
    return content != nullptr && content->keyPressed (key);
}

void DialogOverlay::componentBeingDeleted (juce::Component& component)
{
    if (&component != watched)
        return;
    // Clearing watched keeps the destructor from removing the listener again. The overlay deletes
    // itself because a JUCE component does not delete its children; no member may be touched
    // afterwards.
    component.removeComponentListener (this);
    watched = nullptr;
    delete this;
}

namespace
{
juce::Component& overlayHostFor (juce::Component& target)
{
    if (dynamic_cast<OverlayHost*> (&target) != nullptr)
        return target;
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (auto* presentation = dynamic_cast<MenuPresentation*> (c))
            if (auto* layer = presentation->dialogLayer())
                return *layer;
    // A separate second walk, so a dialog layer further up wins over an editor nearer to the
    // target.
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return *c;
    return *target.getTopLevelComponent();
}
} // namespace

DialogOverlay* openOverlay (juce::Component& target, std::unique_ptr<juce::Component> panel,
                            DialogOverlayOptions options, std::function<void()> layout, std::function<void()> dismiss)
{
    auto& host = overlayHostFor (target);
    auto overlay = std::make_unique<DialogOverlay> (std::move (panel), options, std::move (layout), std::move (dismiss));
    disableClickFocus (*overlay);
    // Visible before it joins the host, so the panel is showing when it learns of its new parents.
    host.addAndMakeVisible (overlay.get(), -1);
    overlay->watch (host);
    // If the host has a size, this already runs the layout callback, before the caller holds the
    // returned pointer.
    overlay->setBounds (host.getLocalBounds());
    // From here the modal manager owns it (deleted when dismissed); the host's deletion deletes it too.
    auto* shown = overlay.release();
    shown->enterModalState (true, nullptr, true);
    return shown;
}

DialogOverlay* findDialogOverlay (juce::Component* root)
{
    if (root == nullptr)
        return nullptr;
    // Goes from the frontmost child to the back, searching a child's whole subtree before the
    // sibling behind it.
    for (int i = root->getNumChildComponents(); --i >= 0;)
    {
        auto* child = root->getChildComponent (i);
        if (auto* overlay = dynamic_cast<DialogOverlay*> (child))
            return overlay;
        if (auto* inner = findDialogOverlay (child))
            return inner;
    }
    return nullptr;
}
} // namespace halvek
