// The shared configuration writer thread and the locked read-merge-write of one file.
#include "core/state/AppConfigFiles.h"

#include "core/platform/FileLock.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/XmlTreeFile.h"

#include <sys/stat.h>

namespace halvek::detail
{
namespace
{
// Whole-file reads of the configuration are capped; a larger file is treated as unreadable.
constexpr juce::int64 maxConfigBytes = 4 * 1024 * 1024;

juce::String writeError (const juce::File& file)
{
    return "Couldn't write " + file.getFullPathName() + " (no write access?)";
}
} // namespace

juce::int64 configFileTime (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return 0;
    return (juce::int64)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
}

juce::String writeConfigText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // A file that could not even be made points at access; otherwise say what the system said (a
    // full disk, a size limit, a failed rename).
    platform::WriteStep step{};
    const auto written = platform::replaceFileSafely (file, text, 0666, &step);
    if (written.wasOk())
        return {};
    return step == platform::WriteStep::create ? writeError (file)
                                               : "Couldn't write " + written.getErrorMessage();
}

juce::ValueTree readConfigFile (const juce::File& file)
{
    return platform::readXmlTreeFile (file, maxConfigBytes);
}

juce::String keepBadConfigFile (const juce::File& file)
{
    const auto bad = platform::keepUnreadableFile (file);
    return file.getFullPathName() + ": not a readable configuration file" +
           (bad.has_value() ? "; kept as " + bad->getFileName()
                            : juce::String ("; not a regular file, so not kept"));
}

ConfigMerge mergeIntoConfigFile (const juce::File& file, const juce::NamedValueSet& changes,
                                 const juce::String& wholeTreeXml, const AppConfigFiles::FileWriter& write)
{
    const platform::FileLock lock (file);
    if (!lock.isLocked())
        return {false, writeError (file)};

    juce::String problem;
    juce::ValueTree tree;
    const auto found = configFileTime (file);
    if (file.existsAsFile())
    {
        tree = readConfigFile (file);
        if (!tree.isValid())
            problem = keepBadConfigFile (file);
    }

    if (!tree.isValid())
    {
        // Missing or unreadable: this state's whole tree is the best content there is.
        const auto whole = juce::parseXML (wholeTreeXml);
        tree = whole != nullptr ? juce::ValueTree::fromXml (*whole) : juce::ValueTree ("APPCONFIG");
    }
    else
    {
        for (const auto& change : changes)
            tree.setProperty (change.name, change.value, nullptr);
    }

    auto xml = tree.createXml();
    const auto error = write (file, xml != nullptr ? xml->toString() : juce::String());
    if (error.isNotEmpty())
        return {false, error, found};
    return {true, problem, found, configFileTime (file)};
}

//==================================================================================================
std::shared_ptr<AppConfigFiles> AppConfigFiles::acquire()
{
    static std::mutex instanceMutex;
    static std::weak_ptr<AppConfigFiles> instance;
    const std::scoped_lock sl (instanceMutex);
    auto shared = instance.lock();
    if (shared == nullptr)
    {
        shared = std::make_shared<AppConfigFiles>();
        instance = shared;
    }
    return shared;
}

AppConfigFiles::AppConfigFiles() : thread ([this] { run(); }) {}

AppConfigFiles::~AppConfigFiles()
{
    {
        const std::scoped_lock sl (mutex);
        stop = true;
    }
    folderChanges.wake();
    thread.join();
}

void AppConfigFiles::enqueue (const juce::String& path, const juce::NamedValueSet& changes,
                              const juce::String& wholeTreeXml, std::shared_ptr<Result> result)
{
    {
        const std::scoped_lock sl (mutex);
        auto& entry = entries[path];
        for (const auto& change : changes)
            entry.changes.set (change.name, change.value);
        entry.wholeTree = wholeTreeXml;
        entry.result = std::move (result);
        entry.pending = true;
    }
    folderChanges.wake();
}

void AppConfigFiles::flush (const juce::String& path)
{
    std::unique_lock held (mutex);
    const auto found = entries.find (path);
    if (found == entries.end())
        return;
    folderChanges.wake();
    idle.wait (held, [&] { return !found->second.pending && !found->second.writing; });
}

juce::NamedValueSet AppConfigFiles::unwritten (const juce::String& path)
{
    const std::scoped_lock sl (mutex);
    const auto found = entries.find (path);
    return found != entries.end() && !found->second.pending ? found->second.changes : juce::NamedValueSet();
}

