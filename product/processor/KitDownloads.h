// The product's view of kit downloads and the kit catalogue. The downloads themselves arrive
// later; until a provider is installed there are none, so there is no catalogue and no offer.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiru
{
class KitDownloads
{
public:
    struct Entry
    {
        juce::String label;
        int contentVersion = -1;
    };
    struct AppOffer
    {
        int version = 0;
        juce::String label;
        juce::String address;
    };
    // One request the downloads made (the catalogue, a kit), kept for the diagnostics text.
    struct NetAttempt
    {
        juce::Time when;
        juce::String what; // "kit list" for the catalogue
        juce::String address;
        juce::String cfRay;
        // 0 ok, 1 offline, 2 host not found, 3 timed out, 4 certificate date, 5 secure connection
        // failed, 6 proxy login, 7 could not connect, 8 refused, 9 not found, 10 server error,
        // 11 wrong page, 12 no kits for this version, 13 dropped.
        int outcome = 0;
        int httpStatus = 0; // 0: no answer
        juce::String errorDomain;
        int errorCode = 0;
        juce::String errorText;
        juce::int64 bytes = 0;
    };
    static juce::String outcomeName (int outcome);

    struct Progress
    {
        // 1 downloading, 2 paused, 3 installing, 4 finished, 5 failed, anything else idle.
        int state = 0;
        juce::int64 done = 0, total = 0;
        juce::String message;
    };

    virtual ~KitDownloads() = default;

    virtual juce::String manifestAddress() const = 0;
    // 0 not fetched, 1 fetching, 2 catalogue held, 3 fetched but empty.
    virtual int listState() const = 0;
    virtual std::optional<Entry> entryFor (const juce::String& kit) const = 0;
    virtual std::optional<AppOffer> appUpdateOffer() const = 0;
    virtual juce::File kitFile (const juce::String& kit) const = 0;
    // Empty text, or why the download cannot start.
    virtual juce::String startDownload (const juce::String& kit) = 0;
    virtual void cancel (const juce::String& kit) = 0;
    virtual Progress progress (const juce::String& kit) const = 0;
    virtual juce::int64 bytesStillNeeded (const juce::String& kit) const = 0;
    virtual bool isQueuedWaiting (const juce::String& kit) const = 0;
    virtual bool hasUnfinishedDownload (const juce::String& kit) const = 0;
    // The latest requests (at most 20) in the order the downloads keep them, copied under their lock.
    virtual std::vector<NetAttempt> connectionLog() const = 0;
    // Message-thread work of the downloads.
    virtual void pump() = 0;
    // Kits whose download was started or taken over in this process, in that order.
    virtual std::vector<juce::String> requestedKits() const = 0;
    // Downloads of a kit being removed are refused meanwhile.
    virtual void setRemoving (const juce::String& kit, bool removing) = 0;
    // The function each processor gives for its kits' description paths (any thread).
    virtual void setKitPaths (const void* owner, std::function<juce::String (const juce::String&)> paths) = 0;

    // The process's downloads for the manifest address, from the installed provider; none
    // without one.
    using Provider = std::function<std::shared_ptr<KitDownloads> (const juce::String& manifest,
                                                                  const juce::File& kitsFolder, int contentVersion)>;
    static void setProvider (Provider provider);
    static std::shared_ptr<KitDownloads> forManifest (const juce::String& manifest, const juce::File& kitsFolder,
                                                      int contentVersion);
};
} // namespace kiru
