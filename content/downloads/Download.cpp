// The download thread of one kit: parts fetched, checked, appended and committed; the final
// commit and the move into place; and the owner's start, pause and discard.
#include "content/downloads/Download.h"

#include "content/downloads/DownloadErrors.h"
#include "content/downloads/ErrorKinds.h"
#include "content/downloads/InstallKitFile.h"
#include "content/downloads/KitFileQueries.h"
#include "content/downloads/PartDigest.h"
#include "content/downloads/PartsFile.h"
#include "content/downloads/PartsTable.h"
#include "content/downloads/RoutableAddress.h"
#include "content/net/Address.h"
#include "content/net/Request.h"
#include "core/files/FileFacts.h"

#include <cstring>
#include <new>
#include <optional>

namespace halvek::drums::content
{
namespace
{
constexpr int maxFruitlessRetries = 3; // so five attempts in a row without progress give up
constexpr std::size_t maxReadBytes = 1024 * 1024;

const char* const cannotSaveToFolder = "Couldn't save to the download folder. Pick another folder.";
const char* const cannotSaveKit = "Couldn't save the kit. Your drive may be full.";
const char* const somethingWrong = "Something went wrong with the download. Try again later.";
const char* const cannotInstall = "Couldn't finish installing the kit. Try again.";

// Looks the part up by id in the table of the file being assembled; downloadKit uses this both to
// count the bytes held and to skip parts.
bool holdsPart (const PartsTable& table, const juce::String& id)
{
    const auto wanted = id.toStdString();
    return std::any_of (table.begin(), table.end(),
                        [&wanted] (const PartsEntry& e) { return e.id == wanted; });
}
} // namespace

Download::Download (const CatalogEntry& catalogEntry, const juce::File& kitFile,
                    const sampler::ContentKey& key)
    : juce::Thread ("Kit download"), entry (catalogEntry), installedFile (kitFile), contentKey (key),
      total (catalogEntry.totalBytes), baseline (baselineBytes (catalogEntry, kitFile)),
      fileFacts (FileFacts::instance())
{
    // Counted from the disk, so that status shows the progress of an earlier session before start
    // is called.
    bytesHeld.store (bytesOnDisk (entry, installedFile));
}

Download::~Download()
{
    stopRequested.store (true);
    cancelRequest();
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
}

//==================================================================================================
// The owner's side.

void Download::startThreadNow()
{
    startPending = false;
    discardPending.store (false);
    {
        const std::lock_guard lock (statusMutex);
        // A finished download stays finished: a later start neither runs the thread nor changes
        // the status.
        if (state == stateFinished)
            return;
        state = stateDownloading;
        message.clear();
    }
    // Cleared before the thread starts, or its first stopping() check would end the run at once.
    stopRequested.store (false);
    startThread();
}

void Download::start()
{
    // Three cases: with no thread, one is started now; with a thread that was told to stop, the
    // start is remembered; with a thread at work, nothing happens.
    if (!isThreadRunning())
        startThreadNow();
    else if (stopRequested.load())
        startPending = true;
}

void Download::resumeIfPending()
{
    if (startPending && !isThreadRunning())
        startThreadNow();
}

void Download::cancelRequest()
{
    // downloadKit clears the pointer under this same mutex before its request is destroyed, so the
    // request can't vanish during cancel. Callers set stopRequested first, which catches a stop
    // that comes before the request is registered.
    const std::lock_guard lock (requestMutex);
    if (request != nullptr)
        request->cancel();
}

void Download::pause()
{
    startPending = false;
    // Set before notify: a woken back-off wait makes fetchPart return false, and downloadKit tells
    // a stop from a failure by asking stopping().
    stopRequested.store (true);
    signalThreadShouldExit();
    notify(); // ends a back-off wait
    cancelRequest();
    const std::lock_guard lock (statusMutex);
    // Only Downloading turns into Paused; a download that is installing, finished or failed keeps
    // its state.
    if (state == stateDownloading)
        state = statePaused;
}

void Download::pauseAndWait()
{
    stopRequested.store (true);
    cancelRequest();
    notify();
    stopThread (-1);
    // Recounted only after the thread has ended, because until then the thread itself writes
    // bytesHeld.
    bytesHeld.store (bytesOnDisk (entry, installedFile));
    const std::lock_guard lock (statusMutex);
    if (state == stateDownloading)
        state = statePaused;
}

void Download::discard()
{
    startPending = false;
    // With no thread running the files are removed here. Otherwise the thread may still be using
    // them, so run removes them once downloadKit has returned.
    if (!isThreadRunning())
    {
        pauseAndWait();
        removePartialFiles();
        return;
    }
    // Raised before the stop, so that a thread stopped by this call finds the discard waiting when
    // it gets to the end of run.
    discardPending.store (true);
    stopRequested.store (true);
    signalThreadShouldExit();
    notify();
    cancelRequest();
    // Shows the download as idle at once, though the thread may still be ending and the files not
    // yet removed.
    setStatus (stateIdle, {}, 0, 0);
    const std::lock_guard lock (statusMutex);
    total = entry.totalBytes;
}

DownloadStatus Download::status() const
{
    // Both figures leave out the baseline: with 300 bytes there beforehand, 500 held and a total
    // of 900, the status reads 200 of 600. The clamp keeps a smaller count from showing as
    // negative.
    const auto held = bytesHeld.load();
    const std::lock_guard lock (statusMutex);
    return {state,
            std::max<juce::int64> (0, held - baseline),
            std::max<juce::int64> (0, total - baseline),
            message,
            errorKind,
            httpStatus};
}

//==================================================================================================
// The thread.

void Download::run()
{
    downloadKit();
    // exchange takes the request and clears it, so one discard removes the files once. After a
    // plain stop the bytes of an unfinished part, held only in memory, are gone, so the count is
    // taken from the disk again.
    if (discardPending.exchange (false))
        removePartialFiles();
    else if (stopRequested.load())
        bytesHeld.store (bytesOnDisk (entry, installedFile));
}

void Download::setStatus (int newState, const juce::String& text, int kind, int status)
{
    const std::lock_guard lock (statusMutex);
    state = newState;
    message = text;
    errorKind = kind;
    httpStatus = status;
}

void Download::logEvent (const juce::String& what, int kind, int status)
{
    if (!onAttempt)
        return;
    NetAttempt attempt;
    attempt.time = juce::Time::currentTimeMillis();
    attempt.what = what;
    attempt.kind = kind;
    attempt.httpStatus = status;
    attempt.bytes = bytesHeld.load();
    onAttempt (attempt);
}

juce::String Download::partUrl (const CatalogPart& part) const
{
    return entry.store + part.id + ".hpart";
}

void Download::downloadKit()
{
    const auto work = workFile (installedFile);
    (void)work.getParentDirectory().createDirectory();
    std::optional<PartsFile> file;
    try
    {
        // A readable parts table means there is a file to continue; otherwise a new one is
        // created.
        if (readPartsTable (work.getFullPathName().toStdString()))
            file.emplace (PartsFile::open (work.getFullPathName().toStdString(), contentKey));
        else
            file.emplace (PartsFile::create (work.getFullPathName().toStdString(), entry.name.toStdString(),
                                             contentKey));
    }
    catch (const std::exception&)
    {
        setStatus (stateFailed, cannotSaveToFolder, 0, 0);
        return;
    }
    auto& facts = *fileFacts;
    facts.record (work);

    // Progress starts from the parts already in the file. From here on, held grows by whole parts
    // only, while fetchPart adds the bytes of the running transfer on top.
    juce::int64 held = 0;
    for (const auto& part : entry.parts)
        if (holdsPart (file->table(), part.id))
            held += part.bytes;
    bytesHeld.store (held);
    lastErrorKind = lastHttpStatus = 0;

    // One request for the run, so that its connection serves every part; a stop cancels it.
    net::Request fetcher;
    {
        const std::lock_guard lock (requestMutex);
        request = &fetcher;
    }
    // Declared after the request and so destroyed before it, on every way out of this function:
    // cancelRequest then finds either a live request or null.
    struct Forget
    {
        Download& self;
        ~Forget()
        {
            const std::lock_guard lock (self.requestMutex);
            self.request = nullptr;
        }
    } forget{*this};

    std::string buffer;
    for (const auto& part : entry.parts)
    {
        if (holdsPart (file->table(), part.id))
            continue;
        juce::String failure;
        if (!fetchPart (fetcher, part, buffer, held, failure))
        {
            // Falls back to whole parts, since the bytes of the failed part are not kept.
            bytesHeld.store (held);
            if (stopping())
                return;
            logEvent ("kit download gave up: " + entry.name + " (" + failure + ")", lastErrorKind,
                      lastHttpStatus);
            setStatus (stateFailed, failure, lastErrorKind, lastHttpStatus);
            return;
        }
        try
        {
            file->addPart (part.id.toStdString(), buffer);
            // Committed part by part, so that an interruption costs at most the part in progress
            // and the next run finds the others in the table.
            file->commit (false, {});
        }
        catch (const std::exception&)
        {
            // Makes run count the bytes on disk again, and makes a start that arrives before the
            // thread has ended wait for resumeIfPending.
            stopRequested.store (true);
            setStatus (stateFailed, cannotSaveKit, 0, 0);
            return;
        }
        facts.record (work);
        held += part.bytes;
        bytesHeld.store (held);
    }
    buffer = {};
    // The last point where a stop is heeded; from here the commit and the move run through.
    if (stopping())
        return;

    setStatus (stateInstalling, {}, 0, 0);
    try
    {
        std::vector<std::string> ids;
        for (const auto& part : entry.parts)
            ids.push_back (part.id.toStdString());
        file->commit (true, ids);
    }
    catch (const std::exception&)
    {
        setStatus (stateFailed, cannotSaveKit, 0, 0);
        return;
    }
    // The PartsFile object must end before the file it works on is moved.
    file.reset();

    // The two are the same file when an installed kit is updated in place; then there is nothing
    // to move.
    if (work != installedFile)
    {
        try
        {
            moveIntoPlace (work, installedFile);
        }
        catch (const std::exception&)
        {
            setStatus (stateFailed, cannotInstall, 0, 0);
            return;
        }
        facts.forget (work);
    }
    facts.record (installedFile);
    logEvent ("kit download finished: " + entry.name, 0, 0);
    setStatus (stateFinished, {}, 0, 0);
}

// Fills the buffer with one part over as many requests as it takes, and returns true only when the
// digest matches. False means either a stop, where failure may be empty, or a failure with its
// text set; the caller tells them apart with stopping().
bool Download::fetchPart (net::Request& fetcher, const CatalogPart& part, std::string& buffer,
                          juce::int64 heldBefore, juce::String& failure)
{
    const auto size = (std::size_t)part.bytes;
    try
    {
        buffer.resize (size);
    }
    catch (const std::bad_alloc&)
    {
        failure = somethingWrong;
        lastErrorKind = lastHttpStatus = 0;
        return false;
    }
    const auto url = partUrl (part).toStdString();

    std::size_t received = 0;
    int wait = timing.firstRetryWaitMs, fruitless = 0;
    while (received < size)
    {
        if (stopping())
            return false;
        net::Options options;
        options.connectTimeoutMs = timing.connectTimeoutMs;
        options.stallSeconds = timing.stallSeconds;
        // Asks for the rest only: with 400000 of 1048576 bytes held, the next request starts at
        // byte 400000.
        options.rangeFrom = (std::int64_t)received;
        options.maxBodyBytes = part.bytes;
        std::size_t offset = received;
        bool decided = false;
        juce::int64 thisResponse = 0;
        const auto response =
            fetcher.get (url, options,
                         [&] (const net::Response& head, const char* bytes, std::size_t count)
                         {
                             if (!decided)
                             {
                                 decided = true;
                                 // A 206 continues the part only when it starts at the bytes held; anything
                                 // else is taken as the whole part from its first byte.
                                 const bool continues = head.status == 206 && head.contentRange &&
                                                        head.contentRange->first == (std::int64_t)received;
                                 offset = continues ? received : 0;
                             }
                             // Never writes past the part: with room for 100 more bytes and 300
                             // arriving, 100 are copied.
                             const auto taken = std::min (count, size - offset);
                             std::memcpy (buffer.data() + offset, bytes, taken);
                             offset += taken;
                             thisResponse += (juce::int64)taken;
                             bytesHeld.store (heldBefore + (juce::int64)offset);
                             // False once the part is full or a stop is under way, as nothing
                             // further is wanted from this response.
                             return offset < size && !stopping();
                         });
        if (stopping())
            return false;
        const bool answered = response.status == 200 || response.status == 206;
        if (answered && offset < size)
        {
            int kind = dropped;
            if (response.failure.failed())
            {
                kind = classifyNetworkFailure (0, response.failure, true);
                // A status of 200 or 206 has already arrived, so the connection was made and then
                // lost; "couldn't connect" would mislead.
                if (kind == couldNotConnect)
                    kind = dropped;
            }
            reportPartFailure (kind, response.status, response, thisResponse, failure);
        }
        else if (!answered)
        {
            // Whether the computer is online is asked only when no HTTP status came back; a status
            // such as 503 is classified without it.
            const bool online = response.status == 0 && kiru::computerIsOnline();
            reportPartFailure (classifyNetworkFailure (response.status, response.failure, online),
                               response.status, response, 0, failure);
            offset = received;
        }
        // Tested before the retry logic, so a full part counts as received however its transfer
        // ended.
        if (offset >= size)
            break;
        // Progress means more bytes than before this request. A server that starts over from byte
        // 0 and breaks off early makes none, and received then drops to what it sent.
        if (offset > received)
        {
            wait = timing.firstRetryWaitMs;
            fruitless = 0;
        }
        else
        {
            // With a first wait of 1000 ms, fruitless attempts are followed by waits of 1, 2, 4
            // and 8 seconds; after the fifth the count is 4 and the part is given up, with the
            // failure text of the latest attempt.
            if (fruitless > maxFruitlessRetries)
                return false;
            if (juce::Thread::wait (wait) || stopping())
                return false;
            ++fruitless;
            wait *= 2;
        }
        received = offset;
    }
    if (stopping())
        return false;
    // A mismatch is not retried: the part is given up before anything is appended to the kit file.
    // The error kind is 0, as no request failed.
    if (juce::String (sha256Hex (buffer)) != part.id)
    {
        failure = somethingWrong;
        lastErrorKind = lastHttpStatus = 0;
        return false;
    }
    return true;
}

void Download::reportPartFailure (int kind, int status, const net::Response& response, juce::int64 bytes,
                                  juce::String& failure)
{
    // Runs after every failed attempt, even one that is retried, so the kept kind, status and text
    // are those of the latest failure if the part is given up.
    lastErrorKind = kind;
    lastHttpStatus = status;
    failure = kiru::downloadErrorTitle (
        kind, status, true,
        juce::String (net::parseAddress (entry.store.toStdString()).value_or (net::Address{}).host));
    if (!onAttempt)
        return;
    NetAttempt attempt;
    attempt.time = juce::Time::currentTimeMillis();
    attempt.what = "kit part: " + entry.name;
    attempt.url = response.url;
    attempt.cfRay = response.cfRay;
    attempt.kind = kind;
    attempt.httpStatus = status;
    attempt.errorDomain = response.failure.domain;
    attempt.errorCode = response.failure.code;
    attempt.errorText = response.failure.text;
    attempt.underlyingCode = (int)response.failure.underlying;
    attempt.bytes = bytes;
    onAttempt (attempt);
}

void Download::removePartialFiles()
{
    const auto side = partFileFor (installedFile);
    side.deleteFile();
    fileFacts->forget (side);
    // For an update in place the work file is the installed kit itself, so it stays and only its
    // uncommitted parts are dropped.
    if (workFile (installedFile) == installedFile)
    {
        try
        {
            auto file = PartsFile::open (installedFile.getFullPathName().toStdString(), contentKey);
            file.dropUncommitted();
        }
        catch (const std::exception&)
        {
        }
        fileFacts->record (installedFile);
    }
    // Counted after the removal, so an update in place comes back to what the installed file still
    // holds.
    bytesHeld.store (bytesOnDisk (entry, installedFile));
    const std::lock_guard lock (statusMutex);
    state = stateIdle;
    total = entry.totalBytes;
    message.clear();
    errorKind = httpStatus = 0;
}
} // namespace halvek::drums::content
