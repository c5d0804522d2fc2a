// The registry of download services, their construction and end, and the catalogue side: the
// fetch on the "Kit manifest" thread, the queries and the connection log.
#include "content/downloads/KitDownloads.h"

#include "content/downloads/CatalogParse.h"
#include "content/downloads/Download.h"
#include "content/downloads/ErrorKinds.h"
#include "content/downloads/RoutableAddress.h"
#include "content/net/Request.h"
#include "core/files/FileFacts.h"

namespace kiru
{
using namespace halvek::drums::content;

namespace
{
constexpr size_t maxLogRecords = 20;
constexpr int catalogueConnectTimeoutMs = 5000;

// Weak pointers let a service end with its last user; its slot stays and is filled again on the
// next request.
struct Registry
{
    std::mutex mutex;
    std::map<juce::String, std::weak_ptr<KitDownloads>> objects;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

// Services are shared by manifest address, parameters included. Folder, key and version count only
// for the call that makes the object; later callers get the existing one as it was made.
std::shared_ptr<KitDownloads> KitDownloads::forManifest (const juce::URL& manifest,
                                                         const juce::File& kitsFolder,
                                                         const std::optional<ContentKey>& contentKey,
                                                         int contentVersion)
{
    auto& shared = registry();
    // Held while the object is made, so two callers at once cannot start two services for one
    // manifest.
    const std::lock_guard lock (shared.mutex);
    auto& slot = shared.objects[manifest.toString (true)];
    if (auto existing = slot.lock())
        return existing;
    auto made = std::make_shared<KitDownloads> (manifest, kitsFolder, contentKey, contentVersion);
    slot = made;
    return made;
}

KitDownloads::KitDownloads (const juce::URL& address, const juce::File& folder,
                            const std::optional<ContentKey>& key, int version)
    : juce::Thread ("Kit manifest"), manifest (address), kitsFolder (folder), contentKey (key),
      contentVersion (version), fileFacts (halvek::drums::FileFacts::instance())
{
    // Starts the thread, so the members that run() uses must be set up before this.
    retryList();
}

KitDownloads::~KitDownloads()
{
    // The flag must be raised before the lock is taken. fetchCatalogue checks it under the same
    // mutex before it publishes its request, so it either sees the flag or has its request
    // cancelled here.
    signalThreadShouldExit();
    {
        const std::lock_guard lock (streamMutex);
        if (requestInProgress != nullptr)
            requestInProgress->cancel();
    }
    // Until the thread has ended, however long a loaded machine takes: JUCE kills a thread that
    // outlasts a time limit, leaving it to run on in an object being destroyed.
    stopThread (-1);
    shutDownQueue();
}

void KitDownloads::retryList()
{
    // A failed list can be fetched again any number of times; a ready one never is, and
    // chosenEntry relies on that.
    if (manifest.isEmpty() || isThreadRunning() || state.load() == ready)
        return;
    // Set before the thread starts, or it could overwrite the result of a quick fetch.
    state.store (fetching);
    startThread();
}

void KitDownloads::run()
{
    fetchCatalogue();
}

void KitDownloads::fetchCatalogue()
{
    NetAttempt attempt;
    attempt.what = "kit list";
    attempt.url = halvek::net::forLog (manifest.toString (true).toStdString());

    halvek::net::Request request;
    {
        const std::lock_guard lock (streamMutex);
        if (threadShouldExit())
            return;
        // Points at a local object, so it must be cleared under the lock before this function
        // returns; otherwise the destructor could cancel a request that is gone.
        requestInProgress = &request;
    }
    halvek::net::Options options;
    options.maxBodyBytes = maxCatalogBytes;
    options.connectTimeoutMs = catalogueConnectTimeoutMs;
    options.allowFile = true;
    std::string text;
    const auto response = request.get (manifest.toString (true).toStdString(), options, text);
    {
        const std::lock_guard lock (streamMutex);
        requestInProgress = nullptr;
    }
    // A cancelled fetch adds no log record and leaves the state as it was.
    if (threadShouldExit() || response.cancelled)
        return;

    auto entries = parseCatalog (text, manifest);
    // With contentVersion 26 an entry of version 27 is dropped here; newerOffer below reads the
    // text afresh and can still find it.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [this] (const CatalogEntry& e) { return e.version > contentVersion; }),
                   entries.end());
    const auto& failure = response.failure;
    // A 200 with at least one usable entry stays ok, even if the transfer reported a failure.
    int kind = ok;
    if (response.status == 200 && entries.empty())
    {
        // A body cut short (or capped) says why it is not a list; a whole one that is no list is
        // some other page, and a list without a usable entry has none for this version.
        if (failure.failed())
        {
            // Status 0 makes the failure decide, as 200 would give ok. The computer counts as
            // online because a server answered, and for the same reason couldNotConnect becomes
            // dropped.
            kind = classifyNetworkFailure (0, failure, true);
            if (kind == couldNotConnect)
                kind = dropped;
        }
        else
            kind = isKitListDocument (text) ? noKitsForThisVersion : wrongPage;
    }
    else if (response.status != 200)
        kind = classifyNetworkFailure (response.status, failure, response.status == 0 && computerIsOnline());

