// Construction, sources, listing, sections, loading, the modified mark and the preset library.
#include "presets/PresetManager.h"

#include "core/platform/XmlTreeFile.h"
#include "core/state/StoredValues.h"
#include "presets/FileNameCoding.h"
#include "presets/PresetCapture.h"

namespace halvek
{
// Connects the preset files, the factory sources and the plugin state, and remembers for each slot
// which preset it holds. A successful load applies the preset to the state, then to the registered
// sections, and then records a capture of the outcome in the active slot. The modified mark
// compares the present state and section snapshots with that record. The library, which names the
// default preset, is read again when its file changes. Old folders are merged before names are
// repaired, so that files brought in by the merge are repaired too.
PresetManager::PresetManager (State& stateIn, PresetSpec specIn) : state (stateIn), spec (std::move (specIn))
{
    migrateUserPresets();
    renameUnsafeUserPresets();
    slots.resize ((size_t)state.slotCount());

    // The callbacks registered with the state may be called after this object is gone. They hold
    // only a weak pointer and do nothing once it has expired.
    std::weak_ptr<PresetManager*> weak = alive;
    state.addSlotCopyListener (
        [weak] (int from, int to)
        {
            if (const auto self = weak.lock())
            {
                auto& records = (*self)->slots;
                // Slot numbers come from the state and are checked against the records before use;
                // copying a slot onto itself is skipped.
                if (from >= 0 && to >= 0 && from < (int)records.size() && to < (int)records.size() &&
                    from != to)
                    records[(size_t)to] = records[(size_t)from];
            }
        });
    state.addSection (
        "PRESETS",
        [weak] (juce::ValueTree& section)
        {
            if (const auto self = weak.lock())
                (*self)->writeSlots (section);
        },
        [weak] (const juce::ValueTree& section)
        {
            if (const auto self = weak.lock())
                (*self)->readSlots (section);
        });
}

PresetManager::~PresetManager() = default;

void PresetManager::changed()
{
    if (onChange)
        onChange();
}

//==================================================================================================
void PresetManager::addSource (const juce::String& name, std::vector<FactoryPreset> entries, bool flag)
{
    sources.push_back ({name, std::move (entries), flag});
}

namespace
{
// Used for both the listing and the lookup, so an id from list() is found again by
// findFactoryPreset. Source "Core" with folder "Kick" gives "Core/Kick", without a folder just
// "Core".
juce::String factoryFolder (const PresetSource& source, const FactoryPreset& entry)
{
    return entry.folder.isEmpty() ? source.name : source.name + "/" + entry.folder;
}
} // namespace

std::vector<PresetInfo> PresetManager::list() const
{
    std::vector<PresetInfo> rows;
    for (const auto& source : sources)
        for (const auto& entry : source.entries)
        {
            const auto folder = factoryFolder (source, entry);
            rows.push_back ({{PresetId::factory, folder + "/" + entry.name}, entry.name, folder, {}});
        }
    // One counter for the whole scan, so the limit holds for all folders together. Factory rows
    // are not counted.
    int counter = 0;
    scanPresetFolder (userFolder(), {}, 0, counter, spec, onNotice, rows);
    return rows;
}

const FactoryPreset* PresetManager::findFactoryPreset (const PresetId& id) const
{
    if (id.kind != PresetId::factory)
        return nullptr;
    // Sources are searched in the order they were added; of two entries with the same path the
    // first wins. The pointer returned leads into the stored sources.
    for (const auto& source : sources)
        for (const auto& entry : source.entries)
            if (factoryFolder (source, entry) + "/" + entry.name == id.path)
                return &entry;
    return nullptr;
}

void PresetManager::addSection (juce::Identifier id, std::function<void (juce::ValueTree&)> save,
                                std::function<void (const juce::ValueTree&)> load,
                                std::function<juce::var()> snapshot)
{
    sections.push_back ({std::move (id), std::move (save), std::move (load), std::move (snapshot)});
}

// Adds the sections to the captured state, for writing to a file. The slot's saved tree is a plain
// capture without them, because isModified compares sections by their snapshots.
juce::ValueTree PresetManager::presetStateForSave() const
{
    auto element = captureStateTree (state);
    for (const auto& section : sections)
    {
        juce::ValueTree child (section.id);
        if (section.save)
            section.save (child);
        // Appended even when the section has no save function, so each section has its element in
        // the document.
        element.appendChild (child, nullptr);
    }
    return element;
}

juce::Array<juce::var> PresetManager::sectionSnapshots() const
{
    juce::Array<juce::var> values;
    // A section without a snapshot function contributes an empty value. This keeps positions in
    // step with the section list, and two empty values compare as equal.
    for (const auto& section : sections)
        values.add (section.snapshot ? section.snapshot() : juce::var());
    return values;
}

bool sameSnapshots (const juce::Array<juce::var>& a, const juce::Array<juce::var>& b)
{
    if (a.size() != b.size())
        return false;
    // Types count as well: an integer 1 and a double 1.0 are different.
    for (int i = 0; i < a.size(); ++i)
        if (!a.getReference (i).equalsWithSameType (b.getReference (i)))
            return false;
    return true;
}

//==================================================================================================
PresetSlot& PresetManager::activeSlot()
{
    // An index outside the records is pulled to the nearest one: with 4 slots, 7 becomes 3.
    return slots[(size_t)juce::jlimit (0, (int)slots.size() - 1, state.activeSlot())];
}

const PresetSlot& PresetManager::activeSlot() const
{
    return const_cast<PresetManager*> (this)->activeSlot();
}

int PresetManager::load (const PresetId& id)
{
    PresetReadResult read;
    juce::String name;
    if (id.kind != PresetId::factory)
    {
        // An empty path means no preset. It gives an empty file here, which readPresetFile reports
        // as missing; userPresetFile would have turned it into the name "Preset".
        const auto file =
            id.kind == PresetId::user && id.path.isNotEmpty() ? userPresetFile (id.path, spec) : juce::File();
        read = readPresetFile (spec, file);
        const auto last = id.path.contains ("/") ? id.path.fromLastOccurrenceOf ("/", false, false) : id.path;
        name = decodeFileName (last, true);
    }
    else if (const auto* entry = findFactoryPreset (id))
    {
        read = presetFromTree (spec, parsePresetXml (entry->data, entry->size));
        name = entry->name;
    }
    else
        read.status = PresetReadResult::missing;

    // A document can pass the checks and still be turned down by the state; it is then reported as
    // not a preset.
    if (read.status == PresetReadResult::ok && !state.applyPreset (read.state))
        read.status = PresetReadResult::notAPreset;

    const auto text = id.toText();
    if (read.status != PresetReadResult::ok)
    {
        // The id is remembered as failed until a later load of it succeeds. The slot keeps its
        // previous record.
        failedIds.addIfNotAlreadyThere (text);
        changed();
        return read.status;
    }

    // A section that the preset does not contain gets an invalid tree, so load functions have to
    // cope with one.
    for (const auto& section : sections)
        if (section.load)
            section.load (read.state.getChildWithName (section.id));
    failedIds.removeString (text);

    // Recorded after the state and the sections have taken their values; an earlier capture would
    // make the fresh preset look modified.
    auto& slot = activeSlot();
    slot.id = id;
    slot.name = name;
    slot.origin = id.kind == PresetId::factory ? PresetSlot::factory : PresetSlot::user;
    slot.saved = captureStateTree (state);
    slot.savedSnapshots = sectionSnapshots();
    changed();
    return PresetReadResult::ok;
}

void PresetManager::loadDefault()
{
    refreshLibrary();
    // A default that fails to load is also noted as failed and announced by load() before the
    // fallback runs.
    if (const auto id = defaultPresetId(); !id.isEmpty() && load (id) == PresetReadResult::ok)
        return;
    // Applying the defaults and notifying belong to one undo step. The slot is marked afterwards,
    // so its capture holds the default values.
    state.beginUndoStep ({});
    state.applyFactoryDefaults (FactoryScope::presets);
    state.notifyAll();
    state.endUndoStep();
    markDefault();
}

bool PresetManager::isModified() const
{
    // A slot without a saved tree has nothing to compare with and counts as unmodified.
    const auto& slot = activeSlot();
    if (!slot.saved.isValid())
        return false;
    // Snapshots are taken only when the state itself is unchanged.
    if (differsFromSaved (slot))
        return true;
    return !sameSnapshots (sectionSnapshots(), slot.savedSnapshots);
}

// Captures and compares the trees only when something may have changed, and otherwise repeats the
// last answer. The key is the field change count, the slot, the saved tree and the parameter
// values. The lock is taken again inside captureStateTree, which works because JUCE's
// CriticalSection can be re-entered by its own thread.
bool PresetManager::differsFromSaved (const PresetSlot& slot) const
{
    // Read before the capture, so that a change made while it runs shows at the next check.
    const juce::ScopedLock sl (state.getLock());
    const auto fieldChanges = state.fieldChangeCount();
    const auto slotIndex = state.activeSlot();
    parameterValuesNow.clear();
    if (auto* backend = state.parameterBackend())
        backend->fillValues (parameterValuesNow);

    auto& last = lastComparison;
    // Comparing trees with == asks whether they are the same object, not whether their content is
    // equal. A new capture in the slot therefore forces a new comparison.
    if (last.valid && last.fieldChanges == fieldChanges && last.slot == slotIndex &&
        last.saved == slot.saved && last.parameterValues == parameterValuesNow)
        return last.differs;

    last.valid = true;
    last.fieldChanges = fieldChanges;
    last.slot = slotIndex;
    last.saved = slot.saved;
    // Swapping hands the old buffer back for the next call, sparing a copy.
    std::swap (last.parameterValues, parameterValuesNow);
    last.differs = !sameTree (captureStateTree (state), slot.saved);
    return last.differs;
}

// Makes the present values the new reference while the slot keeps its id, name and origin. A slot
// with no saved tree is left alone.
void PresetManager::keepCurrentAsSaved()
{
    auto& slot = activeSlot();
    if (!slot.saved.isValid())
        return;
    slot.saved = captureStateTree (state);
    slot.savedSnapshots = sectionSnapshots();
    changed();
}

void PresetManager::markDefault()
{
    auto& slot = activeSlot();
    // The empty path stands for no preset, so this slot refers to no file.
    slot.id = {PresetId::user, {}};
    slot.name = "Default";
    slot.origin = PresetSlot::defaults;
    slot.saved = captureStateTree (state);
    slot.savedSnapshots = sectionSnapshots();
}

//==================================================================================================
void PresetManager::refreshLibrary()
{
    const auto file = libraryFile();
    // A missing file counts as time 0 and size 0, so its removal is noticed like any other change.
    const auto time = file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : (juce::int64)0;
    const auto size = file.existsAsFile() ? file.getSize() : (juce::int64)0;
    if (time == libraryTime && size == librarySize)
        return;
    libraryTime = time;
    librarySize = size;
    // Starts from an empty library, so a file that is missing or unreadable leaves no old entries
    // behind.
    library = juce::ValueTree ("HALVEK_LIBRARY");
    if (const auto tree = platform::readXmlTreeFile (file, spec.maxBytes()); tree.isValid())
        library = tree;
}

PresetId PresetManager::defaultPresetId()
{
    refreshLibrary();
    // Without a "default" entry the text is empty and parses to the empty id, which loadDefault
    // takes as no default.
    return PresetId::parse (library["default"].toString());
}

//==================================================================================================
void PresetManager::migrateUserPresets()
{
    const auto data = presetDataFolder (spec);
    const auto old = data.getChildFile ("Presets");
    const auto current = userFolder();
    if (!old.isDirectory())
        return;
    // With no current folder the old one is moved in one go. If that fails, or the folder already
    // exists, the content is merged entry by entry.
    if (!current.exists() && old.moveFileTo (current))
        return;
    mergePresetFolder (old, current);
}

void PresetManager::renameUnsafeUserPresets()
{
    renameUnsafeNames (userFolder(), 0, spec);
}
} // namespace halvek
