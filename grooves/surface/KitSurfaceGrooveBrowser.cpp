// The groove browser's side of the kit surface: source-map edits, copying grooves into the user
// grooves folder, favourite toggles, and the hand tags and clips of grooves. Message thread, except
// the copy job, which runs on the background pool and touches only files.
#include "core/files/FileFacts.h"
#include "core/threads/BackgroundPool.h"
#include "grooves/library/GrooveCopy.h"
#include "grooves/library/GrooveScanResult.h"
#include "grooves/surface/KitSurface.h"

#include <juce_events/juce_events.h>

namespace halvek::drums
{
// Stores the drum map chosen for one groove. The file is written only when set() reports a change,
// so choosing the same map again costs no write and does not call onSourceMapsSaved.
void KitSurface::setSourceMap (const std::string& id, const std::string& mapId)
{
    if (sourceMaps.set (id, mapId))
        saveSourceMaps();
}

// Does the same for a whole folder of grooves, with a single save for the folder however many
// grooves lie inside it.
void KitSurface::setSourceMapInside (const std::string& folderId, const std::string& mapId)
{
    if (sourceMaps.setInside (folderId, mapId))
        saveSourceMaps();
}

// Turns a failed result into a message for the user. It does nothing for a successful result or
// when no reportProblem callback is set, so callers need not test the callback.
void KitSurface::reportWriteProblem (const std::string& title, const juce::Result& failure)
{
    if (failure.failed() && reportProblem)
        reportProblem (title, failure.getErrorMessage().toStdString());
}

// Writes the map choices out, then notifies the listener. A failed write is reported first, and
// the listener is called in that case too.
void KitSurface::saveSourceMaps()
{
    if (const auto saved = sourceMaps.save(); saved.failed())
        reportWriteProblem ("Couldn't save the grooves' drum maps", saved);
    if (onSourceMapsSaved)
        onSourceMapsSaved();
}

// Builds (id, label) pairs for the map menu. With kit maps GM and Studio and a user map Mine, the
// result is GM, Studio and user:Mine, in that order.
std::vector<std::pair<std::string, std::string>> KitSurface::sourceMapChoices() const
{
    std::vector<std::pair<std::string, std::string>> choices{{"GM", "General MIDI"}};
    // GM already heads the list, so a kit map of that name is left out to avoid offering the id
    // twice.
    for (const auto& name : drumMaps.kitMapNames())
        if (name != "GM")
            choices.emplace_back (name, name);
    // The prefix keeps a user map's id apart from a kit map of the same name, while the label
    // stays the plain name.
    for (const auto& name : drumMaps.userMapNames())
        choices.emplace_back ("user:" + name, name);
    return choices;
}

juce::File KitSurface::uniqueChild (const juce::File& folder, const juce::String& name,
                                    const juce::String& suffix)
{
    return uniqueChildOf (folder, name, suffix);
}

// Copies files into the user grooves folder, or into a folder inside it, without blocking the
// caller. Both success and refusal go through the pool job, so done arrives later on the message
// thread and not from within this call.
void KitSurface::copyGrooves (std::vector<juce::File> sources, CopyDone done, const std::string& subFolder)
{
    juce::File destination = userGroovesFolder;
    if (!subFolder.empty())
    {
        // childInside yields an empty path for a subfolder it does not accept. That becomes an
        // empty File, which is the mark for refusal below.
        const auto inside = childInside (userGroovesFolder, subFolder);
        destination = inside.empty() ? juce::File() : juce::File (juce::String::fromUTF8 (inside.c_str()));
    }
    GrooveCopyResult refused;
    if (destination == juce::File())
    {
        refused.problems.add (juce::String::fromUTF8 (subFolder.c_str()) +
                              ": not a folder inside the user grooves");
        // Empty sources make the job hand back the refused result instead of copying anything.
        sources.clear();
    }
    if (copyPool == nullptr)
        copyPool = backgroundPool();
    // The lambda holds its own copies and does not capture this, so the job does not depend on the
    // surface staying alive.
    copyPool->addJob (
        [sources = std::move (sources), destination, done = std::move (done), refused]
        {
            auto result =
                sources.empty() ? refused : copyGrooveFiles (sources, destination, maxGrooveFileSize);
            if (done)
                juce::MessageManager::callAsync ([done, result = std::move (result)]
                                                 { done (result.created, result.problems); });
        });
    ++grooveRevision;
}

// Flips the favourite state of a groove by its content key, so files with the same key share one
// state. The change is written to the favourites file at once.
void KitSurface::toggleFavouriteGroove (const std::string& id)
{
    if (!favouritesEnabled())
        return;
    // Picks up a changed favourites file first; otherwise the write below would overwrite entries
    // added to it since the last read.
    reloadGrooveLists();
    const auto key = grooveContentKey (id);
    // Key 0 stands for a groove without a usable key, which cannot be stored as a favourite.
    if (key == 0)
        return;
    // erase returns 0 when the key was not a favourite, and only then is it added, with the
    // groove's name as its value.
    if (favouriteKeys.erase (key) == 0)
        favouriteKeys[key] = grooveNameFromId (id);
    // A failed write keeps the change in memory and says so; the file is read again once it
    // changes.
    if (const auto saved = writeListFile (favouritesFile, formatFavouriteGrooves (favouriteKeys));
        saved.failed())
        reportWriteProblem ("Couldn't save your favourite grooves", saved);
    else
        favouritesTime = FileFacts::instance()->record (favouritesFile).modified;
    ++favouritesRevision;
}

// Works out the hand tags from the groove's MIDI and a tag table for its drum map, and caches them
// by id. The caches depend on the playing kit and on the source maps, so both are checked before
// any lookup.
HandTags KitSurface::handTagsOf (const std::string& id)
{
    const auto kit = drumMaps.kitHost ? drumMaps.kitHost() : nullptr;
    if (kit == nullptr)
        return {};
    // Tag tables are built from this kit's record, so another kit invalidates the tables and all
    // tags derived from them.
    if (kit.get() != tagsKit)
    {
        tagsKit = kit.get();
        gmTagTable = gmTagTableOf (kit->record);
        handTagsCache.clear();
        mapTagTables.clear();
    }
    sourceMaps.reload();
    // changes() works as a version number: once it differs from the stored one, any groove may
    // have a different map, so cached tags cannot be kept.
    if (sourceMaps.changes() != tagsGeneration)
    {
        tagsGeneration = sourceMaps.changes();
        handTagsCache.clear();
        mapTagTables.clear();
    }
    if (const auto known = handTagsCache.find (id); known != handTagsCache.end())
        return known->second;

    const auto bytes = grooveBytes (id);
    // The empty result is cached as well, so an unreadable groove is not read again on each call.
    if (bytes.empty())
        return handTagsCache[id] = HandTags();
    const TagTable* table = &gmTagTable;
    if (const auto mapId = sourceMapOf (id); !mapId.empty())
    {
        auto found = mapTagTables.find (mapId);
        if (found == mapTagTables.end())
        {
            const auto map = drumMaps.grooveMap (mapId);
            // If the map id leads to no map, the GM table is stored under that id and used for the
            // groove.
            found = mapTagTables.emplace (mapId, map ? tagTableOf (kit->record.triggers, *map) : gmTagTable)
                        .first;
        }
        table = &found->second;
    }
    return handTagsCache[id] = handTagsOfMidi (bytes, *table);
}

// Keeps just the last clip, which suits repeated calls for the same groove. Asking for another id
// replaces it.
GrooveClip KitSurface::clipOf (const std::string& id)
{
    // The flag is needed besides the id: before the first call, an empty id could match clipId
    // although nothing has been cached.
    if (clipCached && id == clipId)
        return clipCache;
    clipId = id;
    clipCached = true;
    clipCache = id.empty() ? GrooveClip() : grooveClipOfMidi (grooveBytes (id));
    return clipCache;
}
} // namespace halvek::drums
