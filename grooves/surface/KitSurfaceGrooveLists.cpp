// The groove browser's favourites and recently used grooves: the per-user files name grooves by
// content key, and the lists hold the ids of the listed grooves those keys belong to. Message
// thread.
#include "core/threads/TickDepth.h"
#include "grooves/library/GrooveContentKey.h"
#include "grooves/surface/KitSurface.h"
#include "kit/container/KitText.h"

#include <algorithm>

namespace halvek::drums
{
// Returns the MIDI bytes of a groove, from grooveReader for a listed entry marked empty and
// otherwise from its file. An empty string covers every failure: no reader, no path, an unreadable
// file or one over maxGrooveFileSize.
std::string KitSurface::grooveBytes (const std::string& id) const
{
    // A listed groove without bytes of its own: the built-in copy, when the product has one.
    for (const auto& entry : cacheGrooves)
        if (entry.id == id)
        {
            // This entry is not marked empty, so the search ends and the file path below is used.
            if (! entry.empty)
                break;
            if (! grooveReader)
                return {};
            const auto block = grooveReader (id);
            // The built-in copy obeys the same size limit as a file on disk.
            if (block.getSize() == 0 || (std::int64_t) block.getSize() > maxGrooveFileSize)
                return {};
            return std::string (static_cast<const char*> (block.getData()), block.getSize());
        }
    const auto path = grooveFilePath (id);
    if (path.empty())
        return {};
    // Listing leaves out files over the groove size: reading one by its id would not be cheaper.
    if (const auto text = juce::String::fromUTF8 (path.c_str()); juce::File::isAbsolutePath (text))
        if (const juce::File file (text); file.existsAsFile() && file.getSize() > maxGrooveFileSize)
            return {};
    // The size is tested again after reading, because the check above covers only absolute paths
    // to existing files.
    auto bytes = sampler::readKitText (path, nullptr);
    if (!bytes || (std::int64_t)bytes->size() > maxGrooveFileSize)
        return {};
    return std::move (*bytes);
}

// Hashes the groove's bytes once and remembers the key by id. A key of 0 is remembered too, and
// callers take it to mean that the groove cannot be matched.
std::uint64_t KitSurface::grooveContentKey (const std::string& id)
{
    if (const auto known = contentKeys.find (id); known != contentKeys.end())
        return known->second;
    const auto key = midiContentKey (grooveBytes (id));
    contentKeys.emplace (id, key);
    return key;
}

// Brings the parsed favourites and recent entries up to date with their files. When
// readChangedListFile returns nothing, the entries in memory stand, so calling this before each
// query is cheap and keeps unsaved changes.
void KitSurface::reloadGrooveLists()
{
    if (auto text = readChangedListFile (favouritesFile, favouritesTime))
        favouriteKeys = parseFavouriteGrooves (*text);
    if (auto text = readChangedListFile (recentFile, recentTime))
        recentEntries = parseRecentGrooves (*text);
}

// Tests a single groove by content, so a renamed or copied file with the same key still counts as
// a favourite.
bool KitSurface::isFavouriteGroove (const std::string& id)
{
    if (!favouritesEnabled())
        return false;
    reloadGrooveLists();
    const auto key = grooveContentKey (id);
    return key != 0 && favouriteKeys.count (key) != 0;
}

// Gives the position of the groove in the recent file's order, with 0 for the first entry. Entries
// whose grooves are not listed count as well, so the index can differ from the position in
// recentGrooves().
std::optional<int> KitSurface::recentGrooveIndex (const std::string& id)
{
    if (recentFile == juce::File())
        return std::nullopt;
    reloadGrooveLists();
    const auto key = grooveContentKey (id);
    if (key == 0)
        return std::nullopt;
    const auto found = std::find_if (recentEntries.begin(), recentEntries.end(),
                                     [key] (const RecentGroove& entry) { return entry.key == key; });
    if (found == recentEntries.end())
        return std::nullopt;
    return (int)(found - recentEntries.begin());
}

// Rebuilds the set of listed grooves whose keys are favourites. The reference is to a member that
// a later call may replace, so copy it if it has to last.
const std::set<std::string>& KitSurface::favouriteGrooves()
{
    std::set<std::string> next;
    if (favouritesEnabled())
    {
        reloadGrooveLists();
        // With favourites enabled, the set is built from the listed grooves, so a favourite key
        // without a listed groove stays in the file but does not show here.
        const auto& listed = kitGrooves();
        // Inside a tick no groove file is read for its key: the list stands until all are known.
        if (tickDepth > 0 &&
            std::any_of (listed.begin(), listed.end(),
                         [this] (const GrooveEntry& e) { return contentKeys.count (e.id) == 0; }))
            return favourites;
        // Without favourites there is nothing to match, and skipping the loop saves reading every
        // listed groove for its key.
        if (!favouriteKeys.empty())
            for (const auto& groove : listed)
                if (cacheMissing.count (groove.id) == 0)
                    if (const auto key = grooveContentKey (groove.id);
                        key != 0 && favouriteKeys.count (key) != 0)
                        next.insert (groove.id);
    }
    // The revision moves only when the set really differs, so those who watch it do not refresh
    // after every call.
    if (next != favourites)
    {
        favourites = std::move (next);
        ++favouritesRevision;
    }
    return favourites;
}

// Lists the recently used grooves that can still be shown, in the order of the recent file. Here
// entries are matched by their stored id, unlike recentGrooveIndex(), which compares content keys.
const std::vector<std::string>& KitSurface::recentGrooves()
{
    std::vector<std::string> next;
    if (recentFile != juce::File())
    {
        reloadGrooveLists();
        if (!recentEntries.empty())
        {
            const auto& listed = kitGrooves();
            for (const auto& entry : recentEntries)
            {
                // An entry is shown only if its id is in the current list and is not marked as
                // missing.
                const bool present = cacheMissing.count (entry.id) == 0 &&
                                     std::any_of (listed.begin(), listed.end(),
                                                  [&] (const GrooveEntry& e) { return e.id == entry.id; });
                // Keeps the first appearance of a repeated id: entries A, B, A give A, B.
                if (present && std::find (next.begin(), next.end(), entry.id) == next.end())
                    next.push_back (entry.id);
            }
        }
    }
    // As with the favourites, an unchanged list leaves the revision alone. Both lists share
    // favouritesRevision, so a change in either one moves it.
    if (next != recent)
    {
        recent = std::move (next);
        ++favouritesRevision;
    }
    return recent;
}
} // namespace halvek::drums
