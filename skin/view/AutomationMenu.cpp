// The automation menu of a bound control: which of the processor's automation slots carries it,
// with a confirmation before a slot is taken from another control.
#include "editor/look/Dialog.h"
#include "editor/shell/MenuPresentation.h"
#include "params/automation/AutomationTargets.h"
#include "params/ids/MixerIds.h"
#include "skin/view/SkinView.h"

namespace halvek::drums::skin
{
namespace
{
// Finds the parameter behind a clicked control, offers the 32 slots as a menu and assigns the
// picked one. showAutomationMenu gets the id from automationTarget, has automationMenu build the
// entries, and hands the pick to chooseAutomationSlot, which assigns at once or asks first. Slots
// count from 0 in the code and from 1 in the texts, and -1 means no slot. The slot pick and the
// dialog's answer arrive in callbacks that hold a SafePointer to the view and their own copy of
// the target id.
constexpr int slotCount = 32;

juce::String slotName (int slot)
{
    return "Automation " + juce::String (slot + 1);
}
} // namespace

// Where dialogs of the view appear: the first presenter with a dialog layer, else the plug-in
// editor, else the top-level component.
juce::Component* SkinView::dialogHost()
{
    // The walk starts at the view itself. A presenter whose dialog layer is null is passed over
    // and the search goes on upward.
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (auto* presentation = dynamic_cast<MenuPresentation*> (c))
            if (auto* layer = presentation->dialogLayer())
                return layer;
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return editor;
    return getTopLevelComponent();
}

// Returns an empty string for a control that cannot be automated, which showAutomationMenu takes
// as "show no menu".
std::string SkinView::automationTarget (juce::Component& component) const
{
    // This test lets the menu's actions call assign without testing it again.
    if (! surface.automationHooks.assign)
        return {};
    const auto found = std::find_if (items.begin(), items.end(),
                                     [&] (const auto& item) { return item->component.get() == &component; });
    if (found == items.end())
        return {};
    // Variables in the bind are expanded first, so the id that is checked, shown and assigned
    // names the channel or parameter they stand for now.
    auto target = expandVars ((*found)->element.bind);
    const auto address = mixer::parseParameterId (target);
    if (! address || ! isAutomationTarget (*address) || ! surface.mixerAddress (target))
        return {};
    return target;
}

std::unique_ptr<Menu<int>> SkinView::automationMenu (const std::string& target)
{
    const auto& hooks = surface.automationHooks;
    // Without the slotOf hook the result is -1 too: no slot matches as the current one and the
    // stop action gets false.
    const int current = hooks.slotOf ? hooks.slotOf (target) : -1;
    auto menu = std::make_unique<Menu<int>>();
    menu->addHeading (juce::String (surface.stateName (target)));
    auto& slots = menu->addFolder ("Automate from Your DAW");
    for (int slot = 0; slot < slotCount; ++slot)
    {
        auto text = slotName (slot);
        const auto label = hooks.labelOf ? hooks.labelOf (slot) : juce::String();
        // Slot index 4 labelled "Snare Pan" reads "Automation 5: Snare Pan". The control's own
        // slot gets no label.
        if (label.isNotEmpty() && slot != current)
            text << ": " << label;
        slots.add (text, slot, slot == current);
    }
    menu->addSeparator();
    menu->addAction ("Stop Automating", [this, target] { surface.automationHooks.assign (target, -1); }, current >= 0);
    return menu;
}

bool SkinView::showAutomationMenu (juce::Component& component)
{
    const auto target = automationTarget (component);
    if (target.empty())
        return false;
    const auto menu = automationMenu (target);
    menu->atMousePosition = true;
    // Read as the menu opens and passed along with the pick, so the later comparison uses the slot
    // the menu showed as current.
    const int current = surface.automationHooks.slotOf ? surface.automationHooks.slotOf (target) : -1;
    menu->show (&component, [view = juce::Component::SafePointer<SkinView> (this), target, current] (int slot)
                {
                    if (view != nullptr)
                        view->chooseAutomationSlot (target, current, slot);
                });
    return true;
}

void SkinView::chooseAutomationSlot (const std::string& target, int current, int slot)
{
    const auto& hooks = surface.automationHooks;
    const auto label = hooks.labelOf ? hooks.labelOf (slot) : juce::String();
    // A slot without a label, or the one the control already has, takes nothing from another
    // control, so no question is needed.
    if (label.isEmpty() || slot == current)
    {
        hooks.assign (target, slot);
        return;
    }
    const auto name = slotName (slot);
    auto dialog = makeDialog (name + " is already used by " + label,
                              "Any automation you've written on " + name + " will move "
                                  + juce::String (surface.stateName (target)) + " from now on.",
                              { { "Cancel", Dialog::ButtonSpec::cancel }, { "Use " + name, Dialog::ButtonSpec::primary } });
    Dialog::showOverlay (dialogHost(), std::move (dialog),
                         [view = juce::Component::SafePointer<SkinView> (this), target, slot] (Dialog::Result result)
                         {
                             // Any answer but the primary button leaves the slots as they were.
                             if (view != nullptr && result.kind == Dialog::ButtonSpec::primary)
                                 view->kitSurface().automationHooks.assign (target, slot);
                         },
                         { 0.65f, false });
}
} // namespace halvek::drums::skin
