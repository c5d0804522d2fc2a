// The product editor's Kit Manager: the page over the content area, the roads that open it (the
// product menu's "Manage Kits...", the kit surface's hook that the variant menu's download rows
// and the load notices' advice lead to, the footer's status line) and the header's kit choice.
#include "product/editor/KiruEditor.h"

#include "editor/look/DialogOverlay.h"
#include "product/processor/KiruProcessor.h"

#include <utility>

void KiruEditor::installKitManager()
{
    addChildComponent (kitManager);
    addLayer (kitManager);
    surface.showKitManager = [this] { showKitManager(); };
    kitManager.dialogHost = [this]() -> juce::Component* { return &dialogLayerComponent(); };
    kitManager.isSkinShown = [this] { return skin() != nullptr; };
}

bool KiruEditor::coveredByLaterChild (juce::Component& child, juce::Component* exception)
{
    bool after = false;
    for (auto* c : getChildren())
    {
        if (c == &child)
        {
            after = true;
            continue;
        }
        if (!after || c == exception || c == &dialogLayerComponent() || c == splash.get() ||
            c->isAlwaysOnTop() || dynamic_cast<halvek::DialogOverlay*> (c) != nullptr)
            continue;
        return true;
    }
    return false;
}

void KiruEditor::syncKitManager()
{
    const bool visible = kitManager.update();
    if (kitManager.isVisible() != visible)
        kitManager.setVisible (visible);
    // Escape reaches the page once it shows a form; a mere cover takes nothing.
    const int mode = kitManager.currentMode();
    if (std::exchange (kitManagerMode, mode) != mode && mode != kiru::KiruContentPanel::none &&
        kitManager.isShowing())
        kitManager.grabKeyboardFocus();
    if (visible && coveredByLaterChild (kitManager, &hintLayer))
    {
        kitManager.toFront (false);
        hintLayer.toFront (false);
        raiseDialogLayer();
    }
}

void KiruEditor::showKitManager()
{
    kitManager.present();
    syncKitManager();
}

void KiruEditor::requestKit (const juce::String& kit)
{
    kitManager.requestKit (kit);
    if (processor.state_.collapsed.get())
    {
        processor.state_.collapsed.set (false, {});
        applyLayout();
    }
    syncKitManager();
}

void KiruEditor::beforeLayout()
{
    syncKitManager();
}
