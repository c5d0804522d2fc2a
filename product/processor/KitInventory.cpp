// The product's two kits: where their descriptions are, what content is installed, which kit
// to start with, and the removal of an installed kit container.
#include "product/processor/KiruProcessor.h"

#include "core/files/FileFacts.h"
#include "core/threads/TickDepth.h"
#include "kit/container/KitText.h"
#include "product/description/KiruProduct.h"

#include <cstring>

namespace halvek::drums
{
namespace
{
// Works out where each product kit lies, which content version it has and whether it may be
// loaded. A kit name goes through kitDescriptionPath() to a path, through kitInstallInfo() to an
// install record, and through isKitUsable() to the yes or no that selectKit() obeys. Locations and
// content records live as lines of text in the state, parsed when needed and rewritten whole.
// Caches sit on top, so code that changes a location or folder during a batch has to call
// dropBatchCaches(). A removal also keeps removingKits and the downloads in step.
bool isAbsolute (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('~');
}
} // namespace

std::map<juce::String, juce::String> parseKitLocations (const juce::String& text)
{
    std::map<juce::String, juce::String> locations;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // Only the first equals sign separates, so a path may hold more of them:
        // "TeskGroove=/kits/a=b.hkit" gives the name "TeskGroove" and the path "/kits/a=b.hkit".
        const int equals = line.indexOfChar ('=');
        if (equals < 0)
            continue;
        const auto path = line.substring (equals + 1).trim();
        if (isAbsolute (path))
            locations[line.substring (0, equals).trim()] = path;
    }
    return locations;
}

std::map<juce::String, juce::StringArray> parseKitContentList (const juce::String& text)
{
    std::map<juce::String, juce::StringArray> rows;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        auto columns = juce::StringArray::fromTokens (line, "\t", "");
        // Callers index the columns up to 5 without a check, which this test makes possible.
        // Shorter and longer lines are skipped, and for a repeated key the last line stands.
        if (columns.size() == 6)
            rows[columns[0]] = columns;
    }
    return rows;
}

bool isOnAbsentVolume (const juce::String& path)
{
    for (const char* prefix : {"/Volumes/", "/media/", "/run/media/", "/mnt/"})
    {
        if (!path.startsWith (prefix))
            continue;
        const auto rest = path.substring ((int)strlen (prefix));
        juce::String volume;
        const int slash = rest.indexOfChar ('/');
        // Removable media sit one folder deeper: "/media/user/Drums/a.hkit" leaves
        // "user/Drums/a.hkit", so the volume is "user/Drums". Below "/Volumes/" or "/mnt/" the
        // first folder alone is the volume.
        if (juce::String (prefix).contains ("media"))
        {
            // A user folder, then the volume's folder.
            if (slash >= 0)
            {
                const auto after = rest.substring (slash + 1);
                volume = rest.substring (0, slash + 1) + after.upToFirstOccurrenceOf ("/", false, false);
            }
            else
                volume = rest;
        }
        else
            volume = slash >= 0 ? rest.substring (0, slash) : rest;
        // A path that is just the prefix names no volume, so nothing is reported as absent.
        if (volume.isEmpty())
            return false;
        return !FileFacts::instance()->get (juce::File (juce::String (prefix) + volume)).isDirectory;
    }
    return false;
}

juce::File kitFileInFolder (const juce::File& folder, const juce::String& kit)
{
    const auto packed = folder.getChildFile (kit + ".hkit");
    if (const auto facts = FileFacts::instance()->get (packed); facts.exists && !facts.isDirectory)
        return packed;
    // This path is returned without a look at the disk, so a caller that needs an existing file
    // has to test the result itself.
    return folder.getChildFile (kit).getChildFile (kit + ".json");
}

juce::String kitCaptionFor (const juce::String& versionText)
{
    const auto text = versionText.trim();
    if (text.isEmpty())
        return {};
    if (text.equalsIgnoreCase ("source"))
        return "SOURCE KIT";
    return "KIT " + text.toUpperCase();
}

bool versionIsNewer (const juce::String& a, const juce::String& b)
{
    const auto left = juce::StringArray::fromTokens (a, ".", "");
    const auto right = juce::StringArray::fromTokens (b, ".", "");
    // Parts compare as numbers, so "1.10" is newer than "1.9" because 10 is greater than 9. A
    // missing part counts as 0, which makes "1.2" and "1.2.0" equal, and so does a part without
    // leading digits, which means a "v" in front would turn the first part into 0.
    const auto part = [] (const juce::StringArray& parts, int i) {
        return i < parts.size() ? parts[i].initialSectionContainingOnly ("0123456789").getLargeIntValue() : 0;
    };
    for (int i = 0; i < std::max (left.size(), right.size()); ++i)
        if (const auto l = part (left, i), r = part (right, i); l != r)
            return l > r;
    return false;
}
} // namespace halvek::drums

