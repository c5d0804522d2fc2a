// Scanning, merging and renaming in the user presets folder.
#include "presets/PresetFolders.h"

#include "presets/FileNameCoding.h"
#include "presets/PresetFileOrder.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace halvek
{
namespace
{
// Lists, merges and repairs the user presets folder, with recursive walks over its sub-folders.
// The scan follows links and relies on its depth and count limits to end, while merging and
// renaming treat a link as an entry of its own and do not walk through it. Merging keeps both
// versions when two files differ, and renaming leaves an entry alone when its new name is taken.
// Paths of entries are built by namedChild, so odd names are taken literally.
juce::Array<juce::File> children (const juce::File& folder, int what, juce::File::FollowSymlinks follow)
{
    const auto found = folder.findChildFiles (what, false, "*", follow);
    // In PresetFileOrder, each file's name taken once: the sort compares every file many times.
    std::vector<std::pair<juce::String, int>> names;
    names.reserve ((std::size_t)found.size());
    for (int i = 0; i < found.size(); ++i)
        names.emplace_back (found.getReference (i).getFileName(), i);
    std::sort (names.begin(), names.end(),
               [] (const auto& a, const auto& b) { return PresetFileOrder::compare (a.first, b.first) < 0; });
    juce::Array<juce::File> sorted;
    sorted.ensureStorageAllocated (found.size());
    for (const auto& [name, index] : names)
        sorted.add (found.getReference (index));
    return sorted;
}

bool hasExtension (const juce::File& file, const PresetSpec& spec)
{
    const auto name = file.getFileName();
    // The name has to be longer than the extension, so a file called just ".kdpreset" is no
    // preset: its stem would be empty.
    return name.length() > spec.extension.length() && name.endsWithIgnoreCase (spec.extension);
}

juce::String stemOf (const juce::File& file, const PresetSpec& spec)
{
    const auto name = file.getFileName();
    return name.dropLastCharacters (spec.extension.length());
}

bool isLink (const juce::File& file)
{
    struct stat info
    {
    };
    // lstat describes the link itself, where stat would describe what it points to. A path that
    // cannot be examined counts as no link.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}
} // namespace

juce::File namedChild (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + "/" + name);
}

void scanPresetFolder (const juce::File& folder, const juce::String& prefix, int depth, int& counter,
                       const PresetSpec& spec, const PresetNoticeSink& notice, std::vector<PresetInfo>& rows)
{
    // The top folder has depth 0, so with a limit of 8 a folder at depth 8 is still listed and one
    // at depth 9 is skipped.
    if (depth > maxPresetFolderDepth)
    {
        if (notice)
            notice ("preset folder deeper than " + juce::String (maxPresetFolderDepth) + " levels; skipped");
        return;
    }
    for (const auto& file : children (folder, juce::File::findFiles, juce::File::FollowSymlinks::yes))
    {
        if (!hasExtension (file, spec))
            continue;
        // A counter of 9999 still admits a file as row 10000; the next one ends this folder. The
        // callers' loops go on, but the shared counter stops each further folder at its first
        // preset file.
        if (counter++ >= maxListedUserPresets)
        {
            if (notice)
                notice ("more than " + juce::String (maxListedUserPresets) + " presets; list truncated");
            return;
        }
        const auto stem = stemOf (file, spec);
        PresetInfo row;
        // The id keeps the stem as it is on disk, so that userPresetFile can find the file again;
        // only the shown name is decoded.
        row.id = {PresetId::user, prefix.isEmpty() ? stem : prefix + "/" + stem};
        row.name = decodeFileName (stem, true);
        row.folder = prefix;
        row.file = file;
        rows.push_back (std::move (row));
    }
    for (const auto& sub : children (folder, juce::File::findDirectories, juce::File::FollowSymlinks::yes))
    {
        const auto name = sub.getFileName();
        scanPresetFolder (sub, prefix.isEmpty() ? name : prefix + "/" + name, depth + 1, counter, spec,
                          notice, rows);
    }
}

juce::File olderCopyFile (const juce::File& existing)
{
    const auto stem = existing.getFileNameWithoutExtension();
    const auto extension = existing.getFileExtension();
    const auto folder = existing.getParentDirectory();
    auto candidate = namedChild (folder, stem + " (older)" + extension);
    for (int n = 2; candidate.exists(); ++n)
        candidate = namedChild (folder, stem + " (older) " + juce::String (n) + extension);
    return candidate;
}

void mergePresetFolder (const juce::File& source, const juce::File& target)
{
    // When the target is a file or cannot be created, the source stays as it is.
    if (!target.isDirectory() && !target.createDirectory())
        return;
    for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
    {
        const auto other = namedChild (target, entry.getFileName());
        // A link to a folder is handled like a file below, so the content behind it is not merged.
        if (entry.isDirectory() && !isLink (entry))
        {
            // A folder whose name is taken by a file in the target stays in the source.
            if (!other.exists() || other.isDirectory())
                mergePresetFolder (entry, other);
            continue;
        }
        if (!other.exists())
            entry.moveFileTo (other);
        else if (other.isDirectory())
            continue;
        else if (entry.hasIdenticalContentTo (other))
            entry.deleteFile();
        else
        {
            const auto free = olderCopyFile (other);
            // The newer file ends up under the plain name. If "Kick.kdpreset" is newer in the
            // source, the target's file first becomes "Kick (older).kdpreset" and the source's
            // file then takes its place. With equal times the source's file gets the "(older)"
            // name.
            if (entry.getLastModificationTime() > other.getLastModificationTime())
            {
                // The second move depends on the first: moveFileTo replaces an existing file, so
                // going on after a failure would lose the target's version.
                if (other.moveFileTo (free))
                    entry.moveFileTo (other);
            }
            else
                entry.moveFileTo (free);
        }
    }
    // Listed afresh, since skipped entries and failed moves are still there and have to keep the
    // source folder alive.
    const auto left = source.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                             juce::File::FollowSymlinks::no);
    if (left.size() == 1 && left[0].getFileName() == ".DS_Store")
        left[0].deleteFile();
    // deleteFile removes a folder only when it is empty, which is why the ".DS_Store" file goes
    // first.
    if (left.isEmpty() || (left.size() == 1 && left[0].getFileName() == ".DS_Store"))
        source.deleteFile();
}

