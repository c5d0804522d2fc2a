// Slots: the user's switch between complete settings, copying, and shared parameters.
#include "core/state/State.h"

namespace halvek
{
namespace
{
// Makes a tree hold exactly the properties and (deep-copied) children of another.
void takeContentOf (juce::ValueTree& target, const juce::ValueTree& source)
{
    // Filling the existing node, rather than assigning the handle, keeps whoever refers to the
    // target tree on the same object.
    target.copyPropertiesAndChildrenFrom (source, nullptr);
}

// Slot 0 is A and slot 25 is Z; past the alphabet the one-based number is used, so slot 26 gives
// 27.
juce::String slotLetter (int slot)
{
    if (slot < 26)
        return juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    return juce::String (slot + 1);
}
} // namespace

void State::selectSlot (int slot)
{
    const juce::ScopedLock sl (lock);
    if (slot < 0 || slot >= slotCount() || slot == activeSlotIndex)
        return;

    // The step is taken before the switch, so it captures the state being left, while its label
    // names the slot being entered.
    if (historyMode == 1 && ! restoring)
    {
        auto step = snapshot();
        step.label = "Slot " + slotLetter (slot);
        pushHistory (std::move (step), 0);
    }

    const BulkEdit edit (*this, slotSwitched);
    setActiveSlot (slot, true);
    callHistoryListeners();
    if (onActiveSlotChanged)
        onActiveSlotChanged (activeSlotIndex);
}

void State::setActiveSlot (int slot, bool keepParams)
{
    const juce::ScopedLock sl (lock);
    if (slot < 0 || slot >= slotCount() || slot == activeSlotIndex)
        return;

    // The backend still holds the outgoing slot's values, so they are stored before the index
    // moves and other values are applied.
    if (keepParams && backend != nullptr)
        slotParams[(size_t) activeSlotIndex] = backend->snapshot();

    // The first visit to a slot starts it as a copy of the one being left.
    if (! isSlotInitialized (slot))
        copySlot (activeSlotIndex, slot);

    activeSlotIndex = slot;

    if (auto& params = slotParams[(size_t) slot]; backend != nullptr && params.isValid())
    {
        // Without this, applying the slot's stored tree would put shared parameters back to what
        // they were when that tree was stored.
        syncGlobalParams (params);
        backend->apply (params);
    }

    notifyAll();
}

void State::copySlot (int from, int to)
{
    const juce::ScopedLock sl (lock);
    if (from < 0 || from >= slotCount() || to < 0 || to >= slotCount())
        return;

    if (backend != nullptr && from == activeSlotIndex)
        slotParams[(size_t) from] = backend->snapshot();

    takeContentOf (slotFields[(size_t) to], slotFields[(size_t) from]);
    slotParams[(size_t) to] = slotParams[(size_t) from].createCopy();
    initialized |= 1u << to;

    if (onSlotCopied)
        onSlotCopied (from, to);
    for (auto& listener : slotCopyListeners)
        listener (from, to);
}

void State::syncGlobalParams (juce::ValueTree& params)
{
    const juce::ScopedLock sl (lock);
    if (backend == nullptr)
        return;

    juce::ValueTree current;
    for (const auto& [id, traits] : traitsMap)
    {
        if (traits.perSlot)
            continue;
        // The snapshot is taken once, at the first shared parameter, and not at all if there is
        // none.
        if (! current.isValid())
            current = backend->snapshot();

        const auto live = current.getChildWithProperty ("id", id);
        if (! live.isValid() || ! live.hasProperty ("value"))
            continue;
        if (auto stored = params.getChildWithProperty ("id", id); stored.isValid())
            stored.setProperty ("value", live["value"], nullptr);
    }
}
} // namespace halvek
