// The drum-map state's operations: the map in effect, edits, learn, user map files and the maps
// grooves were written for.
#include "grooves/maps/DrumMapState.h"

#include "core/platform/TextFile.h"
#include "grooves/maps/MapImport.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>

namespace halvek::drums
{
namespace
{
constexpr const char* grooveMapDefault = "GM";
constexpr const char* userReferencePrefix = "user:";
} // namespace

std::vector<MapEntry> DrumMapState::entries() const
{
    return currentEntries();
}

// Rebuilds only when an input differs from the last parse. The reference points at the cached
// vector, whose contents a later call may replace, so code that edits takes the copy from
// entries().
const std::vector<MapEntry>& DrumMapState::currentEntries() const
{
    static const std::vector<MapEntry> none;
    const auto loaded = kit();
    if (loaded == nullptr)
        return none;
    auto inputs = readTextInputs (loaded);
    if (!parsedInputs.has_value() || !(*parsedInputs == inputs))
    {
        const auto& record = loaded->record;
        parsedEntries =
            buildMapEntries (record, parseMapText (record, defaultMappingIndex (record), effectiveText()));
        parsedInputs = std::move (inputs);
        ++entryParses;
    }
    return parsedEntries;
}

DrumMapState::TextInputs DrumMapState::readTextInputs (const std::shared_ptr<const MapKit>& loaded) const
{
    return {loaded, mapText ? mapText() : std::string(), readMapName(), readUserFlag(), completableTriggers};
}

std::pair<int, int> DrumMapState::notesOf (const std::string& triggerId) const
{
    for (const auto& entry : currentEntries())
        if (entry.id == triggerId)
            return {entry.note1, entry.note2};
    return {-1, -1};
}

// Fills the empty lines of completable triggers from the kit mapping of the chosen name, without
// changing the stored text. With a user map, no kit or a name the kit lacks, the text comes back
// as stored.
std::string DrumMapState::effectiveText() const
{
    std::string text = mapText ? mapText() : std::string();
    const auto loaded = kit();
    if (loaded == nullptr || completableTriggers.empty() || text.empty() || readUserFlag())
        return text;
    const auto& record = loaded->record;
    const int chosen = mappingIndex (record, readMapName());
    if (chosen < 0)
        return text;

    const auto views = splitMapLines (text);
    std::vector<std::string> lines (views.begin(), views.end());
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        lines.emplace_back(); // the empty last line after the final break

    // Notes on all lines are collected before anything is filled in, so a blank line near the top
    // cannot take a note that a later line assigns.
    std::array<bool, 128> used{};
    for (const auto& line : lines)
    {
        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            continue;
        std::string_view value (line);
        value = value.substr (equals + 1);
        for (;;)
        {
            const auto comma = value.find (',');
            if (const int note = noteOfToken (trimBlanks (value.substr (0, comma))); note >= 0)
                used[(std::size_t)note] = true;
            if (comma == std::string_view::npos)
                break;
            value = value.substr (comma + 1);
        }
    }

    bool completed = false;
    for (auto& line : lines)
    {
        const auto equals = line.find ('=');
        if (equals == std::string::npos || !trimBlanks (std::string_view (line).substr (equals + 1)).empty())
            continue;
        const auto key = std::string (trimBlanks (std::string_view (line).substr (0, equals)));
        if (std::find (completableTriggers.begin(), completableTriggers.end(), key) ==
            completableTriggers.end())
            continue;
        const int trigger = triggerIndex (record, key);
        if (trigger < 0)
            continue;
        std::vector<int> taken;
        for (const auto& entry : record.mappings[(std::size_t)chosen].notes)
        {
            if (entry.trigger != trigger)
                continue;
            // Takes at most two free notes in the mapping's order and marks them used, so the next
            // blank line cannot take them too. With kit notes 38, 40 and 37, and 38 already in
            // use, "snare=" becomes "snare=40,37".
            for (const auto note : entry.notes)
            {
                if (note < 0 || note > 127 || used[(std::size_t)note] || taken.size() >= 2)
                    continue;
                taken.push_back (note);
                used[(std::size_t)note] = true;
            }
        }
        if (taken.empty())
            continue;
        line =
            key + "=" + std::to_string (taken[0]) + (taken.size() > 1 ? "," + std::to_string (taken[1]) : "");
        completed = true;
    }
    if (!completed)
        return text;

    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i)
        joined += (i > 0 ? "\n" : "") + lines[i];
    return joined + "\n";
}

