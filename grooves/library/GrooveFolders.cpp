// Listing groove folders, plain or inside packed kits, and the whole library scan.
#include "grooves/library/GrooveScanResult.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace halvek::drums
{
namespace
{
namespace fs = std::filesystem;

// Builds the list of grooves from three places: the kit's folder, the user's folder and the linked
// files or folders. A folder is listed either by walking the disk or, when its path points into a
// packed kit, by filtering the container's index; both ways give ids relative to that folder,
// sorted naturally. The user and linked listings then get their root as a prefix, and the folders
// they came from are gathered in one shared set for watching. Each group is sorted on its own and
// appended, so the order of the groups is part of the result.
bool endsWithMid (std::string_view name)
{
    if (name.size() < 4)
        return false;
    const auto tail = name.substr (name.size() - 4);
    // The casts matter because tolower is undefined for negative char values, which non-ASCII
    // bytes of a name can be.
    return tail[0] == '.' && std::tolower ((unsigned char)tail[1]) == 'm' &&
           std::tolower ((unsigned char)tail[2]) == 'i' && std::tolower ((unsigned char)tail[3]) == 'd';
}

// Walks a folder following links to folders, never into a folder that is already on the path from
// the root (a cycle); a folder reached by two paths is listed under each.
void listPlain (const fs::path& root, const fs::path& folder, std::set<std::pair<dev_t, ino_t>>& onPath,
                std::vector<GrooveEntry>& out, std::atomic<int>* listed)
{
    struct stat info
    {
    };
    // stat follows links, so device and inode name the real folder. A link "a/loop" back to the
    // root has the root's pair, the insert fails, and the walk turns back there.
    if (::stat (folder.c_str(), &info) != 0 || !S_ISDIR (info.st_mode) ||
        !onPath.insert ({info.st_dev, info.st_ino}).second)
        return;
    // Takes the folder off the path on every way out, so the set holds only the folders from the
    // root down to here. It is set up after the insert succeeded; a refused cycle must not erase
    // its ancestor's entry.
    struct LeavePath
    {
        std::set<std::pair<dev_t, ino_t>>& path;
        std::pair<dev_t, ino_t> folder;
        ~LeavePath() { path.erase (folder); }
    } leave{onPath, {info.st_dev, info.st_ino}};
    std::error_code error;
    // The error_code overloads end the loop on a failure instead of throwing, and what was listed
    // so far is kept.
    for (fs::directory_iterator it (folder, error), end; !error && it != end; it.increment (error))
    {
        const auto path = it->path();
        struct stat entry
        {
        };
        // Also passes over links whose target is gone.
        if (::stat (path.c_str(), &entry) != 0)
            continue;
        if (S_ISDIR (entry.st_mode))
        {
            listPlain (root, path, onPath, out, listed);
            continue;
        }
        if (!S_ISREG (entry.st_mode) || !endsWithMid (path.filename().string()) ||
            entry.st_size > maxGrooveFileSize)
            continue;
        // A purely textual step: a file reached through a link keeps the link's name in its id,
        // not the place the link points to.
        auto id = path.lexically_relative (root).generic_string();
        std::replace (id.begin(), id.end(), '\\', '/');
        out.push_back ({id, entry.st_size == 0});
        // Relaxed order is enough, as the number is only a count and publishes no other data.
        if (listed != nullptr)
            listed->fetch_add (1, std::memory_order_relaxed);
    }
}

void walk (const juce::File& folder, const std::string& prefix, std::set<juce::String>& watched,
           GrooveScanResult& result, std::atomic<int>* listed)
{
    watched.insert (folder.getFullPathName());
    for (const auto& entry : listGrooveFolder (folder.getFullPathName().toStdString(), listed))
    {
        // Climbs from the groove's folder towards the root, adding each folder: "fills/slow/a.mid"
        // adds "fills/slow", then "fills". It stops at the first one already in the set, so
        // further grooves in the same folder add nothing.
        for (auto parent = folder.getChildFile (juce::String (entry.id)).getParentDirectory();
             parent.isAChildOf (folder) && watched.insert (parent.getFullPathName()).second;
             parent = parent.getParentDirectory())
        {
        }
        result.grooves.push_back ({prefix + entry.id, false});
    }
}
} // namespace

// Compares letters without case and runs of digits by value, so "Fill 2" comes before "Fill 10".
// Names that differ only in case or leading zeros, such as "Beat 01" and "beat 1", count as equal.
bool naturalLess (const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
    {
        if (std::isdigit ((unsigned char)a[i]) && std::isdigit ((unsigned char)b[j]))
        {
            auto si = i, sj = j;
            while (si < a.size() && a[si] == '0')
                ++si;
            while (sj < b.size() && b[sj] == '0')
                ++sj;
            auto ei = si, ej = sj;
            while (ei < a.size() && std::isdigit ((unsigned char)a[ei]))
                ++ei;
            while (ej < b.size() && std::isdigit ((unsigned char)b[ej]))
                ++ej;
            // With leading zeros gone, the longer run is the larger number, and runs of equal
            // length compare digit by digit. Nothing is converted to an integer, so long numbers
            // cannot overflow.
            if (ei - si != ej - sj)
                return ei - si < ej - sj;
            if (const int c = a.compare (si, ei - si, b, sj, ej - sj); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const auto ca = std::tolower ((unsigned char)a[i]), cb = std::tolower ((unsigned char)b[j]);
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // One name has run out here; the one with nothing left sorts first.
    return a.size() - i < b.size() - j;
}

std::vector<GrooveEntry> listGrooveFolder (const std::string& path, std::atomic<int>* listed)
{
    std::vector<GrooveEntry> entries;
    std::string container, inner;
    // A path that exists on disk is always listed as a plain folder; only a missing one is tried
    // as a path into a container. If it is neither, listPlain finds nothing and the list stays
    // empty.
    if (!path.empty() && !fs::exists (path) && sampler::splitContainerPath (path, container, inner))
    {
        if (const auto index = sampler::readKitFileIndex (container))
        {
            // The slash keeps a folder "a" from also matching entries of "ab/".
            const auto prefix = inner + "/";
            for (const auto& entry : *index)
            {
                if (entry.name.rfind (prefix, 0) != 0 || !endsWithMid (entry.name))
                    continue;
                // The entry is read just to set the flag, which marks one that is empty or cannot
                // be read.
                const auto bytes = sampler::readKitFileEntry (container, entry.name, nullptr);
                entries.push_back ({entry.name.substr (prefix.size()), !bytes.has_value() || bytes->empty()});
                if (listed != nullptr)
                    listed->fetch_add (1, std::memory_order_relaxed);
            }
        }
    }
    else if (!path.empty())
    {
        std::set<std::pair<dev_t, ino_t>> onPath;
        listPlain (fs::path (path), fs::path (path), onPath, entries, listed);
    }
    std::sort (entries.begin(), entries.end(),
               [] (const GrooveEntry& a, const GrooveEntry& b) { return naturalLess (a.id, b.id); });
    return entries;
}

GrooveScanResult scanGrooves (const std::string& kitFolder, const juce::File& userFolder,
                              const std::vector<juce::File>& links, std::atomic<int>* listed)
{
    GrooveScanResult result;
    result.linked = linkedGrooves (links);
    // Kit grooves come first, carry no root prefix and add nothing to the watched folders.
    result.grooves = listGrooveFolder (kitFolder, listed);
    std::set<juce::String> watched;
    const std::string user (userGroovesRoot), linkedRoot (linkedGroovesRoot);
    if (userFolder != juce::File() && userFolder.isDirectory())
        walk (userFolder, user + "/", watched, result, listed);
    for (const auto& link : result.linked)
    {
        const auto id = linkedRoot + "/" + link.name;
        if (link.file.isDirectory())
            walk (link.file, id + "/", watched, result, listed);
        else if (link.file.existsAsFile())
            result.grooves.push_back ({id, false});
        else
        {
            // A link whose target is gone still gets an entry, so it stays in the list. A name
            // without ".mid" is taken for a folder and its entry ends in a slash, while the
            // missing set holds the id without one.
            result.missing.insert (id);
            result.grooves.push_back ({endsWithMid (link.name) ? id : id + "/", false});
        }
    }
    for (const auto& folder : watched)
        result.watched.emplace_back (folder);
    return result;
}
} // namespace halvek::drums