using namespace halvek::drums;

namespace
{
constexpr const char* productKits[] = {KiruProcessor::grande, KiruProcessor::groove};

bool isFile (const juce::File& file)
{
    const auto facts = FileFacts::instance()->get (file);
    return facts.exists && !facts.isDirectory;
}

// A label as one line of printable text; a leading "v" before a digit is the caller's to add.
juce::String cleanLabel (const juce::String& label)
{
    juce::String text;
    for (auto c : label)
        text += c < 32 || c == 127 ? juce::juce_wchar (' ') : c;
    text = text.trim();
    // The "v" goes only when a digit follows, so "v1.2" becomes "1.2" while "vintage" stays whole.
    if (text.length() > 1 && (text[0] == 'v' || text[0] == 'V') &&
        juce::CharacterFunctions::isDigit (text[1]))
        text = text.substring (1);
    return text;
}

// The label wins, then the file type, then the number: label "v1.2" gives "v1.2", an unlabelled
// .json gives "source", an unlabelled packed kit of version 3 gives "v3", and version -1 gives
// empty text.
juce::String versionTextOf (const juce::String& path, int version, const juce::String& label)
{
    if (const auto clean = cleanLabel (label); clean.isNotEmpty())
        return "v" + clean;
    if (path.endsWithIgnoreCase (".json"))
        return "source";
    return version >= 0 ? "v" + juce::String (version) : juce::String();
}

// The label that a kit kept as source files carries in "content.json" beside its description;
// empty when there is none or it cannot be read.
juce::String sourceKitLabel (const juce::String& descriptionPath)
{
    const auto file = juce::File (descriptionPath).getSiblingFile ("content.json");
    // The size is tested before loading, so a record above 64 KiB counts as having no label and is
    // not read into memory.
    if (!isFile (file) || file.getSize() > 64 * 1024)
        return {};
    const auto json = juce::JSON::parse (file.loadFileAsString());
    if (auto* object = json.getDynamicObject(); object != nullptr && object->getProperty ("label").isString())
        return object->getProperty ("label").toString();
    return {};
}

juce::String joinLocations (const std::map<juce::String, juce::String>& locations)
{
    juce::StringArray lines;
    for (const auto& [name, path] : locations)
        lines.add (name + "=" + path);
    return lines.joinIntoString ("\n");
}
} // namespace

juce::File KiruProcessor::kitsFolder() const
{
    const auto folder = state_.downloadFolder.get();
    // An empty or relative setting falls back to the product's folder; juce::File expects an
    // absolute path.
    return folder.isNotEmpty() && juce::File::isAbsolutePath (folder) ? juce::File (folder)
                                                                      : product_.kitsFolder;
}

void KiruProcessor::setKitsFolder (const juce::File& folder)
{
    dropBatchCaches();
    // The default folder is stored as empty text, which kitsFolder() turns back into the product's
    // folder.
    const bool isDefault = folder.getFullPathName().equalsIgnoreCase (product_.kitsFolder.getFullPathName());
    state_.downloadFolder.set (isDefault ? juce::String() : folder.getFullPathName());
}

void KiruProcessor::setKitLocation (const juce::String& kit, const juce::File& file)
{
    // The batch caches may hold a path worked out from the old location, so they go along with it.
    dropBatchCaches();
    auto locations = parseKitLocations (state_.kitFiles.get());
    // An empty file means that the location is forgotten; finishRemoval() relies on this after a
    // deletion.
    if (file == juce::File())
        locations.erase (kit);
    else
        locations[kit] = file.getFullPathName();
    state_.kitFiles.set (joinLocations (locations));
}

bool KiruProcessor::adoptKitFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return false;
    for (const char* kit : productKits)
        if (file.getFileName() == juce::String (kit) + ".hkit")
        {
            setKitLocation (kit, file);
            // The adopted file may be the one the current kit lacked, so that kit is selected
            // again. selectKit() does nothing when it is unusable or already loaded.
            if (const auto current = currentOrDefaultKit(); current.isNotEmpty())
                selectKit (current);
            return true;
        }
    return false;
}

