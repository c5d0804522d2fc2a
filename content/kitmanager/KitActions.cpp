// What the user does on the Kit Manager page: ticking kits, the main button, a kit's menu, the
// two confirmations, locating kit files, changing the kits folder, the buttons of the wanted
// kit's card and of the manual page. Each changes state through the processor or the kit
// downloads, reports a problem as the page message and updates the page. Asynchronous answers
// hold a weak reference to the page and do nothing once it is gone.
#include "content/kitmanager/KiruContentPanel.h"

#include "content/downloads/KitDownloads.h"
#include "content/kitmanager/KitWidgets.h"
#include "core/platform/OpenFolder.h"
#include "editor/look/Dialog.h"
#include "editor/menu/MenuShow.h"
#include "product/processor/KiruProcessor.h"

namespace kiru
{
namespace
{
// Opaque red handed to each dialog built by askDestructive, so cancelling a download and removing
// a kit ask in the same colour.
constexpr juce::uint32 destructiveColour = 0xffd0605a;

// The file manager shows the kit's folder; a kit inside a folder of its own shows that folder.
void showInFiles (const juce::File& description)
{
    halvek::platform::openFolder (description.getParentDirectory());
}
} // namespace

// A record's progress is negative while the kit has no download, so 0.0 already counts: a download
// that has not received anything yet is still running. A paused one keeps its progress and is told
// apart by its flag.
bool KiruContentPanel::isAnyDownloadRunning()
{
    for (const auto& tile : tiles)
        if (const auto& t = tile->record(); t.progress >= 0.0f && !t.paused)
            return true;
    return false;
}

// An error counts only if its record carries advice and the kit did not merely fail to load.
// mainAction uses this to offer "Try again" in place of "Download selected".
bool KiruContentPanel::hasRetryableError()
{
    for (const auto& tile : tiles)
        if (const auto& t = tile->record(); t.showsError && !t.loadFailed && t.advice.isNotEmpty())
            return true;
    return false;
}

// Reduces all tiles to one action, tested in order of priority. With one kit running and another
// paused the answer is pauseDownloads; resumeDownloads comes up only once nothing runs. mainLabel
// and onMainButton both ask here, so the button's text and its effect agree as long as new cases
// are added to all three.
KiruContentPanel::MainAction KiruContentPanel::mainAction()
{
    bool running = false, paused = false, offered = false;
    for (const auto& tile : tiles)
    {
        const auto& t = tile->record();
        running = running || (t.progress >= 0.0f && !t.paused);
        paused = paused || (t.progress >= 0.0f && t.paused);
        offered = offered || (t.downloadable && t.selected);
    }
    if (running)
        return pauseDownloads;
    if (paused)
        return resumeDownloads;
    // A missing kit list takes over the button only when there is no usable kit and the page is
    // not started or is in its welcome state. Otherwise the checks below still decide, so a user
    // with a working kit can reach "Done".
    if (downloads().listState() == KitDownloads::unavailable && !hasUsableKit() && (!started || welcomeFlag))
        return tryAgain;
    // A retryable error wins over ticked kits: with one of each the button reads "Try again", and
    // downloadSelected then handles the ticked ones as well.
    if (offered || hasRetryableError())
        return hasRetryableError() ? tryAgain : downloadKits;
    if (mayClose())
        return done;
    return nothingSelected;
}

// Every action but downloadKits has a fixed text. That one leaves the switch and is worded by what
// is ticked: two updates give "Update selected", while one update and one new kit give "Download
// selected".
juce::String KiruContentPanel::mainLabel()
{
    switch (mainAction())
    {
    case pauseDownloads:
        return "Pause downloads";
    case resumeDownloads:
        return "Resume downloads";
    case tryAgain:
        return "Try again";
    case done:
        return "Done";
    case nothingSelected:
        return "Download selected";
    case downloadKits:
        break;
    }
    int offered = 0, updates = 0;
    for (const auto& tile : tiles)
        if (const auto& t = tile->record(); t.downloadable && t.selected)
        {
            ++offered;
            updates += t.updateAvailable ? 1 : 0;
        }
    return offered > 0 && updates == offered ? "Update selected" : "Download selected";
}

// The action is worked out again at the click instead of being remembered from the last label, so
// it follows the tiles' present records.
void KiruContentPanel::onMainButton()
{
    switch (mainAction())
    {
    case pauseDownloads:
        pauseAll();
        return;
    case tryAgain:
        // The list is asked for again only if it is unavailable. After a failed kit download the
        // list is still there, and downloadSelected alone does the retry.
        if (downloads().listState() == KitDownloads::unavailable)
            downloads().retryList();
        downloadSelected();
        return;
    case downloadKits:
    // Resuming shares this path because downloadSelected picks up paused downloads too. It
    // therefore also starts kits that are ticked but not yet begun.
    case resumeDownloads:
        downloadSelected();
        return;
    case done:
        close();
        return;
    case nothingSelected:
        return;
    }
}

// startDownload and removeKit return their problem as text, and an empty text means there is none.
// In that case a message already on the page is left alone. Kind 2 paints as a problem, and the
// kit's name is the key that ties the message to its tile.
void KiruContentPanel::reportKitProblem (const juce::String& kit, const juce::String& text)
{
    if (text.isNotEmpty())
        showMessage (text, 2, kit);
}

void KiruContentPanel::downloadSelected()
{
    for (const auto& tile : tiles)
    {
        // Taken by value, so the kit's name and flags stay as they were while the calls below
        // change the download's state.
        const auto t = tile->record();
        // Two kinds of tile pass: a ticked one that can be downloaded, and a paused download
        // whether ticked or not. Running downloads and kits with nothing to fetch are skipped.
        if (!((t.downloadable && t.selected) || (t.progress >= 0.0f && t.paused)))
            continue;
        // A kit whose files failed to load goes through removeKit with true, where the user's own
        // "Remove" passes false. The others start or resume through the same startDownload call.
        reportKitProblem (t.kit, t.loadFailed ? processor.removeKit (t.kit, true)
                                              : downloads().startDownload (t.kit));
    }
    update();
}

// Queued downloads are paused as well, since a progress of 0.0 passes the test.
void KiruContentPanel::pauseAll()
{
    for (const auto& tile : tiles)
        if (const auto t = tile->record(); t.progress >= 0.0f && !t.paused)
            downloads().pause (t.kit);
    update();
}

// unselectedKits holds the exceptions, so a kit missing from it counts as ticked. Unticking adds
// the name and ticking erases it.
void KiruContentPanel::toggleSelected (const juce::String& kit)
{
    // A kit still waiting in the queue with nothing received can be dropped without a question,
    // because no data is lost. It is also recorded as unticked, or it would be offered again at
    // once.
    if (downloads().isQueuedWaiting (kit) && downloads().progress (kit).done <= 0)
    {
        downloads().cancel (kit);
        unselectedKits.insert (kit);
    }
    else if (unselectedKits.erase (kit) != 0)
    {
        // erase returned 1, so the kit has just been ticked. If other downloads are under way it
        // joins them now; otherwise it waits for the main button.
        if (isAnyDownloadRunning())
            reportKitProblem (kit, downloads().startDownload (kit));
    }
    else
        unselectedKits.insert (kit);
    update();
}

// The menu shows the actions the tile offers at this moment. The list is copied into the callback,
// so the chosen number still refers to the entries the user saw, even if the tile changes while
// the menu is open.
void KiruContentPanel::openKitMenu (const juce::String& kit, juce::Component& anchor)
{
    const auto actions = tileFor (kit).actions;
    juce::PopupMenu menu;
    for (int i = 0; i < actions.size(); ++i)
    {
        juce::PopupMenu::Item item (actions[i]);
        // Ids start at 1 because a popup menu reports 0 when it is dismissed. The third entry,
        // index 2, gets id 3 and is read back as actions[2].
        item.itemID = i + 1;
        if (actions[i] == "Cancel" || actions[i] == "Remove from this computer")
            item.colour = juce::Colour (problemColour);
        menu.addItem (item);
    }
    halvek::detail::showMenu (std::move (menu), &anchor, false,
                              [page = juce::WeakReference<KiruContentPanel> (this), kit, actions] (int chosen)
                              {
                                  if (page != nullptr && chosen > 0 && chosen <= actions.size())
                                      page->runMenu (kit, actions[chosen - 1]);
                              });
}

// Entries are matched by their exact text, so a wording changed where the tile's actions are built
// must change here and in openKitMenu's colouring too. Unknown text only refreshes the page. The
// confirmations and the file chooser answer later and call update themselves.
void KiruContentPanel::runMenu (const juce::String& kit, const juce::String& entry)
{
    if (entry == "Pause")
        downloads().pause (kit);
    else if (entry == "Resume")
        reportKitProblem (kit, downloads().startDownload (kit));
    else if (entry == "Cancel")
        confirmCancel (kit);
    else if (entry == "Locate...")
        locateKit (kit);
    else if (entry == "Show in Files")
        showInFiles (juce::File (processor.kitDescriptionPath (kit)));
    else if (entry == "Remove from this computer")
        confirmRemove (kit);
    update();
}

void KiruContentPanel::confirmCancel (const juce::String& kit)
{
    auto* host = dialogHost ? dialogHost() : nullptr;
    // Capturing the bare pointer is fine for this lambda because it runs only before confirmCancel
    // returns. The dialog's answer comes later and gets its page from askDestructive.
    const auto cancelNow = [this, kit]
    {
        downloads().cancel (kit);
        unselectedKits.insert (kit);
        update();
    };
    // With nothing received there is nothing to lose, so the question is skipped. It is also
    // skipped when no component can host the dialog.
    if (host == nullptr || downloads().progress (kit).done <= 0)
    {
        cancelNow();
        return;
    }
    askDestructive (*host, "Cancel the " + kit + " download?", "You'll lose what's downloaded so far.",
                    "Cancel download", "Keep downloading",
                    [kit] (KiruContentPanel& page)
                    {
                        page.downloads().cancel (kit);
                        page.unselectedKits.insert (kit);
                        page.update();
                    });
}

void KiruContentPanel::confirmRemove (const juce::String& kit)
{
    auto* host = dialogHost ? dialogHost() : nullptr;
    // Unlike cancelling, removal never goes ahead unasked: without a host for the question nothing
    // happens.
    if (host == nullptr)
        return;
    const juce::File description (processor.kitDescriptionPath (kit));
    askDestructive (*host, "Remove " + kit + " from this computer?",
                    "This frees up " + KitDownloads::formatSize (description.getSize()) +
                        ". You can download it again any time.",
                    "Remove", "Keep",
                    [kit] (KiruContentPanel& page)
                    {
                        page.reportKitProblem (kit, page.processor.removeKit (kit, false));
                        page.update();
                    });
}

// A question over the page whose confirming button is drawn as destructive; `onConfirm` runs only
// when it is confirmed while the page still exists.
void KiruContentPanel::askDestructive (juce::Component& host, const juce::String& title,
                                       const juce::String& message, const juce::String& confirm,
                                       const juce::String& keep,
                                       std::function<void (KiruContentPanel&)> onConfirm)
{
    auto dialog = halvek::makeConfirmDialog (title, message, confirm, keep);
    dialog->destructiveColour = juce::Colour (destructiveColour);
    halvek::Dialog::showOverlay (&host, std::move (dialog),
                                 [page = juce::WeakReference<KiruContentPanel> (this),
                                  onConfirm = std::move (onConfirm)] (halvek::Dialog::Result r)
                                 {
                                     // The reference is tested first, since the dialog can outlive
                                     // the page. Closing it in any way other than confirming
                                     // leaves everything as it was.
                                     if (page != nullptr && r.confirmed)
                                         onConfirm (*page);
                                 },
                                 {0.65f, false});
}

// Every file and folder question goes through here. When runChooser is set it receives the chooser
// and the callback in place of the system dialog. That path adds no check of the page, which is
// why callers put their own weak reference into `done`.
void KiruContentPanel::openChooser (std::unique_ptr<juce::FileChooser> next, int flags,
                                    std::function<void (const juce::File&)> done)
{
    if (runChooser)
    {
        runChooser (std::move (next), flags, std::move (done));
        return;
    }
    chooser = std::move (next); // replaces (and closes) a chooser still open
    // The chooser is kept in a member because it must live until its asynchronous answer arrives.
    // Cancelling yields an empty File, which is filtered out here, so `done` sees only a real
    // choice.
    chooser->launchAsync (
        flags,
        [page = juce::WeakReference<KiruContentPanel> (this), done] (const juce::FileChooser& fc)
        {
            if (page != nullptr && fc.getResult() != juce::File())
                done (fc.getResult());
        });
}

void KiruContentPanel::locateKit (const juce::String& kit)
{
    openChooser (
        std::make_unique<juce::FileChooser> ("Locate " + kit, processor.product_.kitsFolder, "*.hkit"),
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [page = juce::WeakReference<KiruContentPanel> (this), kit] (const juce::File& file)
        {
            if (page != nullptr)
                page->adoptLocatedKit (kit, file);
        });
}

// The name must match exactly, capitals included, and is compared first, so another kit's file
// never reaches adoptKitFile. A wrong name and a refused file give the same message; success
// clears whatever message was showing.
void KiruContentPanel::adoptLocatedKit (const juce::String& kit, const juce::File& file)
{
    if (file.getFileName() == kit + ".hkit" && processor.adoptKitFile (file))
        showMessage ({}, 0, {});
    else
        showMessage ("Please locate " + kit + ".hkit", 2, kit);
    update();
}

// The member function pointer lets the manual page and the folder link share one dialog and differ
// only in what they do with the folder.
void KiruContentPanel::chooseFolder (const juce::String& title,
                                     void (KiruContentPanel::*adopt) (const juce::File&))
{
    openChooser (std::make_unique<juce::FileChooser> (title, downloads().currentKitsFolder()),
                 juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                 [page = juce::WeakReference<KiruContentPanel> (this), adopt] (const juce::File& folder)
                 {
                     if (page != nullptr)
                         (page.get()->*adopt) (folder);
                 });
}

void KiruContentPanel::locateManually()
{
    chooseFolder ("Locate the folder with your kit files", &KiruContentPanel::adoptManualFolder);
}

void KiruContentPanel::adoptManualFolder (const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    // adoptKitFolder returns how many kits it took. One is enough to clear the message; with none,
    // the key "manual" makes paintManual show the text under the kits' status row.
    if (processor.adoptKitFolder (folder) > 0)
        showMessage ({}, 0, {});
    else
        showMessage ("No kit files in that folder", 2, "manual");
    update();
}

void KiruContentPanel::changeFolder()
{
    // The folder must not move under a download that is being written, so a busy state is answered
    // with a message before any dialog opens.
    if (downloads().isBusy())
    {
        showMessage ("You can't change the folder while downloading.", 2, "folder");
        return;
    }
    chooseFolder ("Choose a folder for your Kiru Vazez kits", &KiruContentPanel::adoptKitsFolder);
}

// The checks run from cheapest to final, and nothing changes until all have passed. Only a folder
// that the downloads accept is passed on to the processor, which keeps the two on the same folder.
void KiruContentPanel::adoptKitsFolder (const juce::File& folder)
{
    if (!folder.isDirectory())
        return;
    if (!folderIsWritable (folder))
    {
        showMessage ("Kiru Vazez can't save to that folder. Pick another one.", 2, "folder");
        return;
    }
    if (downloads().setKitsFolder (folder))
    {
        processor.setKitsFolder (folder);
        update();
    }
}

void KiruContentPanel::onOverlayButton (const juce::String& label)
{
    // A copy, so the name stays the same through calls that may change wantedKit.
    const auto w = wantedKit;
    if (label == "Back")
    {
        finish();
        return;
    }
    if (label == "Manage Kits")
    {
        // The wanted kit is ticked before the manager opens, even if the user had unticked it
        // earlier.
        unselectedKits.erase (w);
        present();
        return;
    }
    if (label == "Download")
        reportKitProblem (w, tileFor (w).loadFailed ? processor.removeKit (w, true)
                                                    : downloads().startDownload (w));
    else if (label == "Resume")
        reportKitProblem (w, downloads().startDownload (w));
    else if (label == "Try again")
        downloads().retryList();
    else if (label == "Locate...")
        locateKit (w);
    update();
}

// Opening and closing the manual page both clear the message, so a problem from one page does not
// linger on the other.
void KiruContentPanel::openManualPage()
{
    manualOpen = true;
    showMessage ({}, 0, {});
    update();
}

void KiruContentPanel::closeManualPage()
{
    manualOpen = false;
    showMessage ({}, 0, {});
    update();
}

void KiruContentPanel::copyDownloadPage()
{
    juce::SystemClipboard::copyTextToClipboard (kitDownloadPage);
    // A running counter and not the time of day, so it is only good for measuring how long ago the
    // copy was made.
    copiedAt = juce::Time::getMillisecondCounterHiRes();
    update();
}

void KiruContentPanel::openKitsFolder()
{
    halvek::platform::openFolder (downloads().currentKitsFolder());
}
} // namespace kiru
