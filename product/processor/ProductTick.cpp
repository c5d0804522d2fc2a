// The product tick, the content notices, the diagnostics text and the update offers.
#include "product/processor/KiruProcessor.h"

#include "content/downloads/ConnectionLine.h"
#include "content/net/Address.h"
#include "content/news/NewsItem.h"
#include "content/news/PromoClient.h"
#include "core/files/FileFacts.h"
#include "core/platform/OpenAddress.h"
#include "editor/look/TextFit.h"
#include "product/description/KiruProduct.h"

using namespace halvek::drums;

namespace
{
constexpr const char* productKits[] = {KiruProcessor::grande, KiruProcessor::groove};

// Leaves the batch also when a step throws.
struct Batch
{
    explicit Batch (KiruProcessor& p) : processor (p) { processor.beginBatch(); }
    ~Batch() { processor.endBatch(); }
    KiruProcessor& processor;
};

juce::StringArray linesOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text);
    lines.removeEmptyStrings();
    return lines;
}

} // namespace

void KiruProcessor::productTick()
{
    const Batch batch (*this);
    if (grooveInstallDone->exchange (false))
        loadGroove();
    if (std::exchange (restoredStandalone, false))
        if (const auto kit = startupKitChoice(); kit.isNotEmpty() && kit != currentOrDefaultKit())
            selectKit (kit);
    kitDownloads->pump();
    checkParkedKit();
    handleDownloads();

    const auto* loaded = kitHost_.current();
    const bool ready = loaded != nullptr && !kitBusy();
    // The caption and the content notice come from the loaded kit's install record, which changes
    // only with the kit or a stamp of it (the file facts, which a tick reads from memory and whose
    // every change is counted; the kit locations, the kits folder, the content list).
    const auto stamp = installStamp();
    if (ready && (loaded->path != captionPath || stamp != captionStamp))
    {
        captionPath = loaded->path;
        captionStamp = stamp;
        ++captionLookups;
        const auto name = juce::File (loaded->path).getFileNameWithoutExtension();
        reportContentNotices (name);
        const auto version = kitVersionText (name);
        if (name + version != lastCaptionKey)
        {
            lastCaptionKey = name + version;
            // A kit without a version clears the caption rather than keep the previous kit's.
            surface.kitCaption = kitCaptionFor (version).toStdString();
        }
    }
    if (chosenKit.isNotEmpty() && ready)
        chosenKit.clear();
}

bool KiruProcessor::productRests()
{
    // Downloads here or in another process, a groove just installed, a restored standalone's
    // kit choice and a chosen kit still loading keep the tick busy.
    return !kitDownloads->isBusy() && !grooveInstallDone->load() && !restoredStandalone &&
           chosenKit.isEmpty();
}

void KiruProcessor::handleDownloads()
{
    for (const auto& kit : kitDownloads->trackedKits())
    {
        const auto state = kitDownloads->progress (kit).state;
        if (state == 4 && finishedKits.insert (kit).second)
        {
            if (kitDownloads->entryFor (kit))
                setKitLocation (kit, kitDownloads->kitFile (kit));
            // The kit list learns of the new file now, not at the next load: only a kit of the
            // list may be removed.
            refreshKitList();
            if (currentOrDefaultKit() == kit)
            {
                chosenKit = kit;
                loadKit (kitDescriptionPath (kit));
            }
        }
        else if (state == 1 || state == 3)
            finishedKits.erase (kit);
    }
}

void KiruProcessor::reportContentNotices (const juce::String& kit)
{
    if (kit.isEmpty() || kit == lastContentKit)
        return;
    lastContentKit = kit;
    const int version = kitContentVersion (kit);
    halvek::Notice notice;
    notice.severity = 1;
    notice.onceMode = 1;
    if (version >= 0 && version < kiru::contentVersion)
    {
        notice.key = "content-outdated-" + kit;
        notice.title = kit + " has an update";
        notice.message = "Update it in Manage Kits, in the menu at the top right.";
    }
    else if (version > kiru::contentVersion)
    {
        notice.key = "content-newer-" + kit;
        notice.title = kit + " needs a newer Kiru Vazez";
        notice.message = "Update Kiru Vazez so " + kit + " sounds the way it should.";
    }
    else
        return;
    notices_.report (notice);
}

juce::String KiruProcessor::diagnosticsText()
{
    juce::String text;
    text << "[Kits]\n";
    text << "Content this build expects: V" << kiru::contentVersion << "\n";
    for (const char* kit : productKits)
    {
        const auto record = kitInstallInfo (kit);
        text << kit << ": ";
        if (record.contentVersion < 0)
            text << "not on this computer\n";
        else
            text << record.versionText << " (V" << record.contentVersion << "), "
                 << (record.path.endsWithIgnoreCase (".json") ? "source" : "full") << ", " << record.path
                 << "\n";
    }
    // Addresses are shown without their queries, which may carry tokens.
    const juce::String manifest (
        halvek::net::forLog (kitDownloads->manifestAddress().toString (true).toStdString()));
    text << "\n[Connections]\nKit list: " << manifest << "\n";
    for (const auto& attempt : kitDownloads->connectionLog())
        text << halvek::drums::content::connectionRecordLine (attempt, manifest) << "\n";
    text << "\n" << logSection (log_.historyText ("[Log]")) << "\n";
    return text;
}

juce::String KiruProcessor::logSection (const juce::String& logText)
{
    auto lines = juce::StringArray::fromLines (logText.trimEnd());
    constexpr int keptLines = 401; // the header and the newest 400
    if (lines.size() > keptLines)
        lines.removeRange (1, lines.size() - keptLines);
    return lines.joinIntoString ("\n");
}

