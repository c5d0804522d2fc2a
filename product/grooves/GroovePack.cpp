// Installing the factory grooves from the archive held in the program.
#include "product/grooves/GroovePack.h"

#include "core/platform/Folders.h"
#include "core/platform/SafeFileWrite.h"
#include "processor/product/DataFolders.h"

#include <mutex>

namespace kiru
{
// Unpacks the MIDI grooves of a ZIP archive in program memory into a shared folder, and moves
// grooves out of older folder layouts. prepareGrooveFolders runs the whole sequence: the moves
// come first, then refreshGroovePack compares the archive's hash with the folder's ".pack" stamp
// and has installGroovePack write what is missing. A new stamp is written only after every groove
// succeeded, so an interrupted install is tried again. The path of the folder found complete is
// shared state, kept under completeFolderLock. readBuiltInGroove takes a groove straight from the
// archive without touching the disk.
extern const unsigned char grooveArchiveBytes[];
extern const std::size_t grooveArchiveSize;

namespace
{
std::mutex completeFolderLock;

// Guarded by completeFolderLock. Never destroyed: a set-up job may still be finishing as the process
// exits, after the destructors of other statics have run.
juce::String& completeFolder()
{
    static auto* folder = new juce::String();
    return *folder;
}

// Takes completeFolderLock itself, and the mutex is not recursive, so the caller must not hold it.
// One path is kept: marking another folder replaces it.
void markComplete (const juce::File& packFolder)
{
    const std::scoped_lock lock (completeFolderLock);
    completeFolder() = packFolder.getFullPathName();
}

constexpr const char* productFolderName = "Kiru Vazez";

juce::File sharedFolder()
{
    return halvek::drums::sharedDataFolder (productFolderName);
}

std::unique_ptr<juce::ZipFile> openArchive()
{
    // The stream reads the program's constant bytes in place (false: no copy), and the ZipFile
    // owns and deletes the stream (true).
    const auto bytes = grooveArchive();
    return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (bytes.data(), bytes.size(), false),
                                            true);
}

bool readEntry (juce::ZipFile& archive, int index, juce::MemoryBlock& out)
{
    std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (index));
    if (stream == nullptr)
        return false;
    // readIntoMemoryBlock appends, so anything already in the block has to go first.
    out.reset();
    const auto* entry = archive.getEntry (index);
    // A short read counts as failure, and out may then hold part of the entry, so callers must not
    // use it.
    return stream->readIntoMemoryBlock (out) == (size_t)entry->uncompressedSize;
}

bool nonEmptyFile (const juce::File& file)
{
    // An empty file counts as missing, so the installer fills it again.
    return file.existsAsFile() && file.getSize() > 0;
}

bool sameBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Comparing sizes first spares loading a file that cannot match.
    if (file.getSize() != (juce::int64)bytes.getSize())
        return false;
    juce::MemoryBlock current;
    return file.loadFileAsData (current) && current == bytes;
}

bool writeStamp (const juce::File& packFolder)
{
    const auto stamp = groovePackStamp();
    return halvek::platform::replaceFileSafely (packFolder.getChildFile (".pack"), stamp).wasOk();
}

bool isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}
} // namespace

std::span<const std::uint8_t> grooveArchive()
{
    return {grooveArchiveBytes, grooveArchiveSize};
}

// Each byte is XORed in before the multiply, which wraps modulo 2^64. Changing either constant
// changes the stamp, so no folder stamped before would match.
std::uint64_t groovePackHash (std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const auto byte : bytes)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

juce::String groovePackStamp()
{
    return juce::String::toHexString ((juce::int64)groovePackHash (grooveArchive()));
}

std::vector<std::pair<juce::String, int>> grooveEntries (juce::ZipFile& archive)
{
    std::vector<std::pair<juce::String, int>> entries;
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        // Entry names may use either slash. "grooves\Rock\Slow.mid" becomes
        // "grooves/Rock/Slow.mid", and dropping the 8 characters of "grooves/" leaves
        // "Rock/Slow.mid".
        const auto name = archive.getEntry (i)->filename.replaceCharacter ('\\', '/');
        if (name.startsWith ("grooves/") && name.endsWithIgnoreCase (".mid"))
            entries.emplace_back (name.substring (8), i);
    }
    return entries;
}

juce::File defaultGroovesFolder()
{
    return sharedFolder().getChildFile ("Grooves");
}

InstallResult installGroovePack (const juce::File& packFolder, bool overwrite)
{
    InstallResult result;
    const auto archive = openArchive();
    if (!packFolder.isDirectory() && !packFolder.createDirectory().wasOk())
        return result;

    // Success is assumed from here and withdrawn by any failing entry; the loop still goes on to
    // the others.
    result.allSucceeded = true;
    for (const auto& [path, index] : grooveEntries (*archive))
    {
        const auto target = packFolder.getChildFile (path);
        // Our own archive, but its names still never reach outside the pack folder.
        if (!target.isAChildOf (packFolder))
        {
            result.allSucceeded = false;
            continue;
        }
        // Without overwrite a non-empty file is kept even if its content differs, and its entry is
        // not unpacked.
        if (nonEmptyFile (target) && !overwrite)
            continue;
        juce::MemoryBlock bytes;
        if (!readEntry (*archive, index, bytes))
        {
            result.allSucceeded = false;
            continue;
        }
        // Reached with a non-empty file only when overwriting: an identical one is neither
        // rewritten nor counted in written.
        if (nonEmptyFile (target) && sameBytes (target, bytes))
            continue;
        if (!target.getParentDirectory().createDirectory().wasOk())
        {
            result.allSucceeded = false;
            continue;
        }
        if (halvek::platform::replaceFileSafely (target, bytes.getData(), bytes.getSize()).wasOk())
            ++result.written;
        else
            result.allSucceeded = false;
    }
    return result;
}