int KiruProcessor::adoptKitFolder (const juce::File& folder)
{
    int found = 0;
    for (const char* kit : productKits)
        if (const auto file = folder.getChildFile (juce::String (kit) + ".hkit"); file.existsAsFile())
        {
            setKitLocation (kit, file);
            ++found;
        }
    // Every found kit is recorded before anything is selected, so a folder with both kits asks for
    // one load and not two.
    if (found > 0)
        if (const auto current = currentOrDefaultKit(); current.isNotEmpty())
            selectKit (current);
    return found;
}

juce::String KiruProcessor::missingKitLocation (const juce::String& kit)
{
    const auto locations = parseKitLocations (state_.kitFiles.get());
    const auto found = locations.find (kit);
    if (found == locations.end())
        return {};
    // Only a recorded location can be missing: the text is empty without a record as well as with
    // the file in place.
    return isFile (juce::File (found->second)) ? juce::String() : found->second;
}

// Looks at the recorded file, then the chosen kits folder, then the product's own folder. When
// none holds a file, the recorded path is still returned, so a kit on an unplugged volume keeps
// its address; without a record it is the place a packed kit would take in the kits folder. The
// result is a path, not a promise that a file is there.
juce::String KiruProcessor::findKitDescription (const juce::String& kit)
{
    const auto locations = parseKitLocations (state_.kitFiles.get());
    const auto recorded = locations.find (kit);
    if (recorded != locations.end() && isFile (juce::File (recorded->second)))
        return recorded->second;
    if (const auto file = kitFileInFolder (kitsFolder(), kit); isFile (file))
        return file.getFullPathName();
    if (const auto file = kitFileInFolder (product_.kitsFolder, kit); isFile (file))
        return file.getFullPathName();
    if (recorded != locations.end())
        return recorded->second;
    return kitsFolder().getChildFile (kit + ".hkit").getFullPathName();
}

juce::String KiruProcessor::kitDescriptionPath (const juce::String& kit)
{
    // The path cache has no lock, so it is used on the message thread alone, and only inside a
    // batch, whose end drops it. Other callers search each time.
    const bool cached = batchDepth > 0 && juce::MessageManager::existsAndIsCurrentThread();
    if (cached)
        if (const auto found = pathCache.find (kit); found != pathCache.end())
            return found->second;
    auto path = findKitDescription (kit);
    if (cached)
        pathCache[kit] = path;
    return path;
}

juce::String KiruProcessor::currentOrDefaultKit() const
{
    // The kit picked through selectKit() comes first, then the name in the state, then the last
    // kit's file name. The latter two count only when they name a product kit.
    if (chosenKit.isNotEmpty())
        return chosenKit;
    if (const auto name = state_.kitName.get(); isProductKit (name))
        return name;
    if (const auto last = lastKitStem.of (state_.lastKit.get()); isProductKit (last))
        return last;
    return {};
}

void KiruProcessor::selectKit (const juce::String& kit)
{
    if (!isKitUsable (kit))
        return;
    // A kit that is already loaded is not loaded again. While kitBusy() holds, the current kit
    // does not settle the matter and the request goes on.
    if (const auto* loaded = kitHost_.current();
        loaded != nullptr && !kitBusy() && juce::File (loaded->path).getFileNameWithoutExtension() == kit)
        return;
    chosenKit = kit;
    loadKit (kitDescriptionPath (kit));
}