//==================================================================================================
// Update offers.

juce::String KiruProcessor::offerLine (const juce::String& kit)
{
    const auto entry = kitDownloads->entryFor (kit);
    return entry ? kit + " " + entry->label : juce::String();
}

std::vector<juce::String> KiruProcessor::kitsWithUpdates()
{
    std::vector<juce::String> kits;
    if (kitDownloads->listState() != kiru::KitDownloads::ready)
        return kits;
    for (const char* kit : productKits)
    {
        const auto record = kitInstallInfo (kit);
        const auto entry = kitDownloads->entryFor (kit);
        if (record.contentVersion < 0 || !entry)
            continue;
        if (record.contentVersion >= kiru::contentVersion &&
            (entry->version != record.contentVersion || !versionIsNewer (entry->label, record.label)))
            continue;
        const auto state = kitDownloads->progress (kit).state;
        if (state == 1 || state == 3 || kitDownloads->isQueuedWaiting (kit))
            continue;
        kits.push_back (kit);
    }
    return kits;
}

std::vector<juce::String> KiruProcessor::undismissedKitUpdates()
{
    const auto seen = linesOf (state_.updatesMenuSeen.get());
    std::vector<juce::String> kits;
    for (const auto& kit : kitsWithUpdates())
        if (!seen.contains (offerLine (kit)))
            kits.push_back (kit);
    return kits;
}

std::optional<kiru::AppUpdateOffer> KiruProcessor::appUpdate() const
{
    if (kitDownloads->listState() != kiru::KitDownloads::ready)
        return std::nullopt;
    return kitDownloads->appUpdateOffer();
}

bool KiruProcessor::hasUndismissedAppUpdate()
{
    const auto app = appUpdate();
    return app && !linesOf (state_.updatesMenuSeen.get()).contains ("Kiru Vazez " + app->label);
}

std::optional<halvek::drums::promo::Campaign> KiruProcessor::newsCampaign() const
{
    if (news == nullptr)
        return std::nullopt;
    return news->menu (newsProduct, juce::Time::getCurrentTime());
}

bool KiruProcessor::hasNews (bool includeKitUpdates)
{
    if (const auto campaign = newsCampaign();
        campaign && campaign->dot && campaign->id != state_.newsSeen.get())
        return true;
    if (includeKitUpdates)
        return !undismissedKitUpdates().empty();
    return hasUndismissedAppUpdate();
}

void KiruProcessor::dismissUpdates()
{
    auto seen = linesOf (state_.updatesMenuSeen.get());
    const int before = seen.size();
    for (const auto& kit : kitsWithUpdates())
        if (const auto line = offerLine (kit); line.isNotEmpty())
            seen.addIfNotAlreadyThere (line);
    if (const auto app = appUpdate())
        seen.addIfNotAlreadyThere ("Kiru Vazez " + app->label);
    if (seen.size() != before)
        state_.updatesMenuSeen.set (seen.joinIntoString ("\n"));
}

KiruProcessor::UpdateNotice KiruProcessor::updateNotice()
{
    UpdateNotice notice;
    auto seen = linesOf (state_.updatesSeen.get());
    for (const auto& kit : kitsWithUpdates())
    {
        const auto entry = kitDownloads->entryFor (kit);
        const auto line = offerLine (kit);
        if (!entry || seen.contains (line))
            continue;
        seen.add (line);
        notice.kits.push_back (kit);
        notice.versionLabel = entry->label;
        notice.bytes += kitDownloads->bytesStillNeeded (kit);
    }
    if (notice.kits.empty())
        if (const auto app = appUpdate(); app && !seen.contains ("Kiru Vazez " + app->label))
        {
            seen.add ("Kiru Vazez " + app->label);
            notice.app = app;
        }
    if (!notice.kits.empty() || notice.app)
        state_.updatesSeen.set (seen.joinIntoString ("\n"));
    return notice;
}

juce::String KiruProcessor::moreFromLabel (const juce::String& campaignText)
{
    const auto text = campaignText.trim();
    if (text.isEmpty())
        return "More from Halvek";
    return text.length() <= 40 ? text : halvek::shortenMiddle (text, 39);
}

void KiruProcessor::addMenuItems (juce::PopupMenu& menu, std::vector<halvek::e2e::MenuEntry>& entries)
{
    bool endsWithSeparator = false, empty = true;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
    {
        empty = false;
        endsWithSeparator = items.getItem().isSeparator;
    }
    if (!empty && !endsWithSeparator)
        menu.addSeparator();

    // Both rows leave the program for a web page: drawn with the link arrow, and the dot when wanted.
    const auto add = [&] (const juce::String& text, bool dot, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.customComponent = new NewsItem (text, dot);
        item.action = action;
        menu.addItem (std::move (item));
        entries.push_back ({text, std::move (action), true});
    };
    // The catalogue announces a newer program: its row carries the dot as long as it is offered.
    if (const auto app = appUpdate())
        add ("Update Kiru Vazez...", true,
             [address = app->url] { halvek::platform::openWebAddress (address); });

    const auto campaign = newsCampaign();
    const bool dot = campaign && campaign->dot && campaign->id != state_.newsSeen.get();
    const juce::String address = campaign ? campaign->menuUrl : juce::String (makerSite);
    add (moreFromLabel (campaign ? campaign->menuText : juce::String()), dot,
         [address] { halvek::platform::openWebAddress (address); });
    // The row with its dot is in the menu now: the header's dot has done its work.
    if (dot)
        state_.newsSeen.set (campaign->id);
}
