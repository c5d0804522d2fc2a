/*
 * Deletes kit files by directory entry and decides which paths qualify for deletion. Removal
 * repeats its attempt until the entry is gone or the retries run out, and drops the cached file
 * facts only on success. It does not run the path check itself, so a caller has to do that first.
 */
#include "host/kits/KitRemovalJob.h"

#include "core/files/FileFacts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace halvek::drums
{
namespace
{
// The entry itself, links not followed: a dangling link still exists.
bool entryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool entryIsFolder (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
}

bool unlinkEntry (const juce::File& file)
{
    return ::unlink (file.getFullPathName().toRawUTF8()) == 0; // fails on a folder
}
} // namespace

bool removeKitFile (const juce::File& file, const KitFileDeleter& deleter)
{
    const auto attempt = [&] { return deleter ? deleter (file) : unlinkEntry (file); };
    bool deleted = !entryExists (file) || attempt();
    for (int retry = 0; !deleted && retry < kitRemovalRetries; ++retry)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (kitRemovalRetryWaitMs));
        // Looked up again after the wait, so an entry that vanished meanwhile counts as deleted.
        deleted = !entryExists (file) || attempt();
    }
    if (deleted)
        FileFacts::forgetDeleted (file);
    return deleted;
}

bool isRemovableKitPath (const juce::String& path, const juce::Array<juce::File>& folders)
{
    if (!juce::File::isAbsolutePath (path))
        return false;
    // Whole parts are compared: "a..b" passes, ".." does not.
    for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        if (part == "..")
            return false;
    const juce::File file (path);
    const auto extension = file.getFileExtension().toLowerCase();
    if ((extension != ".json" && extension != ".hkit") || entryIsFolder (file))
        return false;
    const auto parent = file.getParentDirectory();
    return folders.contains (parent) || folders.contains (parent.getParentDirectory());
}
} // namespace halvek::drums
