// The product's processor: the generic drum processor built from the product's description, with
// the product's factory grooves, its two kits (inventory, removal, start-up choice), the content
// notices, the diagnostics text, the update offers and the news client. Message thread unless a
// member says so.
#pragma once

#include "content/downloads/KitDownloads.h"
#include "core/files/FileStem.h"
#include "core/log/MachineInfoSource.h"
#include "editor/menu/MenuAutomation.h"
#include "processor/drum/DrumProcessor.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace halvek::drums::promo
{
class Client;
struct Campaign;
} // namespace halvek::drums::promo

class KiruProcessor : public halvek::drums::DrumProcessor, public halvek::MachineInfoSource
{
public:
    static constexpr const char* grande = "TeskGrande";
    static constexpr const char* groove = "TeskGroove";

    KiruProcessor();
    ~KiruProcessor() override;

    // The generic drum editor until the product's own editor exists.
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // The install record of one product kit.
    struct KitInstall
    {
        juce::String path;
        juce::int64 modified = 0;
        juce::int64 size = 0;
        int contentVersion = -1; // -1: not installed
        juce::String versionText;
        juce::String label;
    };

    //==============================================================================================
    // Kit inventory.
    juce::File kitsFolder() const;
    void setKitsFolder (const juce::File& folder);
    void setKitLocation (const juce::String& kit, const juce::File& file);
    bool adoptKitFile (const juce::File& file);
    int adoptKitFolder (const juce::File& folder);
    juce::String missingKitLocation (const juce::String& kit);
    juce::String kitDescriptionPath (const juce::String& kit);
    juce::String currentOrDefaultKit() const;
    void selectKit (const juce::String& kit);
    // Any thread: off the message thread the batch caches are bypassed and nothing is stored.
    KitInstall kitInstallInfo (const juce::String& kit);
    int kitContentVersion (const juce::String& kit) { return kitInstallInfo (kit).contentVersion; }
    juce::String kitVersionText (const juce::String& kit) { return kitInstallInfo (kit).versionText; }
    // Inside a tick on the message thread, the last answer for the kit stands while nothing it was
    // worked out from changed: the file facts, the kit locations, the kits folder, the content list.
    bool isKitUsable (const juce::String& kit);
    // How many times isKitUsable worked its answer out (for tests).
    std::uint64_t kitUsableLookups() const { return usableLookups; }
    // How many ticks worked the loaded kit's caption and content notice out (for tests): at rest,
    // only the first after anything it is worked out from changed.
    std::uint64_t kitCaptionLookups() const { return captionLookups; }
    // Empty text when the removal started (or nothing was to do), else the reason.
    juce::String removeKit (const juce::String& kit, bool downloadAgain);
    juce::String startupKitChoice();
    void checkParkedKit();
    void beginBatch() { ++batchDepth; }
    void endBatch();
    const std::map<juce::String, juce::String>& removalOutcomes() const { return removalResults; }
    // Moves out the outcomes of the removals finished since the last call: kit -> error text
    // (empty when removed).
    std::map<juce::String, juce::String> takeRemovalResults() { return std::exchange (removalResults, {}); }
    // "source" for a kit read from its source files, else empty.
    juce::String kitSource (const juce::String& kit)
    {
        return kitInstallInfo (kit).versionText == "source" ? "source" : "";
    }
    bool isRemoving (const juce::String& kit) const { return removingKits.count (kit) > 0; }
    // The process's kit downloads for this processor's catalogue address.
    kiru::KitDownloads* downloads() const { return kitDownloads.get(); }

    //==============================================================================================
    // Content notices and the diagnostics text.
    void reportContentNotices (const juce::String& kit);
    juce::String diagnosticsText() override;
    // The log part of the text: its header and the newest 400 lines.
    static juce::String logSection (const juce::String& logText);

    //==============================================================================================
    // Factory grooves: one installation at a time in the process; false when one is running
    // (the completion is then never called). The completion runs on the pool's thread.
    static bool reinstallGroovesInBackground (const juce::File& target, std::function<void()> completion);
    // The skin's reinstall action: puts the pack back to the archive's content.
    void reinstallGrooves();
    // The content manifest address (KIRU_CONTENT_MANIFEST when set and not empty).
    static juce::URL contentManifestUrl();

    //==============================================================================================
    // Update offers (with no catalogue there are none).
    std::vector<juce::String> kitsWithUpdates();
    std::vector<juce::String> undismissedKitUpdates();
    std::optional<kiru::AppUpdateOffer> appUpdate() const;
    bool hasUndismissedAppUpdate();
    // The menu's attention dot: an update not yet seen, or a news campaign that asks for the dot and
    // has not been seen in the menu.
    bool hasNews (bool includeKitUpdates);
    // The campaign the product menu's news row shows now; none without news.
    std::optional<halvek::drums::promo::Campaign> newsCampaign() const;
    // The news client; null when news is off (HALVEK_PROMO_URL set to an empty value).
    halvek::drums::promo::Client* newsClient() const { return news.get(); }
    // The news service's address: HALVEK_PROMO_URL when it is set, else the maker's news page for
    // this product and version; none when the variable is set and empty (news off).
    static std::optional<juce::URL> newsAddress();
    static constexpr const char* newsProduct = "kiru-drums-full";
    void dismissUpdates();
    struct UpdateNotice
    {
        std::vector<juce::String> kits;
        juce::String versionLabel;
        juce::int64 bytes = 0;
        std::optional<kiru::AppUpdateOffer> app;
    };
    UpdateNotice updateNotice();
    // The product's items of the settings menu, after a separator: an application update offer,
    // and the news link (the campaign's row, else the maker's site); each is also recorded for UI
    // automation. A campaign shown with its dot counts as seen.
    void addMenuItems (juce::PopupMenu& menu, std::vector<halvek::e2e::MenuEntry>& entries) override;
    static constexpr const char* makerSite = "https://halvek.example";
    static juce::String moreFromLabel (const juce::String& campaignText);

