// The preset library of one instrument instance: factory sources and the user presets folder,
// the per-slot preset records kept with the session, preset sections, loading presets onto the
// state as one undo step, and the read-only "library.xml" that names a default preset.
// Message thread only.
#pragma once

#include "core/state/State.h"
#include "presets/PresetFile.h"
#include "presets/PresetFolders.h"
#include "presets/PresetSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace halvek
{
class PresetManager
{
public:
    struct Section
    {
        juce::Identifier id;
        std::function<void (juce::ValueTree&)> save;
        std::function<void (const juce::ValueTree&)> load;
        std::function<juce::var()> snapshot;
    };

    // Moves presets of the older "Presets" layout, renames unsafe names, sizes the slot records to
    // the state's slots and registers the "PRESETS" session section and the slot-copy listener.
    PresetManager (State& state, PresetSpec spec);
    ~PresetManager();

    PresetManager (const PresetManager&) = delete;
    PresetManager& operator= (const PresetManager&) = delete;

    // Called after every load, after a session read of the slot records, and by the preset bar.
    std::function<void()> onChange;
    // Receives the listing's limit notices.
    PresetNoticeSink onNotice;

    //==============================================================================================
    void addSource (const juce::String& name, std::vector<FactoryPreset> entries, bool flag);
    // Factory rows in registration order, then the user presets folder's rows; built afresh.
    std::vector<PresetInfo> list() const;
    const FactoryPreset* findFactoryPreset (const PresetId& id) const;

    void addSection (juce::Identifier id, std::function<void (juce::ValueTree&)> save,
                     std::function<void (const juce::ValueTree&)> load, std::function<juce::var()> snapshot);

    // Loads a preset onto the state as one undo step; returns the status (0 ok, 1 missing,
    // 2 too large, 3 not a preset, 4 another product's). A failure changes neither the state nor
    // the slot record and puts the id on failedIds.
    int load (const PresetId& id);
    // The library's default preset when it loads, else the factory defaults of the preset values
    // as one undo step and the "Default" record.
    void loadDefault();

    bool isModified() const;
    void markDefault();
    // The active slot's record takes the state as it is now as its saved state, so that what
    // came along with something that is no edit of the preset (a kit load) does not mark it
    // modified. Nothing for a slot without a saved state.
    void keepCurrentAsSaved();

    juce::ValueTree presetStateForSave() const;
    juce::Array<juce::var> sectionSnapshots() const;

    void refreshLibrary();
    PresetId defaultPresetId();
    const juce::ValueTree& libraryTree() const { return library; }

    //==============================================================================================
    const PresetSpec& getSpec() const { return spec; }
    juce::File userFolder() const { return userPresetsFolder (spec); }
    juce::File libraryFile() const { return presetDataFolder (spec).getChildFile ("library.xml"); }

    PresetSlot& activeSlot();
    const PresetSlot& activeSlot() const;
    const std::vector<PresetSlot>& slotRecords() const { return slots; }
    std::vector<PresetSlot>& slotRecords() { return slots; }

    juce::StringArray failedIds;

    // The "PRESETS" session section.
    void writeSlots (juce::ValueTree& section) const;
    void readSlots (const juce::ValueTree& section);
    // Carries a slot naming a user file by its old, unsafe name over to the renamed file.
    void repairSlotId (PresetSlot& slot) const;

    void migrateUserPresets();
    void renameUnsafeUserPresets();

    //==============================================================================================
    // Save, the user file watch, revert and the user preset file commands. Each returns a failure
    // without touching any slot or file it has not written.
    // The user preset file of a slot; empty unless its id is a user id with a path.
    juce::File slotUserFile (const PresetSlot& slot) const;
    bool canSave() const;
    juce::Result saveCurrent();
    // User <-> orphan as the active slot's file vanishes or returns; true when it changed the slot.
    bool recheckUserFile();
    // Reloads a user or factory preset; else, or when that fails, applies the saved tree.
    void revertToSaved();
    juce::Result saveAs (const juce::String& typedName, const juce::String& folder);
    juce::Result rename (const juce::String& typedName);
    juce::Result deleteCurrent();
    // Checks the source, copies it under a free name at the top of the user presets folder without
    // replacing anything, and loads the copy; a copy that does not load is removed again.
    juce::Result importFile (const juce::File& source);

    // The preset bar that installed onChange and onNotice (a bar clears them only while it owns them).
    const void* callbackOwner = nullptr;

private:
    void changed();
    void markSaved (PresetSlot& slot);
    // Whether the state's fields and parameters differ from the slot's saved tree; worked out
    // again only when something it depends on changed since the last time.
    bool differsFromSaved (const PresetSlot& slot) const;

    // What the last comparison with a saved tree saw, and its answer.
    struct SavedComparison
    {
        bool valid = false;
        std::uint64_t fieldChanges = 0;
        int slot = -1;
        juce::ValueTree saved; // compared by identity: a slot's saved tree is replaced, never edited
        std::vector<float> parameterValues;
        bool differs = false;
    };
    mutable SavedComparison lastComparison;
    mutable std::vector<float> parameterValuesNow;

    State& state;
    PresetSpec spec;
    std::vector<PresetSource> sources;
    std::vector<PresetSlot> slots;
    std::vector<Section> sections;

    juce::ValueTree library{"HALVEK_LIBRARY"};
    juce::int64 libraryTime = -1;
    juce::int64 librarySize = -1;

    // Callbacks handed to the state hold a weak reference to this: the state may outlive it.
    std::shared_ptr<PresetManager*> alive = std::make_shared<PresetManager*> (this);
};

// Equal counts and equal values.
bool sameSnapshots (const juce::Array<juce::var>& a, const juce::Array<juce::var>& b);
} // namespace halvek
