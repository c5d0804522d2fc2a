// Construction, values, traits, bulk edits, factory defaults and gesture relays of the state.
#include "core/state/State.h"

#include "core/state/AppConfigBinding.h"

namespace halvek
{
//==================================================================================================
// One drag of an undoable parameter becomes one undo step named after it.
class State::GestureRelay : public juce::AudioProcessorParameter::Listener
{
public:
    GestureRelay (State& s, juce::RangedAudioParameter& p) : state (s), parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureRelay() override { parameter.removeListener (this); }

    const juce::RangedAudioParameter& target() const { return parameter; }

    void parameterValueChanged (int, float) override {}

    // JUCE calls this holding the parameter's listener lock, while the state sets parameters
    // holding its own lock: waiting here for the state could deadlock against a thread applying
    // values. The state's lock is tried for a while instead; a drag that cannot get it is left
    // out of the history (its values still change), and its end closes nothing.
    void parameterGestureChanged (int, bool starting) override
    {
        if (!starting && !bracketed)
            return;
        if (!enterWithin (state.lock, lockWaitMs))
        {
            bracketed = false;
            return;
        }
        if (starting)
            state.beginUndoStep (parameter.getName (64));
        else
            state.endUndoStep();
        // Stays true from a begin that opened a step until its end closes it, so an end without
        // such a begin returns at the top.
        bracketed = starting;
        state.lock.exit();
    }

private:
    static constexpr juce::uint32 lockWaitMs = 250;

