// The undo history: whole-state snapshots per slot (or shared), compound steps and jumps.
#include "core/state/State.h"
#include "core/state/StoredValues.h"

namespace halvek
{
// Keeps undo and redo as lists of deep-copied states, one pair picked by the active slot or, when
// historyMode is 1, a single shared pair whose snapshots cover every slot. A checkpoint, or a
// begin and end pair, stores the state from before a change, and pushing it clears the redo list.
// Undo and redo are one-step jumps that trade the live state for a stored one and hand it to
// restore(). The methods nest under one re-entrant lock, and listeners run while it is held.
State::Snapshot State::snapshot() const
{
    const juce::ScopedLock sl (lock);
    Snapshot s;
    s.global = global.createCopy();
    s.slot = slotFields[(size_t) activeSlotIndex].createCopy();

    if (historyMode != 1)
    {
        if (backend != nullptr)
            s.params = backend->snapshot();
        return s;
    }

    s.slotIndex = activeSlotIndex;
    s.initializedBits = (int) initialized;
    for (int i = 0; i < slotCount(); ++i)
    {
        s.allSlotFields.push_back (slotFields[(size_t) i].createCopy());
        // The active slot's live parameter values come from the backend; the other slots have
        // theirs in their stored trees.
        if (i == activeSlotIndex && backend != nullptr)
            s.allSlotParams.push_back (backend->snapshot());
        else
            s.allSlotParams.push_back (slotParams[(size_t) i].createCopy());
    }
    // A ValueTree is a shared handle, so without the copy params and the list entry would be the
    // same tree.
    s.params = s.allSlotParams[(size_t) activeSlotIndex].createCopy();
    return s;
}

void State::pushHistory (HistoryStep step, int index)
{
    const juce::ScopedLock sl (lock);
    undoLists[(size_t) index].push_back (std::move (step));
    redoLists[(size_t) index].clear();
}

void State::callHistoryListeners()
{
    if (onHistoryChanged)
        onHistoryChanged();
    for (auto& listener : historyListeners)
        listener();
}

// Must be called before the change it names, since undo brings back the state captured here.
// Inside an open step it adds nothing, because that step's snapshot already covers the change.
void State::checkpoint (const juce::String& label)
{
    const juce::ScopedLock sl (lock);
    if (restoring || stepOpen)
        return;

    auto step = snapshot();
    step.label = label;
    pushHistory (std::move (step), historyIndex());
    callHistoryListeners();
}

void State::beginUndoStep (const juce::String& label)
{
    const juce::ScopedLock sl (lock);
    // A nested begin keeps the open step: retaking the snapshot would drop from the history the
    // changes made since the step opened.
    if (restoring || stepOpen)
        return;

    pendingStep = snapshot();
    pendingStep.label = label;
    stepOpen = true;
}

void State::endUndoStep()
{
    const juce::ScopedLock sl (lock);
    if (! stepOpen)
        return;
    stepOpen = false;

    // A step that changed nothing is dropped here, which also leaves the redo list intact.
    if (equalsCurrent (pendingStep))
        return;

    pushHistory (std::move (pendingStep), historyIndex());
    pendingStep = {};
    callHistoryListeners();
}

bool State::equalsCurrent (const Snapshot& s) const
{
    if (! sameTree (global, s.global))
        return false;

    if (historyMode != 1)
    {
        if (! sameTree (slotFields[(size_t) activeSlotIndex], s.slot))
            return false;
        return backend == nullptr || sameTree (backend->snapshot(), s.params);
    }

    if (s.slotIndex != activeSlotIndex || s.allSlotFields.size() != slotFields.size()
        || s.allSlotParams.size() != slotParams.size())
        return false;

    for (size_t i = 0; i < slotFields.size(); ++i)
    {
        if (! sameTree (slotFields[i], s.allSlotFields[i]))
            return false;
        // Makes the same choice as snapshot(), so that like is compared with like.
        const auto params = ((int) i == activeSlotIndex && backend != nullptr) ? backend->snapshot()
                                                                               : slotParams[i];
        if (! sameTree (params, s.allSlotParams[i]))
            return false;
    }
    return true;
}

// The position is the number of steps left in the undo list. With undo steps A, B, C and live
// state D, a jump to 1 puts D and then C on the redo list, leaves A and restores B.
void State::jumpHistory (int position)
{
    const juce::ScopedLock sl (lock);
    const auto h = (size_t) historyIndex();
    auto& undoList = undoLists[h];
    auto& redoList = redoLists[h];
    const int n = (int) undoList.size();

    // Also makes undo and redo harmless at the ends: with no undo steps undo() asks for -1, and
    // with no redo steps redo() asks for n + 1.
    if (position < 0 || position == n || position > n + (int) redoList.size())
        return;

    auto s = snapshot();
    while ((int) undoList.size() > position)
    {
        // A label names the change between two states, so it moves to the state on the other side:
        // D takes C's label, and redo shows the name that undo showed.
        s.label = undoList.back().label;
        redoList.push_back (std::move (s));
        s = std::move (undoList.back());
        undoList.pop_back();
    }
    while ((int) undoList.size() < position)
    {
        s.label = redoList.back().label;
        undoList.push_back (std::move (s));
        s = std::move (redoList.back());
        redoList.pop_back();
    }

    restore (s);
    callHistoryListeners();
}

void State::undo()
{
    const juce::ScopedLock sl (lock);
    jumpHistory (undoCount() - 1);
}

void State::redo()
{
    const juce::ScopedLock sl (lock);
    jumpHistory (undoCount() + 1);
}

int State::undoCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) undoLists[(size_t) historyIndex()].size();
}

