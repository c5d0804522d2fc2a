// Folder merges and the one-time migration. Nothing here reports an error: a move that fails
// leaves its entry (and so its old folder) where it was.
#include "processor/product/DataFolders.h"

#include "core/platform/Environment.h"
#include "core/platform/Folders.h"
#include "core/platform/SafeFileWrite.h"

#include <mutex>
#include <set>
#include <sys/stat.h>

namespace halvek::drums
{
namespace
{
// Brings data from folders with older names into the current ones, in two ways. mergedMakerFolder
// merges the product's folders under other maker spellings into the target, tried once per target
// in a process. migrateLegacyData pairs the old product's folders with the current ones for
// migrateFolders, which merges them, renames the settings file and then rewrites old paths and
// words in the configuration and presets. Both rest on mergeFolder, which leaves an entry behind
// when the target has another of that name that it cannot merge with.
constexpr const char* productWord = "Kiru Vazez";
constexpr const char* legacyProduct = "Kiru Vazez Free";
// Text files rewritten by the migration are read whole: larger ones are left alone.
constexpr juce::int64 maxRewrittenFile = 16 * 1024 * 1024;

// Whether anything (a dangling link too) is at the path.
bool somethingAt (const juce::File& file)
{
    struct stat info{};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// isDirectory follows links, so a link to a folder has to be ruled out here; a merge then treats
// the link as a single entry instead of descending into what it points to.
bool isRealFolder (const juce::File& file)
{
    return file.isDirectory() && !file.isSymbolicLink();
}

juce::Array<juce::File> entriesOf (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
}

juce::String legalName (const juce::String& name)
{
    return name.removeCharacters ("\"#@,;:<>*^|?\\/").substring (0, 128);
}

// Line ends as carriage return and line feed, UTF-8 without a byte-order mark.
bool writeCrLf (const juce::File& file, const juce::String& text)
{
    return platform::replaceFileSafelyWithCrLf (file, text).wasOk();
}

juce::String readSmallText (const juce::File& file)
{
    // Missing and oversized files both read as empty text, in which the callers find nothing to
    // replace, so they are not written.
    if (!file.existsAsFile() || file.getSize() > maxRewrittenFile)
        return {};
    return file.loadFileAsString();
}

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<juce::String>& mergedTargets()
{
    static std::set<juce::String> targets;
    return targets;
}
} // namespace

juce::File sharedDataFolder (const juce::String& productName)
{
    if (productName.isEmpty())
        return {};
    return platform::userDataFolder().getChildFile (makerWord).getChildFile (productName);
}

juce::File makerFolder (const juce::File& base, const juce::String& productName)
{
    return base.getChildFile (makerWord).getChildFile (productName);
}

// Counts moved entries: a folder moved whole counts as one, while one merged into an existing
// folder adds only what moved inside it.
int mergeFolder (const juce::File& source, const juce::File& target)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // A target inside the source would have to be moved into itself, and a source that is or
    // contains the home folder would have the user's own files moved away.
    if (!isRealFolder (source) || source == target || target.isAChildOf (source) || source == home ||
        home.isAChildOf (source))
        return 0;
    if (!target.isDirectory() && !target.createDirectory().wasOk())
        return 0;

    int moved = 0;
    for (const auto& entry : entriesOf (source))
    {
        const auto to = target.getChildFile (entry.getFileName());
        // Two real folders of the same name are merged level by level; in other clashes the
        // target's entry wins and the source's stays put. With kits/a in the source and an empty
        // kits in the target, only a moves.
        if (isRealFolder (entry) && isRealFolder (to))
            moved += mergeFolder (entry, to);
        else if (!somethingAt (to) && entry.moveFileTo (to))
            ++moved;
    }