    // Tries the lock at least once, even with ms at 0, then sleeps 1 ms between tries until the
    // time is up. On true the caller holds the lock and must exit it; on false it holds nothing.
    // The lock is re-entrant, so a thread that already has it gets through on the first try.
    static bool enterWithin (const juce::CriticalSection& lock, juce::uint32 ms)
    {
        const auto until = juce::Time::getMillisecondCounter() + ms;
        while (!lock.tryEnter())
        {
            if (juce::Time::getMillisecondCounter() >= until)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }

    State& state;
    juce::RangedAudioParameter& parameter;
    bool bracketed = false; // the last begin opened a step (gestures of one parameter come in order)
};

//==================================================================================================
// Counts every change of the field trees: a property set, a child added, removed or moved, a
// tree copied over another.
class State::TreeWatch : private juce::ValueTree::Listener
{
public:
    explicit TreeWatch (State& s) : state (s)
    {
        watch (state.global);
        watch (state.transient);
        watch (state.appConfig);
        for (auto& tree : state.slotFields)
            watch (tree);
    }
    ~TreeWatch() override
    {
        for (auto& tree : watched)
            tree.removeListener (this);
    }

private:
    void watch (juce::ValueTree& tree)
    {
        tree.addListener (this);
        watched.push_back (tree);
    }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        state.fieldsChanged();
    }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { state.fieldsChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { state.fieldsChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { state.fieldsChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override { state.fieldsChanged(); }

    State& state;
    std::vector<juce::ValueTree> watched;
};

State::State (juce::Identifier tagIn, int schemaVersionIn, int slotCountIn, int historyModeIn)
    : tag (std::move (tagIn)), schemaVersion (schemaVersionIn), historyMode (historyModeIn)
{
    // Each slot has one bit in the initialized mask, which bounds their number, and treeFor needs
    // at least one slot to index. jassert checks debug builds only, so the caller has to keep to
    // the range.
    jassert (slotCountIn >= 1 && slotCountIn <= 32);
    for (int i = 0; i < slotCountIn; ++i)
    {
        slotFields.emplace_back ("SLOT_FIELDS");
        slotParams.emplace_back();
    }
    undoLists.resize ((size_t)slotCountIn);
    redoLists.resize ((size_t)slotCountIn);
    // Bit 0 alone is set, so slot 0 starts as the one initialized slot.
    initialized = 1u;
    // Made last because it attaches to the trees in slotFields, which must all be there by then; a
    // slot tree added later would go unwatched.
    treeWatch = std::make_unique<TreeWatch> (*this);
}

State::~State()
{
    if (appConfigBinding != nullptr)
        appConfigBinding->waitForWrites();

    // Reads posted to the message thread told the observer "begin"; close each of them here.
    for (int pending = pendingSessionReads.exchange (0); pending > 0; --pending)
        if (auto* o = observer.load())
            o->end();

    // Each relay takes itself off its parameter as it is destroyed, so the parameters must still
    // exist at this point.
    relays.clear();
    // Takes the binding off the writer's listeners and cancels its pending update, which would
    // otherwise reach a state that is gone.
    appConfigBinding.reset();
    treeWatch.reset();
    alive.reset();
}

// Fields are notified and reset in the order they are declared here. The notify callback is kept,
// so what it captures must live as long as the state can notify.
void State::declareField (FieldDecl decl)
{
    const juce::ScopedLock sl (lock);
    fields.push_back (std::move (decl));
    fieldsChanged();
}

void State::addSection (juce::Identifier name, std::function<void (juce::ValueTree&)> write,
                        std::function<void (const juce::ValueTree&)> read)
{
    const juce::ScopedLock sl (lock);
    sections.push_back ({std::move (name), std::move (write), std::move (read)});
}

void State::addSlotCopyListener (std::function<void (int, int)> listener)
{
    const juce::ScopedLock sl (lock);
    slotCopyListeners.push_back (std::move (listener));
}

void State::addHistoryListener (std::function<void()> listener)
{
    const juce::ScopedLock sl (lock);
    historyListeners.push_back (std::move (listener));
}

void State::addPresetListener (std::function<void()> listener)
{
    const juce::ScopedLock sl (lock);
    presetListeners.push_back (std::move (listener));
}

void State::addStateListener (std::function<void()> listener)
{
    const juce::ScopedLock sl (lock);
    stateListeners.push_back (std::move (listener));
}

void State::setAppConfigFile (const juce::File& file, bool watchOthers)
{
    const juce::ScopedLock sl (lock);
    // The old binding goes before the new one is built, since its destructor waits for its queued
    // writes. If both use the same file, the new load then finds those values in it.
    appConfigBinding.reset();
    if (file != juce::File())
        appConfigBinding = std::make_unique<detail::AppConfigBinding> (*this, file, watchOthers);
}

juce::File State::getAppConfigFile() const
{
    const juce::ScopedLock sl (lock);
    return appConfigBinding != nullptr ? appConfigBinding->file() : juce::File();
}

void State::reloadAppConfig()
{
    const juce::ScopedLock sl (lock);
    if (appConfigBinding != nullptr)
        appConfigBinding->reload();
}

// On true the fields and state listeners have already been notified; onAppConfigReloaded is not
// run on this path. False means no binding, a missing file or nothing new in it.
bool State::reloadAppConfigIfChanged()
{
    const juce::ScopedLock sl (lock);
    return appConfigBinding != nullptr && appConfigBinding->reloadIfChanged();
}

void State::takeAppConfigError()
{
    const juce::ScopedLock sl (lock);
    if (appConfigBinding != nullptr)
        appConfigBinding->takeError();
}

void State::setParameterBackend (std::unique_ptr<detail::ParameterBackend> newBackend)
{
    const juce::ScopedLock sl (lock);
    backend = std::move (newBackend);
    fieldsChanged();
}

//==================================================================================================
juce::ValueTree& State::treeFor (const Traits& traits)
{
    // Scope is tested before perSlot, so an app-config or transient value has a single tree
    // whatever perSlot says. A per-slot session value follows the active slot: the same id reads
    // slotFields[0] with slot 0 active and slotFields[1] with slot 1.
    if (traits.isAppConfig())
        return appConfig;
    if (traits.isTransient())
        return transient;
    return traits.perSlot ? slotFields[(size_t)activeSlotIndex] : global;
}

const juce::ValueTree& State::treeFor (const Traits& traits) const
{
    // The cast lets both overloads share one choice; the other one only picks a tree and changes
    // nothing.
    return const_cast<State*> (this)->treeFor (traits);
}

void State::setValue (const juce::Identifier& id, const Traits& traits, const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    // Other instances' changes are taken up before the new value is set. The other way round, the
    // reload would copy the file over the tree and lose the value, which is not queued yet. A
    // reload notifies the fields, so their callbacks can run before this value is stored.
    if (traits.isAppConfig() && appConfigBinding != nullptr)
        appConfigBinding->reloadIfChanged();

    treeFor (traits).setProperty (id, value, nullptr);

    // Follows the tree's update because scheduleWrite also serialises the whole tree, which must
    // already hold the value.
    if (traits.isAppConfig() && appConfigBinding != nullptr)
        appConfigBinding->scheduleWrite (id, value);
}

juce::var State::getValue (const juce::Identifier& id, const Traits& traits, const juce::var& fallback) const
{
    const juce::ScopedLock sl (lock);
    return treeFor (traits).getProperty (id, fallback);
}

void State::notifyAll()
{
    // The callbacks run with the lock held and while the lists are being walked, so they must not
    // declare fields or add state listeners. Fields go first, so that state listeners find their
    // mirrors up to date.
    const juce::ScopedLock sl (lock);
    for (auto& field : fields)
        if (field.notify)
            field.notify();
    for (auto& listener : stateListeners)
        listener();
}

int State::activeSlot() const
{
    const juce::ScopedLock sl (lock);
    return activeSlotIndex;
}

bool State::isSlotInitialized (int slot) const
{
    const juce::ScopedLock sl (lock);
    // The range is checked before the shift, which is undefined for a negative count. With a mask
    // of 5 (binary 101), slot 2 gives 1 and is initialized, slot 1 gives 0 and is not.
    return slot >= 0 && slot < slotCount() && ((initialized >> slot) & 1u) != 0;
}

//==================================================================================================
State::BulkEdit::BulkEdit (State& s, int kind) : BulkEdit (s, kind, Quiet::no) {}

State::BulkEdit::BulkEdit (State& s, int kind, Quiet q) : state (s), quiet (q == Quiet::yes)
{
    // Quiet edits count in the depth too, so an edit nested in a quiet one tells the observer
    // nothing. For nested edits the observer hears just the outermost kind: factory defaults
    // applied inside another edit raise the depth from 1 to 2 and call no begin.
    outermost = state.bulkDepth++ == 0;
    if (outermost && !quiet)
        if (auto* o = state.observer.load())
            o->begin (kind);
}

State::BulkEdit::~BulkEdit()
{
    // Lowered before end() is called, so an edit the observer starts from there counts as
    // outermost again.
    --state.bulkDepth;
    if (outermost && !quiet)
        if (auto* o = state.observer.load())
            o->end();
}

//==================================================================================================
Traits State::traitsOf (const juce::String& parameterId) const
{
    const juce::ScopedLock sl (lock);
    const auto found = traitsMap.find (parameterId);
    return found != traitsMap.end() ? found->second : Traits::unlisted();
}

bool State::hasTraits (const juce::String& parameterId) const
{
    const juce::ScopedLock sl (lock);
    return traitsMap.contains (parameterId);
}

void State::setTraits (const juce::String& parameterId, Traits traits)
{
    const juce::ScopedLock sl (lock);
    // Parameters recorded this way are session values that are never mirrored or pinned.
    traits.scope = 1;
    traits.mirrored = false;
    traits.pinDefault = false;
    traitsMap[parameterId] = traits;
    fieldsChanged();
    // This only takes relays away; they are made in watchGestures, so undoable traits have to be
    // recorded before that call.
    if (!traits.undoable)
        removeRelaysFor (parameterId);
}

void State::setTransientTraits (const juce::String& parameterId)
{
    const juce::ScopedLock sl (lock);
    Traits traits;
    // The entry starts from default traits and replaces any earlier one whole.
    traits.scope = 2;
    traitsMap[parameterId] = traits;
    fieldsChanged();
}

// An erased relay unregisters itself, which takes the parameter's listener lock while the state's
// lock is held. A gesture callback takes the two in the opposite order, which is why it only tries
// for the state's lock.
void State::removeRelaysFor (const juce::String& parameterId)
{
    std::erase_if (relays,
                   [&] (const auto& relay) { return relay->target().getParameterID() == parameterId; });
}

void State::watchGestures (const juce::Array<juce::RangedAudioParameter*>& parameters)
{
    const juce::ScopedLock sl (lock);
    // Done first, so that the snapshot below hands the factory values to every slot, and before
    // this call's relays exist.
    applyFactoryDefaults (FactoryScope::session);

    for (auto* parameter : parameters)
        if (parameter != nullptr && traitsOf (parameter->getParameterID()).undoable)
            relays.push_back (std::make_unique<GestureRelay> (*this, *parameter));

    if (backend != nullptr)
    {
        const auto current = backend->snapshot();
        // A ValueTree is a handle on shared data, so without createCopy all slots would share one
        // tree and a change in one would show in the others.
        for (auto& slotTree : slotParams)
            slotTree = current.createCopy();
    }

    for (const auto& [id, traits] : traitsMap)
        if (!traits.undoable)
            removeRelaysFor (id);
}

void State::applyFactoryDefaults (FactoryScope scope)
{
    const juce::ScopedLock sl (lock);
    // Declared after the lock and so destroyed before it: the observer's end() still runs with the
    // lock held.
    const BulkEdit edit (*this, factoryDefaults);

    for (const auto& field : fields)
    {
        // The presets scope looks at inPresets alone, so it resets even a field with pinDefault.
        // The session scope spares pinned fields but covers session fields that presets leave out.
        const bool resets = scope == FactoryScope::presets
                                ? field.traits.inPresets
                                : field.traits.scope == 1 && !field.traits.pinDefault;
        if (resets)
            setValue (field.id, field.traits, field.factoryValue);
    }

    if (backend != nullptr)
    {
        backend->forEach (
            [&] (juce::RangedAudioParameter& parameter, std::optional<Traits>,
                 std::optional<float> factoryDefault)
            {
                // Uses the traits recorded in the state, not the declared ones the backend passes,
                // so what setTraits stored decides. A parameter without a factory default keeps
                // its value.
                const auto traits = traitsOf (parameter.getParameterID());
                const bool resets =
                    scope == FactoryScope::presets ? traits.inPresets : traits.perSlot || traits.inPresets;
                if (resets && factoryDefault.has_value())
                    parameter.setValueNotifyingHost (*factoryDefault);
            });
    }

    // setValue tells no field of its new value, so they are notified here, once the parameters are
    // set too.
    notifyAll();
}

// Goes back to the plain default, not the factory value: a field with default 0.5 and factory
// value 0.8 ends at 0.5 here and at 0.8 after applyFactoryDefaults. Each field is notified right
// after its own write, so its callback may still see old values in tagged fields declared later.
// State listeners are not called and no bulk edit is opened.
void State::resetTagged (Tag t)
{
    const juce::ScopedLock sl (lock);
    for (const auto& field : fields)
    {
        if (!field.traits.hasTag (t))
            continue;
        setValue (field.id, field.traits, field.defaultValue);
        if (field.notify)
            field.notify();
    }

    if (backend != nullptr)
    {
        backend->forEach (
            [&] (juce::RangedAudioParameter& parameter, std::optional<Traits>, std::optional<float>)
            {
                if (traitsOf (parameter.getParameterID()).hasTag (t))
                    parameter.setValueNotifyingHost (parameter.getDefaultValue());
            });
    }
}
} // namespace halvek