int State::redoCount() const
{
    const juce::ScopedLock sl (lock);
    return (int) redoLists[(size_t) historyIndex()].size();
}

juce::StringArray State::undoLabels() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray labels;
    for (const auto& step : undoLists[(size_t) historyIndex()])
        labels.add (step.label);
    return labels;
}

// The last label belongs to the step redo() takes next, as steps are taken from the back of the
// list.
juce::StringArray State::redoLabels() const
{
    const juce::ScopedLock sl (lock);
    juce::StringArray labels;
    for (const auto& step : redoLists[(size_t) historyIndex()])
        labels.add (step.label);
    return labels;
}

void State::restore (const Snapshot& s)
{
    const juce::ScopedLock sl (lock);
    const BulkEdit edit (*this, historyRestored);
    // While this is set, checkpoint() and beginUndoStep() return at once, so field callbacks run
    // by notifyAll() record no steps.
    restoring = true;

    // Copies into the existing tree instead of replacing the handle, so other handles to it and
    // listeners on it stay connected.
    global.copyPropertiesAndChildrenFrom (s.global, nullptr);

    if (historyMode != 1)
    {
        slotFields[(size_t) activeSlotIndex].copyPropertiesAndChildrenFrom (s.slot, nullptr);
        if (backend != nullptr && s.params.isValid())
        {
            // The sync takes a tree it may change, so it gets a copy and the snapshot stays as it
            // was.
            auto params = s.params.createCopy();
            syncGlobalParams (params);
            backend->apply (params);
        }
    }
    else
    {
        const auto count = std::min (s.allSlotFields.size(), slotFields.size());
        for (size_t i = 0; i < count; ++i)
        {
            slotFields[i].copyPropertiesAndChildrenFrom (s.allSlotFields[i], nullptr);
            if (i < s.allSlotParams.size())
                slotParams[i] = s.allSlotParams[i].createCopy();
        }
        for (int i = 0; i < slotCount(); ++i)
            if (((s.initializedBits >> i) & 1) != 0)
                initialized |= 1u << i;
            else
                initialized &= ~(1u << i);

        // The slot trees and bits are already restored here, so a switch finds the snapshot's
        // values. If the slot stays the same, its parameters still have to be sent to the backend.
        if (s.slotIndex >= 0 && s.slotIndex != activeSlotIndex)
            setActiveSlot (s.slotIndex, false);
        else if (auto& params = slotParams[(size_t) activeSlotIndex]; backend != nullptr && params.isValid())
        {
            syncGlobalParams (params);
            backend->apply (params);
        }
    }

    notifyAll();
    restoring = false;
    // Called after every restore, even when the slot index is unchanged.
    if (onActiveSlotChanged)
        onActiveSlotChanged (activeSlotIndex);
}
} // namespace halvek
