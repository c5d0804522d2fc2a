// Kit downloads with a catalogue the test writes: entries per kit, an application offer, progress
// states and connection records. Nothing is fetched; installed as the process's provider for the
// life of the fixture.
#pragma once

#include "product/processor/KitDownloads.h"

#include <map>

namespace kiru::testing
{
// Answers download queries from public fields the test assigns, so a case reaches a state without
// a transfer. Lookups by kit give a neutral value for a name the test did not enter, and the
// commands leave the fields untouched. ProvidedDownloads shares one instance between the provider
// callback and the test, so a change made through its pointer shows at the next query.
class FakeKitDownloads : public KitDownloads
{
public:
    juce::String manifest = "https://content.halvek.example/kiru-drums/content-v26.json";
    // The processor tests read 2 as a catalogue that is ready and 3 as one that could not be had.
    int state = 2;
    std::map<juce::String, Entry> entries;
    std::optional<AppOffer> app;
    std::map<juce::String, Progress> progressOf;
    std::map<juce::String, juce::int64> stillNeeded;
    std::vector<NetAttempt> attempts;

    juce::String manifestAddress() const override { return manifest; }
    int listState() const override { return state; }
    std::optional<Entry> entryFor (const juce::String& kit) const override
    {
        const auto found = entries.find (kit);
        return found != entries.end() ? std::optional<Entry> (found->second) : std::nullopt;
    }
    std::optional<AppOffer> appUpdateOffer() const override { return app; }
    juce::File kitFile (const juce::String&) const override { return {}; }
    // A non-empty text is a refusal; a started download answers with an empty string.
    juce::String startDownload (const juce::String&) override { return "no downloads in tests"; }
    void cancel (const juce::String&) override {}
    Progress progress (const juce::String& kit) const override
    {
        const auto found = progressOf.find (kit);
        return found != progressOf.end() ? found->second : Progress{};
    }
    juce::int64 bytesStillNeeded (const juce::String& kit) const override
    {
        const auto found = stillNeeded.find (kit);
        return found != stillNeeded.end() ? found->second : 0;
    }
    bool isQueuedWaiting (const juce::String&) const override { return false; }
    bool hasUnfinishedDownload (const juce::String&) const override { return false; }
    std::vector<NetAttempt> connectionLog() const override { return attempts; }
    void pump() override {}
    std::vector<juce::String> requestedKits() const override { return {}; }
    void setRemoving (const juce::String&, bool) override {}
    void setKitPaths (const void*, std::function<juce::String (const juce::String&)>) override {}
};

// Installs the downloads as the provider while it lives.
struct ProvidedDownloads
{
    std::shared_ptr<FakeKitDownloads> downloads = std::make_shared<FakeKitDownloads>();
    ProvidedDownloads()
    {
        // The lambda holds its own shared pointer and ignores its arguments, so every call hands
        // out the same object.
        KitDownloads::setProvider ([d = downloads] (const juce::String&, const juce::File&, int) { return d; });
    }
    // The provider is process-wide, so it is cleared here lest a later test receive this object.
    ~ProvidedDownloads() { KitDownloads::setProvider (nullptr); }
};
} // namespace kiru::testing
