// What the Kit Manager says about a kit, derived anew each time from the catalogue, the kit
// downloads, the installed content and the page's own selection and message: the tile record,
// the card of the wanted kit and the editor's one-line download status. Pure reads.
#include "content/kitmanager/KiruContentPanel.h"

#include "content/downloads/DownloadErrors.h"
#include "content/downloads/KitDownloads.h"
#include "content/net/Address.h"
#include "product/description/KiruProduct.h"
#include "product/processor/KiruProcessor.h"

namespace kiru
{
using namespace halvek::drums::content;

namespace
{
// Binary units, although progressText() labels the results MB and GB.
constexpr juce::int64 gib = 1073741824, mib = 1048576;

float fractionOf (const DownloadStatus& p)
{
    // A total that is zero or not known yet counts as no progress instead of dividing by zero.
    return p.total > 0 ? (float)((double)p.done / (double)p.total) : 0.0f;
}

// Rounded to the nearest whole number, an exact half to the even one.
juce::int64 roundEven (double v)
{
    // Relies on the default floating-point rounding mode, in which 0.5 gives 0, 1.5 gives 2 and
    // 2.5 gives 2.
    return (juce::int64)std::nearbyint (v);
}

juce::String percentOf (float fraction)
{
    // The clamp keeps the text within 0% to 100% even if more bytes are done than the total says.
    // Halves go to the even number: 0.125 shows as 12%, 0.375 as 38%.
    return juce::String (roundEven (juce::jlimit (0.0, 1.0, (double)fraction) * 100.0)) + "%";
}

juce::String progressText (const DownloadStatus& p)
{
    auto text = percentOf (fractionOf (p)) + ", ";
    // The total alone picks the unit, so both numbers share it. 50 MiB of 200 MiB reads "25%, 50
    // of 200 MB", and 0.75 GiB of 1.5 GiB reads "50%, 0.75 of 1.50 GB".
    if (p.total < gib)
        return text + juce::String (roundEven ((double)p.done / mib)) + " of " +
               juce::String (roundEven ((double)p.total / mib)) + " MB";
    return text + juce::String ((double)p.done / gib, 2) + " of " + juce::String ((double)p.total / gib, 2) +
           " GB";
}

// Gives an empty string when the address does not parse.
juce::String hostOf (const juce::URL& address)
{
    const auto parsed = halvek::net::parseAddress (address.toString (true).toStdString());
    return parsed ? juce::String (parsed->host) : juce::String();
}
} // namespace

// Compares field by field, so a field added to Tile has to be added here too, or two tiles that
// differ only in it count as equal.
bool KiruContentPanel::Tile::operator== (const Tile& o) const
{
    return kit == o.kit && state == o.state && downloadable == o.downloadable && selected == o.selected &&
           showsError == o.showsError && loadFailed == o.loadFailed && updateAvailable == o.updateAvailable &&
           status == o.status && sizeText == o.sizeText && advice == o.advice && source == o.source &&
           statusColour == o.statusColour && statusBold == o.statusBold && progress == o.progress &&
           paused == o.paused && actions == o.actions;
}

bool KiruContentPanel::Overlay::operator== (const Overlay& o) const
{
    return text == o.text && buttons == o.buttons && progress == o.progress;
}

// Collects what the services, the processor and the page say about one kit into a single snapshot.
// makeTile() and makeOverlay() then decide from that snapshot without asking the services again,
// so the tile and the card built from one snapshot cannot contradict each other through a change
// in between.
KiruContentPanel::TileInputs KiruContentPanel::inputsFor (const juce::String& k)
{
    ++derivations;
    auto& service = downloads();
    TileInputs in;
    in.kit = k;
    const auto p = service.progress (k);
    in.downloadState = p.state;
    in.done = p.done;
    in.total = p.total;
    in.failure = p.message;
    in.errorKind = p.errorKind;
    if (const auto e = service.entryFor (k))
    {
        in.hasEntry = true;
        in.entryLabel = e->label;
        in.entryBytes = e->totalBytes;
        in.entryVersion = e->version;
    }
    const auto install = processor.kitInstallInfo (k);
    in.installedVersion = install.contentVersion;
    in.installedLabel = install.label;
    in.installedSize = install.size;
    // A negative content version means the kit is not installed, and then there is no source to
    // name.
    in.source = install.contentVersion < 0 ? juce::String() : processor.kitSource (k);
    in.packed = juce::File (processor.kitDescriptionPath (k)).hasFileExtension (".hkit");
    in.unfinished = service.hasUnfinishedDownload (k);
    in.queuedWaiting = service.isQueuedWaiting (k);
    in.removing = processor.isRemoving (k);
    in.currentKit = k == processor.currentOrDefaultKit();
    // This status belongs to the kit host as a whole and not to this kit, so makeTile() pairs it
    // with currentKit before blaming the kit.
    in.hostLoadFailed = processor.kitHost_.status.load() == halvek::drums::KitHost::loadFailed;
    in.listState = service.listState();
    in.listErrorKind = service.listErrorKind();
    in.listHttpStatus = service.listHttpStatus();
    in.catalogueHost = hostOf (service.manifestAddress());
    in.located = processor.missingKitLocation (k);
    // The drive is looked at only when a location is recorded.
    in.locatedOnAbsentVolume = in.located.isNotEmpty() && halvek::drums::isOnAbsentVolume (in.located);
    in.resumeError = service.resumeError (k);
    in.bytesStillNeeded = service.bytesStillNeeded (k);
    in.unticked = unselectedKits.count (k) != 0;
    in.message = message;
    // Asked only where the tile would offer the download: it walks the whole queue.
    if (in.hasEntry && !in.unticked)
        in.freeSpaceProblem = service.checkFreeSpace (k);
    return in;
}

// The order of the branches is the order of precedence: removal, a queued download without bytes,
// a running or paused transfer, an installed kit with nothing to do, and then the cases that offer
// or explain a download. The early returns leave the remaining fields as they were set up at the
// top, so moving a branch changes which state wins.
KiruContentPanel::Tile KiruContentPanel::makeTile (const TileInputs& in)
{
    DownloadStatus p;
    p.state = in.downloadState;
    p.done = in.done;
    p.total = in.total;
    const auto& k = in.kit;
    const bool notInstalled = in.installedVersion < 0;
    // The queue's flag is ignored once the download has finished or failed, so that such a kit is
    // not shown as queued.
    const bool waiting = in.queuedWaiting && p.state != stateFinished && p.state != stateFailed;
    bool active = false, paused = false, failed = false;
    // Without an unfinished download all three flags stay false, so a failed state alone does not
    // turn the tile into an error.
    if (in.unfinished)
    {
        active = p.state == stateDownloading || p.state == stateInstalling || waiting;
        // Paused is what remains of an unfinished download that is not transferring, installing,
        // waiting, finished or failed.
        paused = !active && p.state != stateFinished && p.state != stateFailed;
        failed = p.state == stateFailed;
    }
    // Compared with the installed label itself: the "v" a version text carries is no number.
    const bool update = in.hasEntry && !notInstalled &&
                        (in.installedVersion < contentVersion ||
                         (in.entryVersion == in.installedVersion &&
                          halvek::drums::versionIsNewer (in.entryLabel, in.installedLabel)));
    // An available update takes precedence over the load failure, since downloading it replaces
    // the kit anyway. An entry is required because the remedy offered is another download.
    const bool loadFailed =
        !update && !notInstalled && in.currentKit && in.hostLoadFailed && in.packed && in.hasEntry;

    Tile t;
    t.kit = k;
    t.state = idle;
    t.source = notInstalled ? juce::String() : in.source;
    t.statusColour = neutralColour;
    // Negative means no transfer to show. makeOverlay() recognises a transfer by progress >= 0, so
    // 0 has to stay a real value for one that has just begun.
    t.progress = -1.0f;

    // The page has one message at a time, and it counts here only when its key names this kit.
    const bool keyed = in.message.text.isNotEmpty() && in.message.key == k;
    const auto messageColour = in.message.kind == 2 ? problemColour : neutralColour;

    if (in.removing)
    {
        t.status = "Removing...";
        return t;
    }
    // Only a queued kit without any bytes is shown as a ticked tile, whatever the user's own tick
    // says. With some bytes done it goes on to the transfer branch and keeps its progress bar
    // under the word "Queued".
    if (waiting && p.done <= 0)
    {
        t.state = ticked;
        t.downloadable = t.selected = true;
        t.status = "Queued";
        t.sizeText = KitDownloads::formatSize (in.bytesStillNeeded);
        t.actions = {"Cancel"};
        return t;
    }
    if (active || paused)
    {
        t.state = transferring;
        t.paused = paused;
        // Installing shows a full bar whatever the byte counts say.
        if (p.state == stateInstalling)
        {
            t.progress = 1.0f;
            t.status = "Finishing up...";
        }
        else
        {
            t.progress = fractionOf (p);
            if (waiting)
                t.status = "Queued";
            else if (paused)
                t.status = in.resumeError.isNotEmpty() ? juce::String ("Paused. Not enough free space.")
                                                       : "Paused at " + percentOf (t.progress);
            else
                t.status = progressText (p);
        }
        t.actions = paused ? juce::StringArray{"Resume", "Cancel"} : juce::StringArray{"Pause", "Cancel"};
        // A message may replace the text of a paused transfer but not of a running one, whose
        // progress would otherwise be hidden.
        if (paused && keyed)
        {
            t.status = in.message.text;
            t.statusColour = messageColour;
        }
        return t;
    }

    // A download is offered only with a catalogue entry and a reason: the kit is absent, outdated,
    // its download failed or it did not load.
    t.downloadable = in.hasEntry && (notInstalled || update || failed || loadFailed);
    t.selected = t.downloadable && !in.unticked;
    const juce::StringArray installedActions =
        in.packed ? juce::StringArray{"Show in Files", "Remove from this computer"}
                  : juce::StringArray{"Show in Files"};
    // An installed kit without a reason to download ends here, even when the catalogue is
    // unavailable or has no entry for it, so a list error is not shown on it.
    if (!notInstalled && !loadFailed && !failed && !update)
    {
        t.state = upToDate;
        t.status = "Installed, up to date";
        if (in.installedSize > 0)
            t.sizeText = KitDownloads::formatSize (in.installedSize);
        t.statusColour = installedColour;
        t.statusBold = true;
        t.actions = installedActions;
        return t;
    }

    // Idle here means there is nothing to tick.
    t.state = t.selected ? ticked : t.downloadable ? unticked : idle;
    // An unavailable list sets this even when a branch below picks another text, and it also keeps
    // the free space check further down from replacing that text.
    t.showsError = failed || loadFailed || in.listState == KitDownloads::unavailable;
    t.loadFailed = loadFailed;
    // An unfinished download or an update counts only the bytes still to fetch, a fresh download
    // the whole entry. A kit of 900 MB with 300 MB still needed shows the size for 300 MB.
    const auto sizeText = [&]
    {
        juce::int64 bytes = 0;
        if (in.unfinished || (in.hasEntry && update))
            bytes = in.bytesStillNeeded;
        else if (in.hasEntry)
            bytes = in.entryBytes;
        return KitDownloads::formatSize (bytes);
    };
    // Failure comes before load failure and update, so an update whose download failed shows why
    // it stopped and not "Update available".
    if (failed)
    {
        t.status = in.failure.isNotEmpty() ? in.failure : juce::String ("The download stopped. Try again.");
        t.advice = downloadErrorAdvice (in.errorKind, true, productName);
        t.statusColour = problemColour;
    }
    else if (loadFailed)
    {
        t.status = "Kit failed to load. Please download again.";
        t.statusColour = problemColour;
    }
    else if (update)
    {
        t.updateAvailable = true;
        t.status = "Update available";
        t.statusColour = attentionColour;
        t.statusBold = true;
        t.sizeText = sizeText();
    }
    else if (in.listState == KitDownloads::unavailable)
    {
        // From this branch on the kit is not installed: an installed one has either returned above
        // or taken one of the three branches before.
        t.status = downloadErrorTitle (in.listErrorKind, in.listHttpStatus, false, in.catalogueHost);
        t.advice = downloadErrorAdvice (in.listErrorKind, false, productName);
        t.statusColour = problemColour;
    }
    else if (in.hasEntry)
    {
        // A recorded location means the kit was expected at a known place, so the text speaks of
        // the drive or the missing kit instead of a plain download.
        t.status = in.located.isEmpty()       ? juce::String ("Ready to download")
                   : in.locatedOnAbsentVolume ? juce::String ("Connect the drive with your kit(s)")
                                              : juce::String ("Can't find this kit");
        t.statusColour = attentionColour;
        t.statusBold = true;
        t.sizeText = sizeText();
        // A kit the user has unticked loses the "Ready to download" text but keeps its size. The
        // two texts about a recorded location stay, ticked or not.
        if (in.located.isEmpty() && !t.selected)
            t.status.clear();
    }
    else
        t.status = in.listState == KitDownloads::ready ? "No download for this version"
                                                       : "Checking for downloads...";

    // The space problem matters only for a kit that is about to be downloaded, and it gives way to
    // an error already shown.
    if (t.selected && !t.showsError && in.freeSpaceProblem.isNotEmpty())
    {
        t.status = in.freeSpaceProblem;
        t.statusColour = problemColour;
        t.statusBold = false;
        t.sizeText.clear();
    }
    // Comes last so that the page's message wins over every status set above, the space problem
    // included. Only the status, its look and the size change; the advice and the error flag stay.
    if (keyed)
    {
        t.status = in.message.text;
        t.statusColour = messageColour;
        t.statusBold = false;
        t.sizeText.clear();
    }
    t.actions = notInstalled ? juce::StringArray{"Locate..."} : installedActions;
    return t;
}

KiruContentPanel::Overlay KiruContentPanel::overlay()
{
    // Without a wanted kit the card is a default Overlay, and no inputs are gathered.
    if (wantedKit.isEmpty())
        return {};
    return makeOverlay (inputsFor (wantedKit));
}

// Builds the card on top of the tile made from the same inputs, so the choice between transfer,
// load failure and error is taken over from makeTile(). Only the wording and the buttons are
// decided here.
KiruContentPanel::Overlay KiruContentPanel::makeOverlay (const TileInputs& in)
{
    Overlay o;
    const auto t = makeTile (in);
    if (t.progress >= 0.0f)
    {
        o.progress = t.progress;
        if (in.downloadState == stateInstalling)
            o.text = "Finishing up...";
        else if (in.queuedWaiting)
            o.text = "Starts when the other kit is done";
        else if (t.paused)
            o.text = in.resumeError.isNotEmpty() ? in.resumeError : "Paused at " + percentOf (t.progress);
        else
            o.text = "Downloading " + percentOf (t.progress);
        o.buttons = t.paused ? juce::StringArray{"Back", "Resume"} : juce::StringArray{"Back"};
    }
    else if (t.loadFailed)
    {
        o.text = "This kit couldn't load. Download it again to fix it.";
        o.buttons = {"Back", "Download"};
    }
    else if (t.showsError)
    {
        o.text = t.status + (t.advice.isNotEmpty() ? ".\n" + t.advice : juce::String());
        // With the list unavailable the button is "Try again" even if the kit itself could be
        // downloaded, as after a failed download whose entry is still known.
        o.buttons = in.listState == KitDownloads::unavailable ? juce::StringArray{"Back", "Try again"}
                    : t.downloadable                          ? juce::StringArray{"Back", "Download"}
                                                              : juce::StringArray{"Back"};
    }
    else if (in.located.isNotEmpty())
    {
        // Names the folder that held the kit and not the kit's own path.
        o.text = in.locatedOnAbsentVolume
                     ? juce::String ("The drive with this kit isn't connected.")
                     : "Can't find this kit in " + tildePath (juce::File (in.located).getParentDirectory()) +
                           ". Locate it or download it again.";
        o.buttons = {"Back", "Locate...", "Download"};
    }
    else
    {
        o.text = "This kit is yours. Download it to start playing.";
        if (t.downloadable)
        {
            // The space problem replaces the invitation, but the button stays, as it leads to
            // managing kits and does not start the download.
            if (in.freeSpaceProblem.isNotEmpty())
                o.text = in.freeSpaceProblem;
            o.buttons = {"Back", "Manage Kits"};
        }
        else
            o.buttons = {"Back"};
    }
    return o;
}

// Picks one line by precedence: a kit that failed, is installing or is downloading, then a paused
// one, then kit updates, then an app update. The progress is set to zero or more only for a
// running download, and the link is filled only for an app update.
juce::String KiruContentPanel::downloadHeaderText (KiruProcessor& processor, float& progress,
                                                   juce::String* link)
{
    // Both outputs are reset before the first return, so a caller that reuses its variables does
    // not see values from the last call.
    progress = -1.0f;
    if (link != nullptr)
        link->clear();
    auto* service = processor.downloads();
    if (service == nullptr)
        return {};
    const auto kits = service->trackedKits();
    // The first tracked kit in any of the three states wins, so a running download listed before a
    // failed one hides the failure.
    for (const auto& kit : kits)
    {
        const auto p = service->progress (kit);
        if (p.state == stateFailed)
            return kit + " download stopped";
        if (p.state == stateInstalling)
            return "Finishing " + kit + "...";
        if (p.state == stateDownloading)
        {
            progress = fractionOf (p);
            // An installed version, zero or above, makes the download an update. At 0.42 the line
            // ends in "42%".
            return (processor.kitContentVersion (kit) >= 0 ? "Updating " : "Downloading ") + kit + " " +
                   percentOf (progress);
        }
    }
    // A pass of its own, so that a paused kit early in the list does not hide a running one
    // further down. A kit that merely waits its turn is not called paused.
    for (const auto& kit : kits)
    {
        const auto p = service->progress (kit);
        if (p.state != stateFinished && !service->isQueuedWaiting (kit))
            return kit + " download paused at " + percentOf (fractionOf (p));
    }
    // One update is named; several share a general line.
    if (const auto updates = processor.undismissedKitUpdates(); updates.size() == 1)
        return updates.front() + " update available";
    else if (updates.size() > 1)
        return "Kit updates available";
    if (const auto app = processor.appUpdate(); app && processor.hasUndismissedAppUpdate())
    {
        if (link != nullptr)
            *link = app->url;
        return "Kiru Vazez update available";
    }
    return {};
}
} // namespace kiru
