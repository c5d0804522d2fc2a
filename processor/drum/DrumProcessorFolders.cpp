// Folders: the kit folders and the kit-name map, the sample search roots and remembered sample
// locations handed to the kit host, and the clean-up of the measure-cache folder. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "core/platform/Folders.h"
#include "core/platform/SafeFileWrite.h"
#include "kit/fields/KitCacheFileName.h"

#include <set>

namespace halvek::drums
{
namespace
{
constexpr juce::int64 staleTemporaryMs = 60 * 60 * 1000;

bool isLowerHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdef");
}

// "0123456789abcdef.cache": the name of a measure cache and of nothing else.
bool isCacheName (const juce::String& name)
{
    return name.length() == 22 && name.endsWith (".cache") && isLowerHex (name.substring (0, 16));
}

// "0123456789abcdef.cache.<digits>.tmp", or the checked writer's hidden temporary file of such a
// cache: a measure cache being written.
bool isCacheTemporaryName (const juce::String& name)
{
    if (isCacheName (platform::temporaryFileTarget (name)))
        return true;
    if (!name.endsWith (".tmp") || name.length() <= 22 + 1 + 4 || !isCacheName (name.substring (0, 22)))
        return false;
    const auto middle = name.substring (22, name.length() - 4);
    return middle.startsWithChar ('.') && middle.length() > 1 &&
           middle.substring (1).containsOnly ("0123456789");
}

// Folders below which removable drives are mounted, for the sample search.
juce::Array<juce::File> mountedDrives()
{
    juce::Array<juce::File> drives;
    const auto user = platform::environmentValue ("USER");
    juce::Array<juce::File> parents{juce::File ("/mnt")};
    if (user.isNotEmpty() && !user.containsAnyOf ("/\\") && user != "." && user != "..")
    {
        parents.add (juce::File ("/media").getChildFile (user));
        parents.add (juce::File ("/run/media").getChildFile (user));
    }
    for (const auto& parent : parents)
        for (const auto& child : parent.findChildFiles (juce::File::findDirectories, false))
            if (!child.isSymbolicLink())
                drives.add (child);
    return drives;
}
} // namespace

juce::Array<juce::File> DrumProcessor::kitFolders() const
{
    const auto library = state_.libraryFolder.get().trim();
    juce::Array<juce::File> folders;
    folders.add (juce::File::isAbsolutePath (library) ? juce::File (library) : product_.kitsFolder);
    juce::StringArray lines;
    lines.addLines (state_.kitFolders.get());
    for (const auto& line : lines)
        if (const auto trimmed = line.trim(); juce::File::isAbsolutePath (trimmed))
            folders.addIfNotAlreadyThere (juce::File (trimmed));
    return folders;
}

void DrumProcessor::applyFolders()
{
    kitList_.folders.clear();
    for (const auto& folder : kitFolders())
        kitList_.folders.push_back (folder);
    scanKitFolders (kitList_);
    refreshKitList();
    applySampleFolders();
}

void DrumProcessor::refreshKitList()
{
    // Reading every kit header is the expensive part; the folders' listing tells when it is due.
    if (listKitFolderFiles (kitList_) != kitList_.signature)
        scanKitFolders (kitList_);
    // Custom kits name the kits they take pieces from by kit name; a custom kit is never one of
    // those. The first kit of a name stays.
    std::map<std::string, std::string> kitPaths;
    std::vector<std::string> keep;
    for (const auto& entry : kitList_.entries)
    {
        if (!entry.custom)
            kitPaths.emplace (entry.name, entry.path);
        keep.push_back (entry.path);
    }
    kitHost_.setKitPaths (std::move (kitPaths));
    keep.push_back (state_.lastKit.get().toStdString());
    if (const auto* kit = kitHost_.current())
        keep.push_back (kit->path);
    cleanCacheFolder (keep);
}

void DrumProcessor::cleanCacheFolder (const std::vector<std::string>& keep)
{
    const auto folderPath = kitHost_.cacheFolder();
    if (folderPath.empty())
        return;
    std::set<juce::String> kept;
    for (const auto& path : keep)
        if (!path.empty())
            kept.insert (juce::String (kitCacheFileName (path)));

    // Only files the measure caches leave are deleted: regular files (links are not followed)
    // named as a cache, or as a cache's temporary file that is more than an hour old.
    const auto folder = juce::File (juce::String (folderPath));
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::milliseconds (staleTemporaryMs);
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        if (file.isSymbolicLink() || !file.existsAsFile())
            continue;
        const auto name = file.getFileName();
        if (isCacheName (name))
        {
            if (kept.count (name) == 0)
                file.deleteFile();
        }
        else if (isCacheTemporaryName (name) && file.getLastModificationTime() < cutoff)
        {
            file.deleteFile();
        }
    }
}

void DrumProcessor::applySampleFolders()
{
    std::vector<std::string> roots;
    juce::StringArray lines;
    lines.addLines (state_.sampleFolders.get());
    for (const auto& line : lines)
        if (const auto trimmed = line.trim(); trimmed.isNotEmpty())
            roots.push_back (trimmed.toStdString());
    for (const auto& folder : kitFolders())
        roots.push_back (folder.getFullPathName().toStdString());
    for (const auto& drive : mountedDrives())
        roots.push_back (drive.getFullPathName().toStdString());

    std::map<std::string, std::string> locations;
    lines.clear();
    lines.addLines (state_.sampleLocations.get());
    for (const auto& line : lines)
        if (const int tab = line.indexOfChar ('\t'); tab >= 1)
            locations[line.substring (0, tab).toStdString()] = line.substring (tab + 1).toStdString();

    auto learned = learned_;
    kitHost_.setSampleLocations (
        sampler::SampleLocator (std::move (roots), std::move (locations),
                                [learned] (const std::string& key, const std::string& path)
                                {
                                    const std::lock_guard lock (learned->mutex);
                                    learned->entries.emplace_back (key, path);
                                }));
}
} // namespace halvek::drums
