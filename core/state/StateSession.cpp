// The session blob the host saves and restores, and the application of preset states.
#include "core/state/State.h"
#include "core/state/StoredValues.h"
#include "core/state/ValueTreeStreamCheck.h"

namespace halvek
{
namespace
{
// Turns the whole state into one binary tree and back, and lays presets over the current state.
// Writing gathers the global fields, then one field child and one parameter child per slot, then
// the sections; reading checks the bytes, parses them and applies the tree. Slot children carry no
// index, so their order is what links the writer to the code that reads them. A read on the
// message thread is applied at once; on another thread the active slot's parameters are set
// directly and the full application is posted.
const juce::Identifier schemaVersionId ("schemaVersion");
const juce::Identifier activeSlotId ("activeSlot");
const juce::Identifier initializedId ("initialized");
const juce::Identifier slotFieldsType ("SLOT_FIELDS");
const juce::Identifier slotParamsType ("SLOT_PARAMS");
const juce::Identifier globalType ("GLOBAL");

// Reads a session blob after a bounded check of its bytes; an invalid tree when either fails.
juce::ValueTree parseSession (const void* data, int size, const juce::Identifier& expectedType)
{
    if (size <= 0 || checkValueTreeStream (data, (size_t) size).has_value())
        return {};
    juce::MemoryInputStream in (data, (size_t) size, false);
    auto tree = juce::ValueTree::readFromStream (in);
    return tree.hasType (expectedType) ? tree : juce::ValueTree();
}

// One set bit per slot: 4 slots give (1 << 4) - 1 = 15. At 32 the shift would be undefined, so -1
// gives all bits directly.
int allSlotsMask (int slotCount)
{
    return slotCount >= 32 ? -1 : (int) ((1u << slotCount) - 1u);
}
} // namespace

void State::writePinnedDefaults (juce::ValueTree& fieldTree, bool perSlot) const
{
    for (const auto& field : fields)
        if (field.traits.pinDefault && field.traits.scope == 1 && field.traits.perSlot == perSlot
            && ! fieldTree.hasProperty (field.id))
            fieldTree.setProperty (field.id, field.defaultValue, nullptr);
}

void State::writeSession (juce::MemoryBlock& destination)
{
    const juce::ScopedLock sl (lock);
    // The active slot's current values live in the backend; without this refresh the blob would
    // carry whatever was stored for the slot last.
    if (backend != nullptr)
        slotParams[(size_t) activeSlotIndex] = backend->snapshot();

    juce::ValueTree root (tag.toString() + "_SESSION");
    root.setProperty (schemaVersionId, schemaVersion, nullptr);
    root.setProperty (activeSlotId, activeSlotIndex, nullptr);
    root.setProperty (initializedId, (int) initialized, nullptr);

    auto globalCopy = global.createCopy();
    writePinnedDefaults (globalCopy, false);
    root.appendChild (globalCopy, nullptr);

    for (int i = 0; i < slotCount(); ++i)
    {
        auto copy = slotFields[(size_t) i].createCopy();
        if (isSlotInitialized (i))
            writePinnedDefaults (copy, true);
        root.appendChild (copy, nullptr);
    }

    for (const auto& params : slotParams)
    {
        // Added even when the slot has no parameters: if slot 1 of 3 were left out, slot 2's
        // parameters would be read back as slot 1's.
        juce::ValueTree holder (slotParamsType);
        if (params.isValid())
            holder.appendChild (params.createCopy(), nullptr);
        root.appendChild (holder, nullptr);
    }

    for (const auto& section : sections)
    {
        juce::ValueTree content (section.name);
        if (section.write)
            section.write (content);
        root.appendChild (content, nullptr);
    }

    destination.reset();
    juce::MemoryOutputStream out (destination, false);
    root.writeToStream (out);
}

bool State::readSession (const void* data, int size)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        const juce::ScopedLock sl (lock);
        auto session = parseSession (data, size, tag.toString() + "_SESSION");
        if (! session.isValid())
            return false;
        const BulkEdit edit (*this, sessionRead);
        applySession (session);
        return true;
    }

    // The begin sent here is answered by the end in takePendingRead, on failure below or after the
    // posted application. The count rises after the begin, so nobody can take this read and send
    // its end first.
    if (auto* o = observer.load())
        o->begin (sessionRead);
    ++pendingSessionReads;

    const auto session = parseSession (data, size, tag.toString() + "_SESSION");
    if (! session.isValid())
    {
        takePendingRead();
        return false;
    }
    // This comes before the posting: otherwise the message thread could finish applying the
    // session, and these values would then land on top of later changes.
    applyEarlyParameters (session);
    postSessionRead (session);
    return true;
}

void State::applyEarlyParameters (const juce::ValueTree& session)
{
    // The values are gathered under the state mutex but set after it is released: setting a
    // parameter takes the parameter's listener lock, which the message thread holds while a
    // gesture relay takes the state mutex, so holding both here could deadlock.
    std::vector<std::pair<juce::String, juce::var>> values;
    detail::ParameterBackend* target = nullptr;
    {
        const juce::ScopedLock sl (lock);
        // An older session has to pass through migrateSession first, which happens in
        // applySession, so its raw values are not set here. A missing version counts as current.
        if (backend == nullptr || storedInt (session, schemaVersionId, schemaVersion) < schemaVersion)
            return;
        target = backend.get();

        const int slot = juce::jlimit (0, slotCount() - 1, storedInt (session, activeSlotId, 0));
        int ordinal = 0;
        for (const auto& child : session)
        {
            // The ordinal moves on just for parameter children, as the type test comes first: for
            // slot 2, holders 0 and 1 are passed over and the third is read.
            if (! child.hasType (slotParamsType) || ordinal++ != slot)
                continue;
            if (child.getNumChildren() > 0)
                for (const auto& entry : child.getChild (0))
                    if (entry.hasProperty ("value"))
                        values.emplace_back (entry["id"].toString(), entry["value"]);
            break;
        }
    }
    // The backend lives as long as the state, which the host keeps alive during this call.
    for (const auto& [id, value] : values)
        target->set (id, value);
}

