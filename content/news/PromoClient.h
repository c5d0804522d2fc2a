// The news and promotions client: a background thread ("Promotions") that fetches the maker's
// news document over the network layer (https; plain http only on this computer; 1 MiB at most;
// redirects https to https on the same host), keeps the last good document in a compressed cache
// file so that the campaigns are known at once at the next start, and fetches again every interval.
// The message thread asks it for the campaign a product's menu shows. The thread stops within a
// second of the client going, a request in progress included.
#pragma once

#include "content/net/Request.h"
#include "content/news/NewsDocument.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <vector>

namespace halvek::drums::promo
{
class Client : private juce::Thread
{
public:
    struct Options
    {
        juce::String name; // the product slug, kept for whoever reads the options
        juce::URL url;
        juce::File cacheFile; // an empty File: no cache
        juce::RelativeTime refreshInterval = juce::RelativeTime::hours (6);
    };

    static constexpr std::int64_t maxDocumentBytes = 1024 * 1024;
    static constexpr int connectTimeoutMs = 5000;

    // Starts the thread at once, at low priority.
    explicit Client (Options options);
    ~Client() override;

    // The campaign the product's menu shows now: one with a row text and an https:// row address.
    std::optional<Campaign> menu (const juce::String& product, juce::Time now) const;
    // Replaces the campaigns with those of an extracted document and notes its time.
    bool take (const juce::String& json, juce::Time time);
    // The time of the document the campaigns came from; none before one was taken.
    std::optional<juce::Time> documentTime() const;

    // Whether the address may be fetched: https, or http to this computer.
    static bool urlAllowed (const juce::URL& url);

    const Options& options() const { return opts; }

private:
    void run() override;
    void applyCache();
    void fetch();
    void storeCache (const juce::String& document);

    const Options opts;
    mutable std::mutex lock;
    std::vector<Campaign> campaigns;
    std::optional<juce::Time> time;
    net::Request request;
};

// The cache file's bytes for a document: its UTF-8 text as one zlib stream at level 9.
juce::MemoryBlock compressDocument (const juce::String& document);
// The document text of cache bytes: inflated, or the bytes themselves when they do not inflate.
juce::String readCacheBytes (const juce::MemoryBlock& bytes);
} // namespace halvek::drums::promo