// Answers from the cheapest source that still fits: the batch's earlier answer, the memory cache,
// the stored records, and last the kit file itself. A cached or stored record counts only while
// path, modification time and size all match, so a replaced file is read anew.
KiruProcessor::KitInstall KiruProcessor::kitInstallInfo (const juce::String& kit)
{
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (batchDepth > 0 && onMessageThread)
    {
        // The visited set belongs to the message thread, but the install cache is shared with
        // other threads and needs its lock even for this read. A visited kit is answered without
        // another look at its file until the batch caches are dropped.
        if (visitedThisBatch.count (kit) != 0)
        {
            const std::lock_guard lock (installLock);
            return installCache[kit];
        }
        visitedThisBatch.insert (kit);
    }

    const auto path = kitDescriptionPath (kit);
    const auto facts = FileFacts::instance()->get (juce::File (path));
    const juce::int64 modified = facts.exists ? facts.modified : 0;
    const juce::int64 size = facts.exists && !facts.isDirectory ? facts.size : 0;
    // Read before the cache's lock: a session save holds the state's lock while it asks for kit
    // versions, which takes the cache's.
    const auto kitContentRows = state_.kitContent.get();

    {
        const std::lock_guard lock (installLock);
        auto& entry = installCache[kit];
        if (entry.path == path && entry.modified == modified && entry.size == size && path.isNotEmpty())
            return entry;
        // The fresh record starts at version -1, so an absent file or a folder in its place is
        // remembered as not installed.
        entry = KitInstall{path, modified, size, -1, {}, {}};
        if (!facts.exists || facts.isDirectory)
            return entry;
        if (path.endsWithIgnoreCase (".json"))
        {
            // A source kit takes the product's own content version, which makes it usable whatever
            // its content record says; only the label is read from there.
            entry.contentVersion = kiru::contentVersion;
            entry.label = sourceKitLabel (path).trim();
            entry.versionText = versionTextOf (path, entry.contentVersion, entry.label);
            return entry;
        }
        const auto rows = parseKitContentList (kitContentRows);
        // The columns are kit, path, modification time, size, version and label. The numbers are
        // compared as text, in the form in which they are written further down.
        if (const auto row = rows.find (kit); row != rows.end() && row->second[1] == path &&
                                              row->second[2] == juce::String (modified) &&
                                              row->second[3] == juce::String (size))
        {
            entry.contentVersion = row->second[4].getIntValue();
            entry.label = row->second[5];
            entry.versionText = versionTextOf (path, entry.contentVersion, entry.label);
            return entry;
        }
    }

    // The container's content description, read outside the lock.
    std::string error;
    const auto text = halvek::sampler::readKitText ((path + "/content.json").toStdString(), &error);
    const auto json =
        text ? juce::JSON::parse (juce::String::fromUTF8 (text->data(), (int)text->size())) : juce::var();
    KitInstall result{path, modified, size, -1, {}, {}};
    // Without a JSON object the version stays -1, and so it does when the object has no "version";
    // isKitUsable() then answers false.
    if (auto* object = json.getDynamicObject())
    {
        if (object->hasProperty ("version"))
            result.contentVersion = (int)object->getProperty ("version");
        result.label = object->getProperty ("label").toString();
    }
    result.versionText = versionTextOf (path, result.contentVersion, result.label);
    {
        const std::lock_guard lock (installLock);
        installCache[kit] = result;
    }
    // The memory cache above is filled from any thread, but the stored records are written on the
    // message thread alone. A container whose description could not be read adds no row.
    if (json.getDynamicObject() != nullptr && onMessageThread)
    {
        auto rows = parseKitContentList (state_.kitContent.get());
        juce::StringArray row;
        row.addArray ({kit, path, juce::String (modified), juce::String (size),
                       juce::String (result.contentVersion), result.label});
        rows[kit] = row;
        juce::StringArray lines;
        for (const auto& [name, columns] : rows)
            lines.add (columns.joinIntoString ("\t"));
        if (const auto written = lines.joinIntoString ("\n"); written != state_.kitContent.get())
            state_.kitContent.set (written);
    }
    return result;
}

// Gathers what a kept answer depends on. A new input to kitInstallInfo() belongs here too, or kept
// answers would outlive its change.
KiruProcessor::InstallStamp KiruProcessor::installStamp() const
{
    return {FileFacts::changes(), state_.kitFiles.get(), state_.downloadFolder.get(),
            state_.kitContent.get()};
}

bool KiruProcessor::isKitUsable (const juce::String& kit)
{
    // Tested before the kept answers, so a removal takes effect at once even when the kept answer
    // still says usable.
    if (removingKits.count (kit) != 0)
        return false;
    // Outside a tick the file facts read the disk, so an answer is never kept there; inside one
    // they answer from memory, and every change of that memory is counted.
    if (tickDepth == 0 || !juce::MessageManager::existsAndIsCurrentThread())
    {
        ++usableLookups;
        return kitContentVersion (kit) >= 0;
    }
    const auto now = installStamp();
    if (const auto kept = usableAnswers.find (kit); kept != usableAnswers.end() && kept->second.stamp == now)
        return kept->second.usable;
    ++usableLookups;
    // The stamps were taken before the lookup: a change during it is seen at the next call.
    const bool usable = kitContentVersion (kit) >= 0;
    // If the lookup itself stored a new content record, the state no longer matches this stamp, so
    // the next call works the answer out once more and keeps that one.
    usableAnswers[kit] = {now, usable};
    return usable;
}

juce::String KiruProcessor::startupKitChoice()
{
    // A kit being removed does not count although its file may still be there, so the other kit,
    // if installed, becomes the choice.
    juce::StringArray installed;
    for (const char* kit : productKits)
        if (removingKits.count (kit) == 0 && kitContentVersion (kit) >= 0)
            installed.add (kit);
    return installed.size() == 1 ? installed[0] : juce::String();
}