    static bool isProductKit (const juce::String& kit) { return kit == grande || kit == groove; }
    // The "kit" developer command's answer: "loading", "ready", "failed" or "empty".
    juce::String kitStateText() const;

    // The generic restore, then, once per instance under a known wrapper: remembered skin pages
    // are forgotten and the standalone program's start-up kit choice is asked for.
    void setStateInformation (const void* data, int size) override;

    // Generic processor hooks.
    bool showAbout (juce::Component* editor) override;
    std::optional<juce::String> startupKit() override;
    bool mayLoadKit (const juce::String& name) override { return !isProductKit (name) || isKitUsable (name); }
    bool kitDownloading() override;
    void productTick() override;
    bool productRests() override;
    juce::String productKitLocation (const juce::String& name) override;
    bool reportsMissingKits() override { return true; }
    juce::String kitFileFor (const juce::String& name, const juce::String& path) override;
    int kitVersion (const juce::String& name) override { return kitContentVersion (name); }
    halvek::drums::PresetAccess presetAccess() const override;

private:
    juce::String findKitDescription (const juce::String& kit);
    void dropBatchCaches();
    void migrateKitFolders();
    void finishRemoval (const juce::String& kit, bool ok);
    void handleDownloads();
    void startGrooveSetUp();
    juce::String offerLine (const juce::String& kit);

    std::shared_ptr<std::atomic<bool>> grooveInstallDone = std::make_shared<std::atomic<bool>> (false);
    juce::String chosenKit;
    // The last kit's file name, asked every editor tick.
    mutable halvek::FileStem<juce::String> lastKitStem;
    bool restoredStandalone = false, stateRestoredOnce = false;
    std::shared_ptr<kiru::KitDownloads> kitDownloads;
    std::set<juce::String> finishedKits, removingKits, redownloadKits;
    std::map<juce::String, juce::String> removalResults;
    juce::String lastContentKit, lastCaptionKey;
    std::mutex installLock;
    std::map<juce::String, KitInstall> installCache;
    int batchDepth = 0;
    std::map<juce::String, juce::String> pathCache;
    std::set<juce::String> visitedThisBatch;
    // What an answer about a kit's install (isKitUsable's, the caption) is worked out from: while
    // none of it changes, the answer holds. The texts are the state's own shared strings, so an
    // unchanged one compares by its pointer.
    struct InstallStamp
    {
        std::uint64_t factsChanges = 0;
        juce::String kitFiles, downloadFolder, kitContent;
        bool operator== (const InstallStamp&) const = default;
    };
    struct UsableAnswer
    {
        InstallStamp stamp;
        bool usable = false;
    };
    std::map<juce::String, UsableAnswer> usableAnswers;
    std::uint64_t usableLookups = 0;
    // The stamps taken now.
    InstallStamp installStamp() const;
    // What the loaded kit's caption was last worked out from: its path and the install stamps.
    std::string captionPath;
    InstallStamp captionStamp;
    std::uint64_t captionLookups = 0;
    // Removal completions hold weak copies and do nothing once the processor is gone.
    std::shared_ptr<bool> productAlive = std::make_shared<bool> (true);
    // Last: its thread stops first when the processor goes.
    std::unique_ptr<halvek::drums::promo::Client> news;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KiruProcessor)
};

// The plug-in factory: a new product processor, owned by the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace halvek::drums
{
// Recorded kit locations ("name=path" lines; only absolute paths count; a later line wins).
std::map<juce::String, juce::String> parseKitLocations (const juce::String& text);
// Stored install records: six tab-separated columns per line, keyed by the first.
std::map<juce::String, juce::StringArray> parseKitContentList (const juce::String& text);
// Whether the path lies on a mounted volume whose folder is not there now.
bool isOnAbsentVolume (const juce::String& path);
// folder/<kit>.hkit when that is a file, else folder/<kit>/<kit>.json.
juce::File kitFileInFolder (const juce::File& folder, const juce::String& kit);
// Dotted versions compared part by part by their leading digits: a newer than b.
bool versionIsNewer (const juce::String& a, const juce::String& b);
// The caption the Info page shows for a kit's version text: "KIT V1.2" for a released version,
// "SOURCE KIT" for a kit read from its source files without a version, empty without a version.
juce::String kitCaptionFor (const juce::String& versionText);
} // namespace halvek::drums
