// One kit's download from the content server onto the disk, on its own "Kit download" thread:
// every part of the catalogue entry that the kit file under assembly lacks is fetched (resuming a
// broken transfer with a Range request at the bytes held, backing off after fruitless attempts),
// checked against its SHA-256, appended and committed, and once all are there the kit file is
// committed and put in place under its final name. The owner (the download queue, message thread)
// starts, pauses and discards it and polls its status.
#pragma once

#include "content/downloads/Catalog.h"
#include "kit/seal/ContentKey.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace halvek::net
{
class Request;
struct Response;
} // namespace halvek::net

namespace halvek::drums
{
class FileFacts;
}

namespace halvek::drums::content
{
enum DownloadState
{
    stateIdle = 0,
    stateDownloading = 1,
    statePaused = 2,
    stateInstalling = 3,
    stateFinished = 4,
    stateFailed = 5,
};

struct DownloadStatus
{
    int state = stateIdle;
    juce::int64 done = 0, total = 0; // above what an update in place already holds
    juce::String message;            // why it failed; empty otherwise
    int errorKind = 0, httpStatus = 0;
};

// How long part requests and back-off waits take; tests shorten them.
struct DownloadTiming
{
    int connectTimeoutMs = 15000;
    int stallSeconds = 30;
    int firstRetryWaitMs = 1000; // doubled after each fruitless attempt
};

class Download : private juce::Thread
{
public:
    Download (const CatalogEntry& entry, const juce::File& kitFile, const sampler::ContentKey& contentKey);
    ~Download() override;

    // Receives a record of every failed request, of a part given up and of the finished kit (on the
    // download thread). Set before start.
    std::function<void (const NetAttempt&)> onAttempt;
    DownloadTiming timing;

    // Owner's thread. start resumes from the parts the work file holds; a start while the thread
    // is still on its way out is kept and done by the next resumeIfPending.
    void start();
    void resumeIfPending();
    // Stops without waiting (Downloading becomes Paused).
    void pause();
    // Stops and waits for the thread (up to 20 s).
    void pauseAndWait();
    // Stops and removes the partial files (the side file, or an update's uncommitted parts).
    void discard();

    DownloadStatus status() const;
    const CatalogEntry& catalogEntry() const { return entry; }
    const juce::File& kitFile() const { return installedFile; }

private:
    void run() override;
    void downloadKit();
    bool fetchPart (net::Request& fetcher, const CatalogPart& part, std::string& buffer,
                    juce::int64 heldBefore, juce::String& failure);
    void reportPartFailure (int kind, int status, const net::Response& response, juce::int64 bytes,
                            juce::String& failure);
    void removePartialFiles();
    void setStatus (int state, const juce::String& message, int errorKind, int httpStatus);
    void logEvent (const juce::String& what, int kind, int httpStatus);
    juce::String partUrl (const CatalogPart& part) const;
    bool stopping() const { return threadShouldExit() || stopRequested.load(); }
    void cancelRequest();
    void startThreadNow();

    const CatalogEntry entry;
    const juce::File installedFile;
    const sampler::ContentKey contentKey;
    mutable std::mutex statusMutex;
    int state = stateIdle;
    juce::int64 total = 0;
    juce::String message;
    int errorKind = 0, httpStatus = 0;
    int lastErrorKind = 0, lastHttpStatus = 0; // download thread only
    std::atomic<juce::int64> bytesHeld{0};
    const juce::int64 baseline;
    std::atomic<bool> stopRequested{false}, discardPending{false};
    bool startPending = false; // owner's thread only
    std::mutex requestMutex;
    net::Request* request = nullptr; // the request in progress, cancelled by a stop
    // Held for the download's life, so the process's cache (and its thread) stays while it works.
    std::shared_ptr<FileFacts> fileFacts;
};
} // namespace halvek::drums::content
