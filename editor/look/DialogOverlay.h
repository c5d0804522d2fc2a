// The veil that hosts a modal panel inside the plug-in window: it covers the host, swallows input,
// centres the panel, follows the host's size and is deleted when dismissed or when the host goes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace halvek
{
struct DialogOverlayOptions
{
    float veilAlpha = 0.65f;
    bool closeOnOutsideClick = false;
};

// A component that hosts dialog overlays directly when it is the target (the editor's dialog layer).
class OverlayHost
{
public:
    virtual ~OverlayHost() = default;
};

class DialogOverlay : public juce::Component, private juce::ComponentListener
{
public:
    DialogOverlay (std::unique_ptr<juce::Component> content, DialogOverlayOptions options,
                   std::function<void()> layout, std::function<void()> dismiss);
    ~DialogOverlay() override;

    juce::Component* panel() const { return content.get(); }
    const DialogOverlayOptions& overlayOptions() const { return options; }

    // Listens to the host: the overlay deletes itself (and the panel) when the host is deleted.
    void watch (juce::Component& host);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;
    // Keys that reach the overlay go to its panel: with the keyboard focus nowhere (the window had
    // not the focus when the panel opened, so the panel could not take it) the window system hands
    // keys to the modal overlay, and Escape still closes the panel.
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void componentBeingDeleted (juce::Component&) override;

    std::unique_ptr<juce::Component> content;
    DialogOverlayOptions options;
    std::function<void()> layout;
    std::function<void()> dismiss;
    juce::Component* watched = nullptr;
};

// Hosts the panel in a new modal overlay: in the target when it is an overlay host, else in the
// dialog layer of the nearest menu presentation that offers one, else in the nearest editor, else
// in the target's top-level component. The target must not be null.
DialogOverlay* openOverlay (juce::Component& target, std::unique_ptr<juce::Component> panel,
                            DialogOverlayOptions options, std::function<void()> layout, std::function<void()> dismiss);

// The topmost overlay inside the component's tree (the component included), or null.
DialogOverlay* findDialogOverlay (juce::Component* root);
} // namespace halvek