// A note belongs to one slot at a time. If a snare holds 38 in its first slot and 38 is assigned
// to a tom's second, the snare's first becomes -1 and the tom's second 38. A negative note clears
// the slot.
void DrumMapState::assign (const std::string& triggerId, int slot, int note)
{
    if (slot != 0 && slot != 1)
        return;
    auto edited = entries();
    const auto it =
        std::find_if (edited.begin(), edited.end(), [&] (const MapEntry& e) { return e.id == triggerId; });
    if (it == edited.end())
        return;
    if (note >= 0)
    {
        // The trigger already has this note in its other slot; going on would only move it across
        // and empty that slot.
        if ((slot == 0 ? it->note2 : it->note1) == note)
            return;
        for (auto& entry : edited)
        {
            if (entry.note1 == note)
                entry.note1 = -1;
            if (entry.note2 == note)
                entry.note2 = -1;
        }
    }
    (slot == 0 ? it->note1 : it->note2) = note >= 0 && note <= 127 ? note : -1;

    // The edit started from entries(), so notes filled in by effectiveText() become part of the
    // stored text. No map file is written.
    const auto name = effectiveName();
    const bool user = userMapExists();
    if (storeMap)
        storeMap (writeMapText (edited), name, user);
}

// The stored name holds while a user file or a kit mapping backs it, and gives way to the default
// name otherwise, as after loading a kit without that mapping.
std::string DrumMapState::effectiveName() const
{
    const auto name = readMapName();
    if (userMapExists() || kitMap (name).has_value())
        return name;
    return defaultMapName();
}

// Not a pure query: userMapFile() may rename a legacy file on the way.
bool DrumMapState::userMapExists() const
{
    if (!readUserFlag())
        return false;
    const auto file = userMapFile (readMapName());
    return file != juce::File() && file.existsAsFile();
}

std::optional<DrumMap> DrumMapState::kitMap (const std::string& name) const
{
    const auto loaded = kit();
    if (loaded == nullptr)
        return std::nullopt;
    const int index = mappingIndex (loaded->record, name);
    if (index < 0)
        return std::nullopt;
    std::vector<TriggerNotes> items;
    for (const auto& entry : loaded->record.mappings[(std::size_t)index].notes)
        items.push_back ({entry.trigger, entry.notes});
    // The kit mapping supplies only notes here, so each one gets controller 4 without inversion.
    return DrumMap{buildMapEntries (loaded->record, items), 4, false, name, {}};
}

std::string DrumMapState::defaultMapName() const
{
    const auto loaded = kit();
    if (loaded == nullptr)
        return readMapName();
    const auto& mappings = loaded->record.mappings;
    // The cast turns a negative index into a huge one, so a single comparison covers both ends of
    // the range.
    const auto index = (std::size_t)defaultMappingIndex (loaded->record);
    if (index < mappings.size())
        return mappings[index].name;
    const auto names = kitMapNames();
    return names.empty() ? std::string() : names.front();
}

std::vector<std::string> DrumMapState::kitMapNames() const
{
    std::vector<std::string> names;
    const auto loaded = kit();
    if (loaded == nullptr)
        return names;
    for (const auto& mapping : loaded->record.mappings)
        if (mapping.name == productMapName)
            names.push_back (mapping.name);
    for (const auto& mapping : loaded->record.mappings)
        if (mapping.name != productMapName)
            names.push_back (mapping.name);
    return names;
}

bool DrumMapState::isSafeMapName (const std::string& name)
{
    // The explicit length 3 makes the NUL part of the search set; taken from the plain literal,
    // the string would end before it.
    return !name.empty() && name != "." && name != ".." && name.front() != '~' &&
           name.find_first_of (std::string ("/\\\0", 3)) == std::string::npos;
}

