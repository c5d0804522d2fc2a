// The typed, thread-safe settings and session store of one instrument instance: app-wide,
// session, transient and per-slot values in value trees, parameter values through a backend,
// two or more slots, an undo history of whole-state snapshots, sections and bulk edits.
#pragma once

#include "core/state/BulkEditObserver.h"
#include "core/state/ParameterBackend.h"
#include "core/state/Traits.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace halvek
{
class ParamSet;

namespace detail
{
class AppConfigBinding;
} // namespace detail

class State
{
public:
    State (juce::Identifier tag, int schemaVersion, int slotCount, int historyMode);
    virtual ~State();

    State (const State&) = delete;
    State& operator= (const State&) = delete;

    //==============================================================================================
    // Declaration (fields register themselves; see Field<T>).
    struct FieldDecl
    {
        juce::Identifier id;
        Traits traits;
        juce::var defaultValue;
        juce::var factoryValue;
        std::function<void()> notify;
    };
    void declareField (FieldDecl decl);
    // The declared fields in declaration order (read them under getLock()).
    const std::vector<FieldDecl>& declaredFields() const { return fields; }

    struct Section
    {
        juce::Identifier name;
        std::function<void (juce::ValueTree&)> write;
        std::function<void (const juce::ValueTree&)> read;
    };
    void addSection (juce::Identifier name, std::function<void (juce::ValueTree&)> write,
                     std::function<void (const juce::ValueTree&)> read);

    // Single hooks; set by the owner during construction, before other threads call in.
    std::function<void (int from, int to)> onSlotCopied;
    std::function<void()> onAppConfigReloaded;
    std::function<void (const juce::String&)> onError;
    std::function<void (int slot)> onActiveSlotChanged;
    std::function<void()> onHistoryChanged;
    std::function<void (int fromVersion, juce::ValueTree& session)> migrateSession;
    std::function<void (int fromVersion, juce::ValueTree& preset)> migratePreset;

    void addSlotCopyListener (std::function<void (int from, int to)> listener);
    void addHistoryListener (std::function<void()> listener);
    void addPresetListener (std::function<void()> listener);
    void addStateListener (std::function<void()> listener);

    void setObserver (BulkEditObserver* newObserver) { observer.store (newObserver); }
    BulkEditObserver* getObserver() const { return observer.load(); }

    //==============================================================================================
    // Values.
    // The one writing primitive: picks the tree from the traits and sets the property.
    void setValue (const juce::Identifier& id, const Traits& traits, const juce::var& value);
    // Reads a property from the tree the traits pick, or the fallback when it is missing.
    juce::var getValue (const juce::Identifier& id, const Traits& traits, const juce::var& fallback) const;
    // Calls every field's notify in declaration order, then every state listener.
    void notifyAll();
    // Sets every field and parameter carrying the tag back to its default (no bulk edit, no undo).
    void resetTagged (Tag t);

    //==============================================================================================
    // Parameter traits, gesture relays, factory defaults.
    Traits traitsOf (const juce::String& parameterId) const;
    bool hasTraits (const juce::String& parameterId) const;
    void setTraits (const juce::String& parameterId, Traits traits);
    // Records a transient parameter (scope 2, nothing else set).
    void setTransientTraits (const juce::String& parameterId);
    void watchGestures (const juce::Array<juce::RangedAudioParameter*>& parameters);
    void applyFactoryDefaults (FactoryScope scope);
    // Attaches a parameter set: records its traits, creates the backend on the first attach,
    // relays gestures and fills every slot's parameter tree (defined with the parameter sets).
    void attach (ParamSet& set);
    detail::ParameterBackend* parameterBackend() const { return backend.get(); }
    void setParameterBackend (std::unique_ptr<detail::ParameterBackend> newBackend);

    //==============================================================================================
    // Slots.
    int activeSlot() const;
    int slotCount() const { return (int)slotFields.size(); }
    bool isSlotInitialized (int slot) const;
    void selectSlot (int slot);
    void setActiveSlot (int slot, bool keepParams);
    void copySlot (int from, int to);
    void syncGlobalParams (juce::ValueTree& params);

    //==============================================================================================
    // Undo history.
    struct Snapshot
    {
        juce::ValueTree global;
        juce::ValueTree slot;
        juce::ValueTree params;
        std::vector<juce::ValueTree> allSlotFields;
        std::vector<juce::ValueTree> allSlotParams;
        int slotIndex = -1;
        int initializedBits = 0;
        juce::String label;
    };
    using HistoryStep = Snapshot;

    void checkpoint (const juce::String& label);
    void beginUndoStep (const juce::String& label);
    void endUndoStep();
    void jumpHistory (int position);
    void undo();
    void redo();
    int undoCount() const;
    int redoCount() const;
    // Labels of the current history's steps, oldest first.
    juce::StringArray undoLabels() const;
    juce::StringArray redoLabels() const;
    Snapshot snapshot() const;
    void pushHistory (HistoryStep step, int historyIndex);
    void restore (const Snapshot& s);
    // Raised around writes the owner makes by itself (kit fields, found files): they make no undo
    // step. Callers save the old value and put it back.
    bool isRestoring() const
    {
        const juce::ScopedLock sl (lock);
        return restoring;
    }
    void setRestoring (bool on)
    {
        const juce::ScopedLock sl (lock);
        restoring = on;
    }

    //==============================================================================================
    // Session blob and presets.
    void writeSession (juce::MemoryBlock& destination);
    bool readSession (const void* data, int size);
    bool applyPreset (const juce::ValueTree& presetState);
    // The type of the state element of a preset: the tag followed by "_PRESET".
    juce::Identifier presetType() const { return tag.toString() + "_PRESET"; }

    //==============================================================================================
    // App-wide configuration file. Scope-0 values mirror it: loaded at binding, written in the
    // background after each change, and with watchOthers reloaded on the message thread when
    // another instance changed it (and a failed write reported as it fails). An empty file unbinds.
    void setAppConfigFile (const juce::File& file, bool watchOthers);
    juce::File getAppConfigFile() const;
    void reloadAppConfig();
    bool reloadAppConfigIfChanged();
    void takeAppConfigError();
    juce::ValueTree& appConfigTree() { return appConfig; }

    //==============================================================================================
    // Scope guard around every multi-value change. The outermost one tells the observer.
    class BulkEdit
    {
    public:
        BulkEdit (State& state, int kind);
        ~BulkEdit();
        BulkEdit (const BulkEdit&) = delete;
        BulkEdit& operator= (const BulkEdit&) = delete;

    private:
        friend class State;
        enum class Quiet
        {
            no,
            yes
        };
        BulkEdit (State& state, int kind, Quiet quiet); // for a posted session read: no begin/end

        State& state;
        bool outermost = false;
        bool quiet = false;
    };

    juce::CriticalSection& getLock() const { return lock; }
    const juce::Identifier& getTag() const { return tag; }
    int getSchemaVersion() const { return schemaVersion; }
    int getHistoryMode() const { return historyMode; }

    // Tree accessors for tests and inspectors (take the lock around their use).
    const juce::ValueTree& globalTree() const { return global; }
    const juce::ValueTree& transientTree() const { return transient; }
    const juce::ValueTree& slotFieldTree (int slot) const { return slotFields[(size_t)slot]; }
    const juce::ValueTree& slotParamTree (int slot) const { return slotParams[(size_t)slot]; }

    // Grows with every change to the trees the fields live in and to which fields and parameters
    // the state knows (any thread), so that what is worked out from the fields can be kept until
    // it grows. Parameter values are not counted: they change without the state seeing it.
    std::uint64_t fieldChangeCount() const { return fieldChanges.load (std::memory_order_acquire); }

private:
    class GestureRelay;
    class TreeWatch;
    void fieldsChanged() { fieldChanges.fetch_add (1, std::memory_order_acq_rel); }

    juce::ValueTree& treeFor (const Traits& traits);
    const juce::ValueTree& treeFor (const Traits& traits) const;
    int historyIndex() const { return historyMode == 1 ? 0 : activeSlotIndex; }
    bool equalsCurrent (const Snapshot& s) const;
    void callHistoryListeners();
    void removeRelaysFor (const juce::String& parameterId);
    void applySession (juce::ValueTree& session);
    void applyEarlyParameters (const juce::ValueTree& session);
    void postSessionRead (juce::ValueTree session);
    void takePendingRead();
    void writePinnedDefaults (juce::ValueTree& fieldTree, bool perSlot) const;

    juce::Identifier tag;
    int schemaVersion;
    int historyMode;
    int activeSlotIndex = 0;

    juce::ValueTree global{"GLOBAL"};
    juce::ValueTree transient{"TRANSIENT"};
    juce::ValueTree appConfig{"APPCONFIG"};
    std::vector<juce::ValueTree> slotFields;
    std::vector<juce::ValueTree> slotParams;

    std::map<juce::String, Traits> traitsMap;
    std::uint32_t initialized = 0;
    std::vector<Section> sections;

    std::vector<std::function<void (int, int)>> slotCopyListeners;
    std::vector<std::function<void()>> historyListeners;
    std::vector<std::function<void()>> presetListeners;
    std::vector<std::function<void()>> stateListeners;

    std::unique_ptr<detail::AppConfigBinding> appConfigBinding;

    std::vector<FieldDecl> fields;

    std::unique_ptr<detail::ParameterBackend> backend;
    std::vector<std::unique_ptr<GestureRelay>> relays;

    std::vector<std::vector<HistoryStep>> undoLists;
    std::vector<std::vector<HistoryStep>> redoLists;
    Snapshot pendingStep;
    bool stepOpen = false;
    bool restoring = false;

    int bulkDepth = 0;
    std::atomic<BulkEditObserver*> observer{nullptr};

    mutable juce::CriticalSection lock;

    std::atomic<std::uint64_t> fieldChanges{0};
    // Made after the trees it watches and gone before them.
    std::unique_ptr<TreeWatch> treeWatch;

    std::shared_ptr<int> alive = std::make_shared<int> (0);
    std::atomic<int> pendingSessionReads{0};
};
} // namespace halvek