    attempt.time = juce::Time::currentTimeMillis();
    attempt.bytes = (juce::int64)text.size();
    attempt.cfRay = response.cfRay;
    attempt.kind = kind;
    attempt.httpStatus = response.status;
    attempt.errorDomain = failure.domain;
    attempt.errorCode = failure.code;
    attempt.errorText = failure.text;
    attempt.underlyingCode = (int)failure.underlying;
    appendConnectionRecord (attempt);

    std::optional<AppUpdateOffer> offer;
    if (const auto newer = newerOffer (text, contentVersion))
        offer = AppUpdateOffer{newer->version, newer->label, newer->url};

    const std::lock_guard lock (listMutex);
    catalogue = std::move (entries);
    appOffer = offer;
    lastErrorKind = kind;
    lastHttpStatus = response.status;
    // Stored last, so a thread that sees ready finds the list already filled.
    state.store (catalogue.empty() ? unavailable : ready);
}

// The pointer outlives the lock. It stays valid because no new fetch starts once the state is
// ready, so the list is not replaced. Of several full entries for a kit, the first wins.
const KitDownloads::CatalogEntry* KitDownloads::chosenEntry (const juce::String& kit) const
{
    if (state.load() != ready)
        return nullptr;
    const std::lock_guard lock (listMutex);
    for (const auto& entry : catalogue)
        if (entry.name == kit && entry.edition == "full")
            return &entry;
    return nullptr;
}

std::optional<KitDownloads::CatalogEntry> KitDownloads::entryFor (const juce::String& kit) const
{
    if (const auto* entry = chosenEntry (kit))
        return *entry;
    return std::nullopt;
}

// Names come in catalogue order, including kits without a full edition, so callers must expect
// chosenEntry to give null for some.
std::vector<juce::String> KitDownloads::kitNames() const
{
    const std::lock_guard lock (listMutex);
    std::vector<juce::String> names;
    for (const auto& entry : catalogue)
        if (std::find (names.begin(), names.end(), entry.name) == names.end())
            names.push_back (entry.name);
    return names;
}

std::optional<AppUpdateOffer> KitDownloads::appUpdateOffer() const
{
    if (state.load() != ready)
        return std::nullopt;
    const std::lock_guard lock (listMutex);
    return appOffer;
}

// Keeps the result of the last finished fetch while a retry is running.
int KitDownloads::listErrorKind() const
{
    const std::lock_guard lock (listMutex);
    return lastErrorKind;
}

int KitDownloads::listHttpStatus() const
{
    const std::lock_guard lock (listMutex);
    return lastHttpStatus;
}

void KitDownloads::appendConnectionRecord (const NetAttempt& attempt)
{
    const std::lock_guard lock (logMutex);
    log.push_front (attempt);
    while (log.size() > maxLogRecords)
    {
        // The latest catalogue attempt stays, however many kit records came after it.
        const auto newestList =
            std::find_if (log.begin(), log.end(), [] (const NetAttempt& a) { return a.what == "kit list"; });
        // With 21 records and the newest kit list record the oldest of all, the one just before it
        // goes instead; otherwise the oldest goes.
        if (newestList == log.end() - 1)
            log.erase (log.end() - 2);
        else
            log.pop_back();
    }
}

// A copy, newest first, that later attempts do not change.
std::vector<KitDownloads::NetAttempt> KitDownloads::connectionLog() const
{
    const std::lock_guard lock (logMutex);
    return {log.begin(), log.end()};
}
} // namespace kiru