bool groovePackCompleteIn (const juce::File& packFolder)
{
    const std::scoped_lock lock (completeFolderLock);
    // Before any folder is marked the stored path is empty, which must not match a File that has
    // an empty path.
    return completeFolder().isNotEmpty() && completeFolder() == packFolder.getFullPathName();
}

bool refreshGroovePack (const juce::File& packFolder)
{
    const auto stamp = groovePackStamp();
    const auto stampFile = packFolder.getChildFile (".pack");
    // A stamp is at most 16 hex digits, so a file of 256 bytes or more cannot be one and is not
    // loaded.
    const auto current =
        stampFile.existsAsFile() && stampFile.getSize() < 256 ? stampFile.loadFileAsString() : juce::String();
    if (current == stamp)
    {
        markComplete (packFolder);
        // The stamp does not show that a groove was deleted later, so missing files are restored
        // here too.
        installGroovePack (packFolder, false);
        return true;
    }
    if (installGroovePack (packFolder, false).allSucceeded && writeStamp (packFolder))
    {
        markComplete (packFolder);
        return true;
    }
    return false;
}

int reinstallGroovePack (const juce::File& packFolder)
{
    const auto result = installGroovePack (packFolder, true);
    // An existing stamp is left as it is, even an outdated one; refreshGroovePack deals with that.
    if (result.allSucceeded && !packFolder.getChildFile (".pack").exists())
        writeStamp (packFolder);
    return result.written;
}

void reorganiseGrooveFolders (const juce::File& shared)
{
    const auto grooves = shared.getChildFile ("Grooves");
    const auto pack = grooves.getChildFile ("Kiru Grooves");
    const auto user = grooves.getChildFile ("User Grooves");

    if (grooves.isDirectory() && !pack.exists())
    {
        // The entries are listed before the pack folder is created, otherwise it would appear in
        // the list and be moved into itself.
        juce::Array<juce::File> flat;
        for (const auto& entry : grooves.findChildFiles (juce::File::findFilesAndDirectories, false))
            if (entry != user && entry.getFileName() != ".DS_Store")
                flat.add (entry);
        if (!flat.isEmpty() && pack.createDirectory().wasOk())
            for (const auto& entry : flat)
                entry.moveFileTo (pack.getChildFile (entry.getFileName()));
    }

    const auto old = shared.getChildFile ("User Grooves");
    if (!old.isDirectory())
        return;
    // With no new user folder yet, the old one moves in one piece. If that fails, or the new one
    // exists, the entries are merged one by one.
    if (!user.exists())
    {
        if (grooves.createDirectory().wasOk() && old.moveFileTo (user))
            return;
    }
    // An entry whose name is already taken stays in the old folder, so neither copy is lost.
    for (const auto& entry : old.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (!user.getChildFile (entry.getFileName()).exists())
            entry.moveFileTo (user.getChildFile (entry.getFileName()));
    bool visibleLeft = false;
    // Listing the folder again also catches moves that failed. One visible entry keeps the folder;
    // leftover dot files alone do not.
    for (const auto& entry : old.findChildFiles (juce::File::findFilesAndDirectories, false))
        visibleLeft = visibleLeft || !isHidden (entry);
    if (!visibleLeft)
        old.deleteRecursively();
}

void adoptLegacyGrooves (const juce::File& oldFolder, const juce::File& userFolder)
{
    if (!oldFolder.isDirectory())
        return;
    for (const auto& entry : oldFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto name = entry.getFileName();
        // Tested before the leading dot, so a hidden name containing ".part-" is deleted as well
        // rather than skipped.
        if (entry.getChildFile (".complete").existsAsFile() || name.contains (".part-"))
            entry.deleteRecursively (false);
        else if (name.startsWithChar ('.'))
            continue;
        else if (userFolder.createDirectory().wasOk() && !userFolder.getChildFile (name).exists())
            entry.moveFileTo (userFolder.getChildFile (name));
    }
    // Skipped dot files and entries with a taken name still count, and they keep the old folder in
    // place.
    if (oldFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
        oldFolder.deleteRecursively (false);
}

bool prepareGrooveFolders()
{
    // This has to run before refreshGroovePack creates "Kiru Grooves", because a flat folder is
    // converted only while that folder is absent.
    reorganiseGrooveFolders (sharedFolder());
    const auto user = defaultGroovesFolder().getChildFile ("User Grooves");
    // Earlier releases kept grooves in the per-user data folder; here that is the XDG config one.
    adoptLegacyGrooves (halvek::drums::makerFolder (halvek::platform::userConfigFolder(), productFolderName)
                            .getChildFile ("Grooves"),
                        user);
    user.createDirectory();
    return refreshGroovePack (defaultGroovesFolder().getChildFile ("Kiru Grooves"));
}

juce::MemoryBlock readBuiltInGroove (const juce::String& name)
{
    const auto archive = openArchive();
    // The name is a path as grooveEntries gives it, with forward slashes and exact case. A failed
    // read returns an empty block, just as an absent name does.
    for (int i = 0; i < archive->getNumEntries(); ++i)
        if (archive->getEntry (i)->filename.replaceCharacter ('\\', '/') == "grooves/" + name)
        {
            juce::MemoryBlock bytes;
            return readEntry (*archive, i, bytes) ? bytes : juce::MemoryBlock();
        }
    return {};
}
} // namespace kiru