// The parsed tree is handed over whole; nothing else refers to it until the message thread runs.
void State::postSessionRead (juce::ValueTree session)
{
    // The call may run after the state is gone; the weak token lets it find that out before it
    // touches this.
    std::weak_ptr<int> token = alive;
    juce::MessageManager::callAsync ([this, token, session]() mutable {
        if (token.expired())
            return;
        {
            const juce::ScopedLock sl (lock);
            const BulkEdit edit (*this, sessionRead, BulkEdit::Quiet::yes);
            applySession (session);
            if (backend != nullptr)
                backend->forEach ([] (juce::RangedAudioParameter& p, std::optional<Traits>, std::optional<float>) {
                    p.setValueNotifyingHost (p.getValue());
                });
        }
        takePendingRead();
    });
}

// Lowers the count by one unless it is already zero, and sends the end only for a read it took. A
// failed exchange reloads pending: of two threads that both saw 1, one goes to 0 and sends the
// end, the other then reads 0 and leaves.
void State::takePendingRead()
{
    int pending = pendingSessionReads.load();
    while (pending > 0)
        if (pendingSessionReads.compare_exchange_weak (pending, pending - 1))
        {
            if (auto* o = observer.load())
                o->end();
            return;
        }
}

// Applies a checked session tree; the caller holds the lock and a bulk edit.
void State::applySession (juce::ValueTree& session)
{
    const int storedVersion = storedInt (session, schemaVersionId, schemaVersion);
    if (storedVersion < schemaVersion && migrateSession)
        migrateSession (storedVersion, session);

    if (const auto globalChild = session.getChildWithName (globalType); globalChild.isValid())
        global.copyPropertiesAndChildrenFrom (globalChild, nullptr);

    // Counted from 0, the nth child of each type belongs to slot n. Counting goes on past
    // slotCount(), so the extra slots of a larger session are passed over.
    int fieldOrdinal = 0, paramOrdinal = 0;
    for (const auto& child : session)
    {
        if (child.hasType (slotFieldsType))
        {
            if (fieldOrdinal < slotCount())
                slotFields[(size_t) fieldOrdinal].copyPropertiesAndChildrenFrom (child, nullptr);
            ++fieldOrdinal;
        }
        else if (child.hasType (slotParamsType))
        {
            if (paramOrdinal < slotCount() && child.getNumChildren() > 0)
                slotParams[(size_t) paramOrdinal] = child.getChild (0).createCopy();
            ++paramOrdinal;
        }
    }

    // Absent flags mean that all slots are initialized, and bits beyond the slot count are cut:
    // with 4 slots, a stored 21 (binary 10101) becomes 5, which is slots 0 and 2.
    const int bits = storedInt (session, initializedId, allSlotsMask (slotCount()));
    initialized = (std::uint32_t) bits & (std::uint32_t) allSlotsMask (slotCount());

    activeSlotIndex = juce::jlimit (0, slotCount() - 1, storedInt (session, activeSlotId, 0));
    // Without its bit, the active slot would be overwritten by copySlot when the user left it and
    // came back.
    initialized |= 1u << activeSlotIndex;

    if (const auto& params = slotParams[(size_t) activeSlotIndex]; backend != nullptr && params.isValid())
        backend->apply (params);

    for (const auto& section : sections)
        if (const auto content = session.getChildWithName (section.name); content.isValid() && section.read)
            section.read (content);

    notifyAll();
}

//==================================================================================================
bool State::applyPreset (const juce::ValueTree& presetState)
{
    const juce::ScopedLock sl (lock);
    if (! presetState.isValid() || ! presetState.hasType (tag.toString() + "_PRESET"))
        return false;

    auto preset = presetState.createCopy();
    const int storedVersion = storedInt (preset, schemaVersionId, schemaVersion);
    if (storedVersion < schemaVersion && migratePreset)
        migratePreset (storedVersion, preset);

    beginUndoStep ({});
    {
        const BulkEdit edit (*this, presetApplied);

        if (const auto presetFields = preset.getChildWithName ("FIELDS"); presetFields.isValid())
            for (const auto& field : fields)
                if (field.traits.inPresets && presetFields.hasProperty (field.id))
                    setValue (field.id, field.traits, presetFields[field.id]);

        if (const auto presetParams = preset.getChildWithName ("PARAMS"); presetParams.isValid() && backend != nullptr)
        {
            // The preset is laid over a snapshot of the current values, so a parameter it lacks,
            // or one whose traits keep it out of presets, is applied with the value it has now.
            auto current = backend->snapshot();
            for (const auto& entry : presetParams)
            {
                const auto id = entry["id"].toString();
                if (! traitsOf (id).inPresets)
                    continue;
                if (auto target = current.getChildWithProperty ("id", id); target.isValid())
                    target.setProperty ("value", entry["value"], nullptr);
            }
            backend->apply (current);
        }

        notifyAll();
    }
    endUndoStep();

    // The index has not changed, but what the active slot holds has, so this is called as after a
    // switch.
    if (onActiveSlotChanged)
        onActiveSlotChanged (activeSlotIndex);
    for (auto& listener : presetListeners)
        listener();
    return true;
}
} // namespace halvek