// Gives an empty File for an unusable name or an unset folder. Otherwise the file may still not
// exist, so callers check for it or handle a failed read.
juce::File DrumMapState::userMapFile (const std::string& name) const
{
    // Names come from sessions and presets: one that could leave the folder names no file.
    if (!isSafeMapName (name) || userMapsFolder == juce::File())
        return {};
    const auto file = userMapsFolder.getChildFile (juce::String (name) + ".hmap");
    if (!file.isAChildOf (userMapsFolder))
        return {};
    if (!file.exists())
    {
        // The legacy file is moved only when it is a regular file in the folder itself.
        const auto legacy = userMapsFolder.getChildFile (juce::String (name) + ".kirumap");
        struct stat info
        {
        };
        // lstat() looks at a symbolic link itself, so a link fails S_ISREG and stays where it is.
        if (legacy.isAChildOf (userMapsFolder) &&
            ::lstat (legacy.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            legacy.moveFileTo (file);
    }
    return file;
}

std::vector<std::string> DrumMapState::userMapNames() const
{
    if (userMapsFolder == juce::File() || !userMapsFolder.isDirectory())
        return {};
    // Called only for its renaming, which must come before the search below for the legacy maps to
    // be listed.
    for (const auto& legacy : userMapsFolder.findChildFiles (juce::File::findFiles, false, "*.kirumap"))
        userMapFile (legacy.getFileNameWithoutExtension().toStdString());
    juce::StringArray found;
    for (const auto& file : userMapsFolder.findChildFiles (juce::File::findFiles, false, "*.hmap"))
        found.add (file.getFileNameWithoutExtension());
    found.sort (false);
    std::vector<std::string> names;
    for (const auto& name : found)
        names.push_back (name.toStdString());
    return names;
}

bool DrumMapState::loadUserMap (const std::string& name)
{
    const auto file = userMapFile (name);
    if (file == juce::File())
        return false;
    const auto map = readMapFile (file);
    if (!map.has_value())
        return false;
    apply (*map, name, true);
    return true;
}

std::string DrumMapState::userMapVersion (const juce::File& file) const
{
    // A map saved twice within one second has one modification time in whole seconds: the file's
    // identity, its time to the nanosecond and its size tell the versions apart.
    struct stat facts
    {
    };
    const bool found = file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &facts) == 0;
    // A missing file gives its path and "|0", so creating or deleting the file also changes the
    // version.
    return file.getFullPathName().toStdString() + "|" +
           (found ? std::to_string (facts.st_ino) + ":" + std::to_string (facts.st_mtim.tv_sec) + "." +
                        std::to_string (facts.st_mtim.tv_nsec) + ":" + std::to_string (facts.st_size)
                  : std::string ("0"));
}

std::optional<DrumMap> DrumMapState::chosenMap()
{
    const auto name = readMapName();
    if (readUserFlag())
    {
        const auto file = userMapFile (name);
        const auto loaded = kit();
        // The file is read against the loaded kit, so the kit's path is part of the key: a result
        // for one kit must not serve the next.
        const auto key = userMapVersion (file) + "|" + (loaded != nullptr ? loaded->path : std::string());
        if (key != cacheKey)
        {
            // The key is kept even when the read fails, so an unreadable file is not tried again
            // until it or the kit changes.
            cacheKey = key;
            cachedUserMap = file == juce::File() ? std::nullopt : readMapFile (file);
        }
        if (cachedUserMap.has_value())
            return cachedUserMap;
    }
    if (auto map = kitMap (name))
        return map;
    return kitMap (defaultMapName());
}

// "user:Studio" reads the user file Studio, an empty reference means GM, and other text names a
// kit mapping. An empty result leaves the fallback to the caller; GrooveLoader::load() then tries
// GM.
std::optional<std::vector<TriggerNotes>> DrumMapState::grooveMap (const std::string& reference) const
{
    const auto loaded = kit();
    if (loaded == nullptr)
        return std::nullopt;
    if (reference.rfind (userReferencePrefix, 0) == 0)
    {
        const auto file = userMapFile (reference.substr (std::string_view (userReferencePrefix).size()));
        if (file == juce::File() || !file.existsAsFile())
            return std::nullopt;
        const auto map = readMapFile (file);
        if (!map.has_value())
            return std::nullopt;
        return parseMapText (loaded->record, -1, writeMapText (map->entries));
    }
    const int index = mappingIndex (loaded->record, reference.empty() ? grooveMapDefault : reference);
    if (index < 0)
        return std::nullopt;
    std::vector<TriggerNotes> items;
    for (const auto& entry : loaded->record.mappings[(std::size_t)index].notes)
        items.push_back ({entry.trigger, entry.notes});
    return items;
}

// The text is stored on each call, but the controller and inversion only when they differ, and
// only with both getter and setter bound.
void DrumMapState::apply (const DrumMap& map, const std::string& name, bool user)
{
    if (storeMap)
        storeMap (writeMapText (map.entries), name, user);
    if (setHihatCC && hihatCC && hihatCC() != map.hihatCC)
        setHihatCC (map.hihatCC);
    if (setInvertCC && invertCC && invertCC() != map.invertCC)
        setInvertCC (map.invertCC);
}

// The chosen map is taken from its file or the kit, not from the text in effect, so edits made
// since are replaced.
void DrumMapState::reapply()
{
    if (const auto map = chosenMap())
        apply (*map, effectiveName(), userMapExists());
}

void DrumMapState::cancelLearn()
{
    pendingTrigger.clear();
    pendingSlot = 0;
    ccLearnPending = false;
    learnArmed.store (false);
}

// The same trigger and slot again ends the learn; another one moves it there and stays armed. A
// pending controller learn is dropped, so the two kinds never wait together.
void DrumMapState::toggleNoteLearn (const std::string& triggerId, int slot)
{
    if (!pendingTrigger.empty() && pendingTrigger == triggerId && pendingSlot == slot)
    {
        pendingTrigger.clear();
        learnArmed.store (false);
    }
    else
    {
        pendingTrigger = triggerId;
        pendingSlot = slot;
        learnArmed.store (true);
    }
    ccLearnPending = false;
}

// A pending note learn gives way to the controller learn, and learnArmed then simply stays set.
void DrumMapState::toggleControllerLearn()
{
    pendingTrigger.clear();
    if (ccLearnPending)
    {
        ccLearnPending = false;
        learnArmed.store (false);
    }
    else
    {
        ccLearnPending = true;
        learnArmed.store (true);
    }
}

// With `post` bound the job may run after this call returns, so whatever it captures must still be
// alive then.
void DrumMapState::runCommand (std::function<void()> job)
{
    if (post)
        post (std::move (job));
    else if (job)
        job();
}

void DrumMapState::flushMapEdit (int note)
{
    if (pendingTrigger.empty())
        return;
    // The trigger is taken out before assign() calls storeMap, so code run by that hook sees no
    // learn in progress. The learn ends even when assign() changes nothing.
    const auto trigger = std::exchange (pendingTrigger, {});
    ccLearnPending = false;
    learnArmed.exchange (false);
    assign (trigger, pendingSlot, note);
}

bool DrumMapState::flushControllerLearn (int controller)
{
    if (!ccLearnPending)
        return false;
    pendingTrigger.clear();
    ccLearnPending = false;
    learnArmed.exchange (false);
    if (setHihatCC)
        setHihatCC (controller);
    return true;
}

std::optional<DrumMap> DrumMapState::readMapFile (const juce::File& file) const
{
    const auto loaded = kit();
    if (loaded == nullptr)
        return std::nullopt;
    const auto read = platform::readWholeFile (file, maxMapFileSize);
    if (!read.bytes.has_value())
        return std::nullopt;
    const std::string_view text (*read.bytes);
    // An ".nka" file is given the controller and inversion now in use and is named after the file;
    // other extensions are all parsed as JSON.
    if (file.getFileExtension().equalsIgnoreCase (".nka"))
        return readNkaMap (loaded->record, text, hihatCC ? hihatCC() : 4, invertCC && invertCC(),
                           file.getFileNameWithoutExtension().toStdString());
    return readJsonMap (loaded->record, text);
}

// Passing through text and back gives the entries the shape buildMapEntries() makes for this kit.
// compareWithKit() compares texts, so the same notes listed in another order must not count as an
// edit.
std::vector<MapEntry> DrumMapState::normalize (const sampler::KitDescription& kit,
                                               const std::vector<MapEntry>& entries)
{
    return buildMapEntries (kit, parseMapText (kit, -1, writeMapText (entries)));
}
} // namespace halvek::drums