bool isFreeFor (const juce::File& entry, const juce::File& target)
{
    struct stat a
    {
    }, b{};
    // lstat also finds a link that points nowhere, so such a name counts as taken.
    if (::lstat (target.getFullPathName().toRawUTF8(), &b) != 0)
        return true;
    // Same device and same inode mean that both names lead to one file.
    return ::lstat (entry.getFullPathName().toRawUTF8(), &a) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void renameUnsafeNames (const juce::File& folder, int depth, const PresetSpec& spec)
{
    if (depth > maxPresetFolderDepth || !folder.isDirectory())
        return;
    // The entry is a copy because it is pointed at the new name after a rename; the descent below
    // then uses the path that exists.
    for (auto entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                             juce::File::FollowSymlinks::no))
    {
        if (entry.getFileName().startsWith ("."))
            continue;
        const bool isFolder = entry.isDirectory() && !isLink (entry);
        if (!isFolder && !hasExtension (entry, spec))
            continue;
        const auto name = isFolder ? entry.getFileName() : stemOf (entry, spec);
        const auto encoded = encodeFileName (name, true);
        if (encoded != name)
        {
            // Takes the extension from the file's own name, which keeps its spelling:
            // "Kick.KDPRESET" has a stem of 4 characters and the suffix ".KDPRESET".
            const auto suffix = isFolder ? juce::String() : entry.getFileName().substring (name.length());
            const auto renamed = namedChild (folder, encoded + suffix);
            if (isFreeFor (entry, renamed) && entry.moveFileTo (renamed))
                entry = renamed;
        }
        if (isFolder)
            renameUnsafeNames (entry, depth + 1, spec);
    }
}
} // namespace halvek