void KiruProcessor::checkParkedKit()
{
    const auto* parked = kitHost_.parkedKit();
    if (parked == nullptr)
        return;
    const auto name = juce::File (parked->path).getFileNameWithoutExtension();
    // The kit is let go only while its own download is unfinished; any other parked kit stays
    // parked.
    if (isProductKit (name) && kitDownloads->hasUnfinishedDownload (name))
        kitHost_.unpark();
}

// Turns the stored list of folders into one location per kit, then empties that list so that later
// starts return at the top. Recorded locations are not overwritten, and among several folders the
// first that yields a kit wins.
void KiruProcessor::migrateKitFolders()
{
    const auto text = state_.kitFolders.get();
    if (text.trim().isEmpty())
        return;
    auto locations = parseKitLocations (state_.kitFiles.get());
    for (const auto& rawLine : juce::StringArray::fromLines (text))
    {
        const auto line = rawLine.trim();
        if (!line.startsWithChar ('/') && !line.startsWithChar ('~'))
            continue;
        const juce::File folder (line);
        for (const char* kit : productKits)
        {
            if (locations.count (kit) != 0)
                continue;
            const auto file = kitFileInFolder (folder, kit);
            // A missing file has two cases. If the folder is there, it lacks the kit and is passed
            // over. If the folder is gone, its packed path is recorded only when the kit is not
            // found elsewhere either, so that missingKitLocation() can name it later.
            if (!isFile (file) && (folder.isDirectory() || isFile (juce::File (kitDescriptionPath (kit)))))
                continue;
            locations[kit] =
                (folder.isDirectory() ? file : folder.getChildFile (juce::String (kit) + ".hkit"))
                    .getFullPathName();
        }
    }
    state_.kitFiles.set (joinLocations (locations));
    state_.kitFolders.set ({});
}

void KiruProcessor::endBatch()
{
    // Batches nest: after two beginBatch() calls the first endBatch() leaves a depth of 1 and
    // keeps the caches, and the second drops them. A call too many is held at 0, so the next batch
    // counts correctly.
    if (--batchDepth <= 0)
    {
        batchDepth = 0;
        dropBatchCaches();
    }
}

void KiruProcessor::dropBatchCaches()
{
    pathCache.clear();
    visitedThisBatch.clear();
}

juce::String KiruProcessor::removeKit (const juce::String& kit, bool downloadAgain)
{
    if (removingKits.count (kit) != 0)
        return {};
    const auto path = kitDescriptionPath (kit);
    if (isFile (juce::File (path)))
    {
        if (!path.endsWithIgnoreCase (".hkit"))
            return "Can't remove a kit loaded from source";
        // The kit is marked before it is released, so isKitUsable() already refuses it while its
        // file is being deleted. A second request in that time returns at the top, and its wish
        // for a new download is not taken over.
        removingKits.insert (kit);
        kitDownloads->markRemoving (kit);
        if (downloadAgain)
            redownloadKits.insert (kit);
        dropBatchCaches();
        releaseKit (juce::File (path));
        kitHost_.requestRemoval (path.toStdString(),
                                 [this, alive = std::weak_ptr<bool> (productAlive), kit] (bool deleted)
                                 {
                                     if (alive.lock())
                                         finishRemoval (kit, deleted);
                                 });
        return {};
    }
    // With no file in place there is nothing to delete, so a wanted download starts directly.
    if (downloadAgain)
        return kitDownloads->startDownload (kit);
    return {};
}

void KiruProcessor::finishRemoval (const juce::String& kit, bool ok)
{
    // The removing marks come off on both outcomes, so after a failed removal the kit can be used
    // again.
    removingKits.erase (kit);
    // The removal's deletions reach the file facts in their own time: the kit is looked at anew.
    usableAnswers.erase (kit);
    kitDownloads->clearRemoving (kit);
    dropBatchCaches();
    // Taken out before the outcome is looked at, so a failed removal leaves no wish behind that a
    // later one would carry out.
    const bool again = redownloadKits.erase (kit) != 0;
    if (!ok)
    {
        removalResults[kit] = "Open in another session. Close it there and try again.";
        return;
    }
    // With the record gone, kitDescriptionPath() looks in the kits folders from here on and no
    // longer names the deleted file.
    setKitLocation (kit, {});
    finishedKits.erase (kit);
    juce::String result;
    // Whatever the downloads still hold for this kit is cancelled before a new download is asked
    // for, since the reverse order would cancel the new one.
    kitDownloads->cancel (kit);
    if (again)
        result = kitDownloads->startDownload (kit);
    // The text is empty after a plain removal; after one with a new download it is what
    // startDownload() returned.
    removalResults[kit] = result;
}
