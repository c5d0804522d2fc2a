// The kit surface's bindings to the routing settings, the source maps of grooves and the
// automation slots. Each captures only the processor; the processor's destructor empties them
// before any member goes. Message thread.
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
namespace
{
// Connects the kit surface to the processor's routing, undo, solo and automation through
// callbacks, and carries out the automation ones that need more than a forwarded call. The
// callbacks look up settings and slots when they run, so they follow later changes. Gestures on a
// surface control reach the host through the slots bound to that control's id.
bool isSlot (int slot)
{
    return slot >= 0 && slot < AutomationParameter::slotCount;
}
} // namespace

void DrumProcessor::installSurfaceBindings()
{
    surface.routing.currentText = [this] { return state_.outputs.get(); };
    surface.routing.makeDefault = [this] (const juce::String& text) { state_.defaultOutputs.set (text); };

    surface.openUndoStep = [this] (const juce::String& label) { state_.beginUndoStep (label); };
    surface.closeUndoStep = [this] { state_.endUndoStep(); };
    // The solo latch is read at the click, so a changed setting counts from the next click.
    surface.busSoloClick = [this] (const std::string& bus, bool alt, bool shift)
    { mixer_.busSoloClick (bus, alt, shift, state_.soloLatch.get()); };

    auto& hooks = surface.automationHooks;
    hooks.slotOf = [this] (const std::string& id) { return automation_->slotOf (id); };
    hooks.labelOf = [this] (int slot) { return automation_->labelOf (slot); };
    hooks.assign = [this] (const std::string& id, int slot) { automation_->assign (id, slot); };
    hooks.hostIndexOf = [this] (const juce::RangedAudioParameter& parameter)
    { return hostRelays_.hostIndexOf (&parameter); };
    hooks.gesture = [this] (const std::string& id, bool begin) { automationGesture (id, begin); };
    hooks.slotHostIndex = [this] (int slot) { return slotHostIndex (slot); };
}

// Gives -1 for a slot out of range or without a parameter, so automationIndexOf can pass the
// result of slotOf straight in.
int DrumProcessor::slotHostIndex (int slot) const
{
    if (!isSlot (slot))
        return -1;
    const auto* parameter = parameters.automation[(std::size_t)slot];
    return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

void DrumProcessor::automationGesture (const std::string& id, bool begin)
{
    // An empty id would otherwise match slots whose boundTarget is empty.
    if (id.empty())
        return;
    // The loop doesn't stop at the first match: each slot bound to this id gets the gesture.
    for (int slot = 0; slot < AutomationParameter::slotCount; ++slot)
    {
        auto& binding = automation_->binding (slot);
        // Skipping a slot already in the wanted state keeps begin and end paired, as JUCE expects:
        // begin, begin, end reaches the parameter as one begin and one end.
        if (binding.boundTarget != id || binding.gestureActive == begin || binding.parameter == nullptr)
            continue;
        binding.gestureActive = begin;
        if (begin)
            binding.parameter->beginChangeGesture();
        else
            binding.parameter->endChangeGesture();
    }
}
} // namespace halvek::drums
