/*
 * Finds the kits in the configured folders and answers lookups by name or path. A scan visits each
 * folder and its direct subfolders, reads a header per candidate file and stores the entries with
 * a signature of folder modification times. Each lookup first recomputes that signature and
 * rescans when it differs, so callers need not ask for a scan themselves.
 */
#include "host/kitlist/KitList.h"

#include "host/kitlist/KitHeader.h"

#include <algorithm>
#include <map>

namespace halvek::drums
{
namespace
{
constexpr auto followLinks = juce::File::FollowSymlinks::yes;

// Ordered by name so that the listing and the scan visit folders alike on every call.
juce::Array<juce::File> childrenOf (const juce::File& folder, int kind)
{
    auto children = folder.findChildFiles (kind, false, "*", followLinks);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
    return children;
}

// Lower-casing lets "Kit.JSON" pass; whether the file really is a kit is decided later by its
// header.
bool isKitFileName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    return extension == ".json" || extension == ".hkit";
}

bool isSearchedSubFolder (const juce::File& folder)
{
    const auto name = folder.getFileName();
    return !name.startsWith (".") && !name.endsWith ("_skin") && name != "grooves";
}

void addKitFiles (std::vector<KitEntry>& found, const juce::File& kitFolder, const juce::File& folder)
{
    for (const auto& file : childrenOf (folder, juce::File::findFiles))
        if (isKitFileName (file))
            addKitEntry (found, kitFolder, file);
}
} // namespace

// Files whose header has no name are left out. The entry records the configured folder, not the
// subfolder the file lies in, and starts as no duplicate; scanKitFolders sets that flag.
void addKitEntry (std::vector<KitEntry>& found, const juce::File& kitFolder, const juce::File& file)
{
    const auto header = readKitHeader (file);
    if (header.name.empty())
        return;
    found.push_back ({header.name, file.getFullPathName().toStdString(),
                      kitFolder.getFileName().toStdString(), false, header.custom});
}

void scanKitFolders (KitList& list)
{
    list.entries.clear();
    list.missingFolders.clear();
    std::map<std::string, int> counts;
    for (const auto& folder : list.folders)
    {
        if (!folder.isDirectory())
        {
            list.missingFolders.push_back (folder);
            continue;
        }
        std::vector<KitEntry> found;
        addKitFiles (found, folder, folder);
        for (const auto& sub : childrenOf (folder, juce::File::findDirectories))
            if (isSearchedSubFolder (sub))
                addKitFiles (found, folder, sub);
        // Sorted within one configured folder, so the order of the folders themselves is kept.
        // Being stable, it leaves equal names in visiting order, the folder's own files before
        // those of subfolders.
        std::stable_sort (found.begin(), found.end(),
                          [] (const KitEntry& a, const KitEntry& b) { return a.name < b.name; });
        for (auto& entry : found)
        {
            // The counts run across all folders: the first "Rock" gets false and each later one
            // true.
            entry.duplicate = counts[entry.name]++ > 0;
            list.entries.push_back (std::move (entry));
        }
    }
    list.signature = listKitFolderFiles (list);
}

// One number for a missing folder, -1, else its time followed by those of its direct subfolders.
// The values are compared by position, so the order must be the same on every call.
std::vector<std::int64_t> listKitFolderFiles (const KitList& list)
{
    std::vector<std::int64_t> listing;
    for (const auto& folder : list.folders)
    {
        if (!folder.isDirectory())
        {
            listing.push_back (-1);
            continue;
        }
        listing.push_back (folder.getLastModificationTime().toMilliseconds());
        for (const auto& sub : childrenOf (folder, juce::File::findDirectories))
            listing.push_back (sub.getLastModificationTime().toMilliseconds());
    }
    return listing;
}

// May rescan, which clears the entries, so a pointer from an earlier lookup must not be kept
// across calls. Among equal names the first entry, the one not marked duplicate, is returned.
const KitEntry* KitList::find (const std::string& name)
{
    if (listKitFolderFiles (*this) != signature)
        scanKitFolders (*this);
    const auto it =
        std::find_if (entries.begin(), entries.end(), [&] (const KitEntry& e) { return e.name == name; });
    return it != entries.end() ? &*it : nullptr;
}

const KitEntry* KitList::findByPath (const std::string& path)
{
    if (listKitFolderFiles (*this) != signature)
        scanKitFolders (*this);
    const auto it =
        std::find_if (entries.begin(), entries.end(), [&] (const KitEntry& e) { return e.path == path; });
    return it != entries.end() ? &*it : nullptr;
}

// Only later duplicates get the folder added: a second "Rock" from folder "Extra" reads "Rock
// (Extra)".
std::string kitEntryLabel (const KitEntry& entry)
{
    return entry.duplicate ? entry.name + " (" + entry.folderName + ")" : entry.name;
}
} // namespace halvek::drums