void AppConfigFiles::setFileWriter (FileWriter writer)
{
    const std::scoped_lock sl (mutex);
    fileWriter = std::move (writer);
}

juce::int64 AppConfigFiles::watch (const juce::String& path)
{
    const std::scoped_lock sl (mutex);
    auto& entry = entries[path];
    if (!entry.watched)
    {
        entry.watched = true;
        folderChanges.wake(); // its folder is watched from the writer's next pass
    }
    return entry.lastSeenTime;
}

void AppConfigFiles::listen (const juce::String& path, juce::AsyncUpdater* listener)
{
    const std::scoped_lock sl (mutex);
    entries[path].listeners.push_back (listener);
}

void AppConfigFiles::unlisten (const juce::String& path, juce::AsyncUpdater* listener)
{
    const std::scoped_lock sl (mutex);
    if (const auto found = entries.find (path); found != entries.end())
        std::erase (found->second.listeners, listener);
}

void AppConfigFiles::tell (const Entry& entry)
{
    for (auto* listener : entry.listeners)
        listener->triggerAsyncUpdate();
}

void AppConfigFiles::run()
{
    juce::Thread::setCurrentThreadName ("Config writer");
    std::unique_lock held (mutex);
    bool heard = true;
    for (;;)
    {
        const auto anyPending = [&]
        { return std::any_of (entries.begin(), entries.end(), [] (auto& e) { return e.second.pending; }); };
        if (!stop && !anyPending())
        {
            held.unlock();
            folderChanges.wait (heard ? heardLookMs : passMs);
            held.lock();
        }
        if (stop) // a last attempt for values whose write failed
            for (auto& [path, entry] : entries)
                entry.pending = entry.pending || entry.changes.size() > 0;
        writePending (held);
        idle.notify_all();
        if (stop)
            return;
        heard = scanWatched (held);
    }
}

void AppConfigFiles::writePending (std::unique_lock<std::mutex>& held)
{
    for (auto& [path, entry] : entries)
    {
        if (!entry.pending)
            continue;
        auto changes = std::move (entry.changes);
        entry.changes.clear();
        const auto whole = entry.wholeTree;
        const auto result = entry.result;
        const auto seenBefore = entry.lastSeenTime;
        const auto write = fileWriter != nullptr ? fileWriter : FileWriter (writeConfigText);
        entry.pending = false;
        entry.writing = true;

        held.unlock();
        const juce::File file (path);
        const auto merge = mergeIntoConfigFile (file, changes, whole, write);
        const auto time = merge.written ? merge.writtenTime : configFileTime (file);
        if (result != nullptr)
        {
            // A file changed since this process last saw it had values from elsewhere merged in:
            // the time is not marked as the state's own, so that the state takes them up too.
            if (merge.written && merge.foundTime == seenBefore)
                result->lastWritten.store (time);
            const std::scoped_lock sl (result->mutex);
            // An earlier error not yet taken is kept rather than hidden by a later success.
            if (merge.message.isNotEmpty() || result->error.isEmpty())
                result->error = merge.message;
        }
        held.lock();

        // Values this write did not get to the file go with the next one; a newer value queued
        // meanwhile wins.
        if (!merge.written)
            for (const auto& change : changes)
                if (!entry.changes.contains (change.name))
                    entry.changes.set (change.name, change.value);
        entry.writing = false;
        entry.lastSeenTime = time;
        tell (entry);
    }
}

bool AppConfigFiles::scanWatched (std::unique_lock<std::mutex>& held)
{
    std::vector<juce::String> paths;
    for (const auto& [path, entry] : entries)
        if (entry.watched)
            paths.push_back (path);

    held.unlock();
    // The folder is watched before its file is looked at, so that no change falls between the two.
    bool heard = true;
    std::vector<juce::int64> times;
    for (const auto& path : paths)
    {
        const juce::File file (path);
        heard = folderChanges.watchFolderOf (file) && heard;
        times.push_back (configFileTime (file));
    }
    held.lock();

    for (size_t i = 0; i < paths.size(); ++i)
        if (auto& entry = entries[paths[i]];
            !entry.pending && !entry.writing && entry.lastSeenTime != times[i])
        {
            entry.lastSeenTime = times[i];
            tell (entry);
        }
    return heard;
}
} // namespace halvek::detail
