// The background writer of app-wide configuration files, shared by every state of the process.
// Writes merge the keys a state changed into what the file holds now, under a lock shared with
// other processes, so that instances never erase each other's values. The writer thread lives
// while some state holds the writer and stops (after writing what is pending) with the last one.
// It also watches files for changes made elsewhere: it sleeps until their folder changes (or, for
// a file whose folder cannot be watched, looks every passMs) and tells the states that listen.
#pragma once

#include "core/platform/FolderChanges.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace halvek::detail
{
class AppConfigFiles
{
public:
    // What a state learns about its own writes; shared so a write can finish after the state is gone.
    struct Result
    {
        std::atomic<juce::int64> lastWritten{0}; // file time right after this state's last write
        std::mutex mutex;
        juce::String error; // of the last completed write; empty after success
    };

    // How a file's new text reaches the disk: the error text, empty on success.
    using FileWriter = std::function<juce::String (const juce::File& file, const juce::String& text)>;

    // The process-wide writer, started on first use.
    static std::shared_ptr<AppConfigFiles> acquire();

    AppConfigFiles();
    ~AppConfigFiles();

    // Queues the given values (attribute name -> value) to be merged into the file; the whole tree
    // is the content to write when the file is missing or unreadable. Writes queued before the
    // writer runs collapse into one. Values whose write failed stay queued (under any newer value
    // of the same name) and go with the next write of the file, or with a last attempt when the
    // writer stops.
    void enqueue (const juce::String& path, const juce::NamedValueSet& changes,
                  const juce::String& wholeTreeXml, std::shared_ptr<Result> result);
    // The values of the path that a failed write left queued; a reload lays them over the file's.
    juce::NamedValueSet unwritten (const juce::String& path);
    // Waits until no write of the path is pending or running.
    void flush (const juce::String& path);
    // Marks the path watched; returns the modification time last seen by the watch (0: missing).
    juce::int64 watch (const juce::String& path);
    // The listener's update is triggered whenever the watched path's time last seen changes (a
    // write of this process or another's) and after each write of the path; until unlisten.
    void listen (const juce::String& path, juce::AsyncUpdater* listener);
    void unlisten (const juce::String& path, juce::AsyncUpdater* listener);

    static constexpr int passMs = 250;
    // Even a watched folder is looked at this often: on a network file system the changes another
    // machine makes reach no watch.
    static constexpr int heardLookMs = 5000;

    // Replaces how files reach the disk (null: writeConfigText again). For tests, which run as
    // root, where no folder permission makes a write fail.
    void setFileWriter (FileWriter writer);

private:
    struct Entry
    {
        juce::NamedValueSet changes;
        juce::String wholeTree;
        std::shared_ptr<Result> result;
        bool pending = false;
        bool writing = false;
        bool watched = false;
        juce::int64 lastSeenTime = 0;
        std::vector<juce::AsyncUpdater*> listeners;
    };

    void run();
    void writePending (std::unique_lock<std::mutex>& held);
    // True while every watched file's folder is watched, so that no look on a clock is needed.
    bool scanWatched (std::unique_lock<std::mutex>& held);
    static void tell (const Entry& entry);

    std::mutex mutex;
    std::condition_variable idle;
    platform::FolderChanges folderChanges; // the writer thread's sleep: new work, a stop or a watched change
    std::map<juce::String, Entry> entries;
    FileWriter fileWriter;
    bool stop = false;
    std::thread thread;
};

// The file's modification time in nanoseconds (0: missing), as the writer and the states compare
// them: juce::File's times on Linux are whole seconds, which would take another process's write
// in the same second as this process's own for the same file.
juce::int64 configFileTime (const juce::File& file);

// Writes the text to a temporary file beside the target and moves it over the target; returns the
// error text ("Couldn't write <path> (no write access?)"), empty on success.
juce::String writeConfigText (const juce::File& file, const juce::String& text);

struct ConfigMerge
{
    bool written = false;
    juce::String message; // the write's error, or the problem of an unreadable file that was replaced
    // File times (configFileTime), both under the lock: as the merge found the file, and right
    // after its write (written only).
    juce::int64 foundTime = 0;
    juce::int64 writtenTime = 0;
};

// Merges values into the configuration file under the cross-process lock (a lock not had within
// its timeout fails the write). An unreadable file is kept beside it as "<name>.bad" and rewritten
// whole.
ConfigMerge mergeIntoConfigFile (const juce::File& file, const juce::NamedValueSet& changes,
                                 const juce::String& wholeTreeXml,
                                 const AppConfigFiles::FileWriter& write = writeConfigText);

// Reads a configuration file: the root element's attributes and children as a tree, or an invalid
// tree when the file is missing or unreadable (also when it is nested deeper than JUCE's parser can
// safely recurse, or not in the plain form JUCE writes).
juce::ValueTree readConfigFile (const juce::File& file);

// Keeps an unreadable regular configuration file as "<name>.bad" (a FIFO or a device is left
// alone); returns the problem to report.
juce::String keepBadConfigFile (const juce::File& file);
} // namespace halvek::detail