    // Listed afresh, since entries that could not move are still there and must keep the source
    // folder in place; a lone .DS_Store does not count.
    const auto left = entriesOf (source);
    if (left.size() == 1 && left[0].getFileName() == ".DS_Store" && left[0].deleteFile())
        source.deleteFile();
    else if (left.isEmpty())
        source.deleteFile();
    return moved;
}

juce::Array<juce::File> makerFolderCandidates (const juce::File& base, bool, const juce::String& productName,
                                               const juce::String& extraMaker)
{
    const auto target = makerFolder (base, productName);
    juce::StringArray makers;
    if (extraMaker.isNotEmpty())
        makers.add (extraMaker);
    for (const char* variant : {"Halvek", "Halvek Digital", "halvek", "halvek digital"})
        makers.addIfNotAlreadyThere (variant);

    juce::Array<juce::File> candidates;
    for (const auto& maker : makers)
    {
        const auto candidate = base.getChildFile (maker).getChildFile (legalName (productName));
        if (candidate != target && !candidates.contains (candidate))
            candidates.add (candidate);
    }
    return candidates;
}

juce::File mergedMakerFolder (const juce::File& base, bool common, const juce::String& productName,
                              const juce::String& extraMaker)
{
    const auto target = makerFolder (base, productName);
    const std::lock_guard lock (registryMutex());
    // The path is recorded before the merge and the lock is held throughout, so a second caller
    // for the same target waits until the merge is over and then skips it.
    if (!mergedTargets().insert (target.getFullPathName()).second)
        return target;
    for (const auto& candidate : makerFolderCandidates (base, common, productName, extraMaker))
        mergeFolder (candidate, target);
    return target;
}

juce::File userDataFolder (const juce::String& productName, const juce::String& extraMaker)
{
    return mergedMakerFolder (platform::userConfigFolder(), false, productName, extraMaker);
}

void migrateFolders (const std::vector<std::pair<juce::File, juce::File>>& pairs, const juce::File& configFile,
                     const juce::File& presetsFolder)
{
    std::vector<std::pair<juce::File, juce::File>> moved;
    for (const auto& [from, to] : pairs)
    {
        if (!isRealFolder (from))
            continue;
        mergeFolder (from, to);
        // Only an old folder that is wholly gone has its path rewritten below; where entries were
        // left behind, paths that name them must go on working.
        if (!somethingAt (from))
            moved.emplace_back (from, to);
    }

    const auto configFolder = configFile.getParentDirectory();
    // Looked up after the merges, which may just have brought the old settings file into this
    // folder. The new name follows the folder's: in Kiru Vazez it becomes Kiru Vazez.settings.
    const auto oldSettings = configFolder.getChildFile (juce::String (legacyProduct) + ".settings");
    const auto newSettings = configFolder.getChildFile (configFolder.getFileName() + ".settings");
    if (oldSettings.existsAsFile() && !somethingAt (newSettings))
        oldSettings.moveFileTo (newSettings);

    if (configFile.existsAsFile())
    {
        const auto text = readSmallText (configFile);
        auto changed = text;
        for (const auto& [from, to] : moved)
            changed = changed.replace (from.getFullPathName(), to.getFullPathName());
        if (changed != text)
            writeCrLf (configFile, changed);
    }

    if (presetsFolder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (presetsFolder, true, "*.kdpreset", juce::File::findFiles))
        {
            // The replacement no longer contains the searched word, so a later run finds nothing
            // to rewrite in the preset.
            const auto file = entry.getFile();
            const auto text = readSmallText (file);
            if (text.contains ("KIRU_VAZEZ_FREE"))
                writeCrLf (file, text.replace ("KIRU_VAZEZ_FREE", "KIRU_VAZEZ"));
        }
}

void migrateLegacyData()
{
    // With the variable set, no folder is merged and no file is rewritten.
    if (platform::environmentValue (std::string (platform::appConfigVariable).c_str()).isNotEmpty())
        return;
    // The old places' forms here all lie under the two XDG roots: the shared data folder and the
    // per-user configuration folder (which also held the configuration file and the settings).
    const auto data = platform::userDataFolder();
    const auto config = platform::userConfigFolder();
    const std::vector<std::pair<juce::File, juce::File>> pairs{
        {makerFolder (data, legacyProduct), makerFolder (data, productWord)},
        {makerFolder (config, legacyProduct), makerFolder (config, productWord)},
    };
    const auto userFolder = makerFolder (config, productWord);
    migrateFolders (pairs, userFolder.getChildFile ("config.xml"), userFolder.getChildFile ("User Presets"));
}
} // namespace halvek::drums
