// User drum map files and their store operations.
#include "skin/menus/MapFiles.h"

#include "core/platform/SafeFileWrite.h"
#include "grooves/maps/MapText.h"

#include <algorithm>

#include <sys/stat.h>

namespace halvek::drums::skin
{
namespace
{
// Keeps the user's drum map files and the current map in DrumMapState in step. Saving and renaming
// do their file work first and tell the state the new name after it has succeeded, while deleting
// ends by applying the kit's default map. An import goes the other way: it reads a foreign file,
// finds a free name with mapNameProblem, applies the map to the state and lets saveUserMap write
// it out. Names are trimmed before use and compared without regard to letter case.
constexpr const char* mapExtension = ".hmap";
// Applies to the base name alone; importMapFile may still append " 2", " 3" and so on, and the
// total has to fit longestMapName.
constexpr int longestImportedName = 44;

bool sameIgnoringCase (const std::string& a, const std::string& b)
{
    return juce::String (a).equalsIgnoreCase (juce::String (b));
}

std::string trimmed (const std::string& text)
{
    return juce::String (text).trim().toStdString();
}

// The state's callbacks are optional: without this one the text is empty, and without storeMap the
// storing below does nothing.
std::string currentMapText (const DrumMapState& state)
{
    return state.mapText ? state.mapText() : std::string();
}

void storeMap (DrumMapState& state, const std::string& text, const std::string& name, bool user)
{
    if (state.storeMap)
        state.storeMap (text, name, user);
}

// Drops the characters without a substitute, so "A/B" becomes "AB". The result can be empty, which
// importMapFile handles.
std::string withoutForbidden (const std::string& name)
{
    std::string out;
    for (const char c : name)
        if (std::string_view (forbiddenNameCharacters).find (c) == std::string_view::npos)
            out += c;
    return out;
}

// Whether two paths name one file (as they do for two letter cases where names ignore case).
bool sameFile (const juce::File& a, const juce::File& b)
{
    // Device and inode together identify a file whatever its spelling. If either path cannot be
    // read, for instance because it does not exist, the answer is false.
    struct stat first = {};
    struct stat second = {};
    return ::stat (a.getFullPathName().toRawUTF8(), &first) == 0 &&
           ::stat (b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

juce::Result noFileFor (const std::string& name)
{
    return juce::Result::fail (juce::String (name) + ": not a name a map file can have");
}

// The "version" of a file read as JSON; 0 when it is no JSON object or has none.
int fileVersion (const juce::File& file)
{
    const auto json = juce::JSON::parse (file.loadFileAsString());
    return json.isObject() ? (int)json.getProperty ("version", 0) : 0;
}
} // namespace

juce::Result writeMapFile (const DrumMapState& state, const juce::File& file, const std::string& name)
{
    auto* notes = new juce::DynamicObject();
    for (const auto& entry : state.entries())
    {
        juce::Array<juce::var> list;
        // A negative note means unassigned and is left out: notes 36 and -1 give [36]. An entry
        // with neither is still written, with an empty list.
        if (entry.note1 >= 0)
            list.add (entry.note1);
        if (entry.note2 >= 0)
            list.add (entry.note2);
        notes->setProperty (juce::Identifier (juce::String (entry.id)), list);
    }
    auto* top = new juce::DynamicObject();
    top->setProperty ("format", "halvek-drum-map");
    top->setProperty ("version", 1);
    top->setProperty ("name", juce::String (name));
    top->setProperty ("notes", juce::var (notes));
    // The defaults keep both keys in the file even when the state has no such callbacks.
    top->setProperty ("hihatCC", state.hihatCC ? state.hihatCC() : 4);
    top->setProperty ("invertCC", state.invertCC ? state.invertCC() : false);
    // Succeeds as well when the folder is already there; on a first save it creates the place the
    // file is written to.
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + made.getErrorMessage());
    return platform::replaceFileSafelyWithCrLf (file, juce::JSON::toString (juce::var (top), false, 15));
}

bool isKitMapName (const DrumMapState& state, const std::string& name)
{
    const auto names = state.kitMapNames();
    return std::any_of (names.begin(), names.end(),
                        [&] (const auto& n) { return sameIgnoringCase (n, name); });
}

// Returns the first problem found as text to show, or an empty string when the name can be used.
// The name is judged after trimming, so callers must trim it too before using it.
std::string mapNameProblem (const DrumMapState& state, const std::string& rawName, bool allowCurrent)
{
    const auto name = trimmed (rawName);
    if (name.empty())
        return "Enter a name";
    // Counted in characters through juce::String, as the byte length of UTF-8 text would be too
    // strict for accented names.
    if (juce::String (name).length() > longestMapName)
        return "That name is too long";
    if (name.find_first_of (forbiddenNameCharacters) != std::string::npos)
        return R"(Names can't use \ / : * ? " < > |)";
    if (isKitMapName (state, name))
        return "A built-in map has that name. Try another.";
    // Must come before the search through the user maps, which would find the current map itself.
    // It also lets through a mere change of letter case, such as "Kit" to "kit", but not the name
    // of a built-in map, refused above.
    if (allowCurrent && sameIgnoringCase (name, state.effectiveName()))
        return {};
    for (const auto& existing : state.userMapNames())
        if (sameIgnoringCase (existing, name))
            return "\"" + existing + "\" already exists.";
    return {};
}

juce::Result saveUserMap (DrumMapState& state, const std::string& rawName)
{
    const auto name = trimmed (rawName);
    const auto file = state.userMapFile (name);
    if (file == juce::File())
        return noFileFor (name);
    if (const auto written = writeMapFile (state, file, name); written.failed())
        return written;
    // A name in another letter case replaces the file of the old one, once the new one is there.
    for (const auto& existing : state.userMapNames())
        if (const auto old = state.userMapFile (existing);
            existing != name && sameIgnoringCase (existing, name) && !sameFile (old, file))
            (void)old.deleteFile();
    // Comes last, so a failed write leaves the state's name and user flag alone. The text is the
    // state's own; what changes is the name it goes by and that it counts as a user map.
    storeMap (state, currentMapText (state), name, true);
    return juce::Result::ok();
}

juce::Result saveUserMapInPlace (DrumMapState& state)
{
    const auto name = state.effectiveName();
    // Stops a built-in map from being written out under its own name. The name stays the same, so
    // the state needs no update afterwards.
    if (!state.userMapExists())
        return juce::Result::fail (juce::String (name) + ": no map of your own to save");
    return writeMapFile (state, state.userMapFile (name), name);
}

bool renameUserMapFile (DrumMapState& state, const std::string& rawName)
{
    if (!state.userMapExists())
        return false;
    const auto name = trimmed (rawName);
    const auto oldName = state.effectiveName();
    const auto oldFile = state.userMapFile (oldName);
    const auto target = state.userMapFile (name);
    // Tested before the first move, so an unusable name leaves the file untouched.
    if (target == juce::File())
        return false;
    // Through a temporary name, so that a change of letter case works where names ignore case.
    const auto temporary = oldFile.getSiblingFile (juce::String (oldName) + ".renaming" + mapExtension);
    if (!oldFile.moveFileTo (temporary))
        return false;
    // moveFileTo replaces a file already at its destination, so callers settle name clashes
    // beforehand, as mapNameProblem can. If this second move fails, the file is moved back to its
    // old name and the state keeps that name.
    if (!temporary.moveFileTo (target))
    {
        (void)temporary.moveFileTo (oldFile);
        return false;
    }
    storeMap (state, currentMapText (state), name, true);
    return true;
}

bool renameUserMap (KitSurface& surface, const std::string& newName)
{
    // Taken before the rename, since the state goes by the new name afterwards and the old
    // reference could no longer be formed.
    const auto oldReference = "user:" + surface.drumMaps.effectiveName();
    if (!renameUserMapFile (surface.drumMaps, newName))
        return false;
    surface.sourceMaps.reload();
    // The new name is trimmed just as renameUserMapFile trims it, so the references match the
    // stored name. Nothing is saved when no source used the old one.
    if (surface.sourceMaps.replaceReference (oldReference, "user:" + trimmed (newName)) > 0)
        surface.saveSourceMaps();
    return true;
}

juce::Result deleteUserMap (DrumMapState& state)
{
    if (!state.userMapExists())
        return juce::Result::fail (juce::String (state.effectiveName()) + ": no map of your own to delete");
    // The name and file are looked up while the map is still current. If the move fails, the state
    // stays on this map.
    if (const auto file = state.userMapFile (state.effectiveName()); !file.moveToTrash())
        return juce::Result::fail (file.getFullPathName() + ": the Trash could not take it");
    const auto fallback = state.defaultMapName();
    // When the kit offers no map under its default name, the state is left as it is and the
    // deletion still counts as done.
    if (const auto map = state.kitMap (fallback))
        state.apply (*map, fallback, false);
    return juce::Result::ok();
}

void clearAllNotes (DrumMapState& state)
{
    auto entries = state.entries();
    // -1 is the unassigned mark that writeMapFile leaves out. The change is made on a copy and
    // handed over as text under the same name and user flag; no file is written here.
    for (auto& entry : entries)
        entry.note1 = entry.note2 = -1;
    storeMap (state, writeMapText (entries), state.effectiveName(), state.userMapExists());
}

bool importMapFile (DrumMapState& state, const juce::File& file)
{
    const auto map = state.readMapFile (file);
    if (!map)
    {
        if (state.notify)
        {
            std::string why = " isn't a drum map";
            // The extension decides first, then the version: a JSON file with version 2 "needs a
            // newer version", while plain text reads as version 0 and keeps the general message.
            if (file.hasFileExtension ("nka"))
                why = " is for another kit";
            else if (fileVersion (file) > 1)
                why = " needs a newer version";
            state.notify ("Couldn't import the map", file.getFileName().toStdString() + why);
        }
        return false;
    }
    // Unknown entries do not stop the import; the user is told which ones were skipped and the
    // rest goes on.
    if (!map->unknownIds.empty() && state.notify)
    {
        std::string ids;
        for (const auto& id : map->unknownIds)
            ids += (ids.empty() ? "" : ", ") + id;
        state.notify ("Some map entries were skipped", "This kit has no " + ids);
    }

    auto base = trimmed (map->name);
    if (base.empty())
        base = file.getFileNameWithoutExtension().toStdString();
    base = juce::String (withoutForbidden (base)).substring (0, longestImportedName).trim().toStdString();
    if (base.empty())
        base = "Imported map";
    // The first free name: the name itself, then with " 2", " 3" and so on; a name grown past the
    // longest allowed can never be free, so the import gives up there.
    auto name = base;
    // With "Rock" and "Rock 2" taken, the tries are "Rock", "Rock 2" and "Rock 3". The number is
    // added to the base, not to the last try, so suffixes don't pile up. Passing false makes the
    // current map's name count as taken, so an import does not overwrite it.
    for (int n = 2; !mapNameProblem (state, name, false).empty(); ++n)
    {
        name = base + " " + std::to_string (n);
        if (juce::String (name).length() > longestMapName)
            return false;
    }
    // The map has to be applied before saving, because saveUserMap writes the entries the state
    // holds at that moment; it then stores the map as a user map.
    state.apply (*map, name, false);
    const auto saved = saveUserMap (state, name);
    if (saved.failed() && state.notify)
        state.notify ("Couldn't import the map", saved.getErrorMessage().toStdString());
    return saved.wasOk();
}
} // namespace halvek::drums::skin
