// The Kit Manager page's widgets, its modes and its update, run on every editor tick: what it
// shows is recomputed there from the processor and the kit downloads, and the layout follows
// only when something it depends on changed.
#include "content/kitmanager/KiruContentPanel.h"

#include "content/downloads/KitDownloads.h"
#include "content/kitmanager/KitPictures.h"
#include "content/kitmanager/KitWidgets.h"
#include "content/kitmanager/PageText.h"
#include "core/files/FileFacts.h"
#include "core/platform/OpenAddress.h"
#include "editor/shell/TestId.h"
#include "product/processor/KiruProcessor.h"

#include <optional>

namespace kiru
{
namespace
{
// The order counts: close selects the first usable kit and finish the last, and hasUsableKit reads
// exactly two entries.
constexpr const char* productKits[] = {"TeskGrande", "TeskGroove"};
constexpr float libraryRowWidth = 818.0f;

// Milliseconds of a running counter, not of the clock. The page's stored times are on this scale
// and start at -1.0e9, so the first periodic check is due at once.
double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

juce::Font rowFont()
{
    return page::font (false, 14.5f);
}
} // namespace

// Builds the fixed widgets once and hidden, since addChildComponent does not show a child; the
// update methods then decide what is visible. The card's buttons are the exception:
// updateOverlayButtons makes them when a card needs them.
KiruContentPanel::KiruContentPanel (KiruProcessor& p) : processor (p)
{
    closeButton = std::make_unique<Glyph> ("Close", Glyph::closeKind);
    closeButton->setTooltip ("Closes Manage Kits");
    closeButton->onClick = [this] { close(); };
    halvek::setTestId (*closeButton, "dialog.done");
    addChildComponent (*closeButton);

    for (const char* kit : productKits)
    {
        tiles.push_back (std::make_unique<TileView> (*this, kit));
        addChildComponent (*tiles.back());
    }

    changeLink = std::make_unique<Link> ("Change...", juce::Colour (0xffd4b26a), juce::Colour (0xfff0d79a));
    changeLink->onClick = [this] { changeFolder(); };
    halvek::setTestId (*changeLink, "kits.change");
    addChildComponent (*changeLink);
    pathTipBox = std::make_unique<PathTip>();
    folderMessageTip = std::make_unique<PathTip>();
    addChildComponent (*pathTipBox);
    addChildComponent (*folderMessageTip);

    mainButton = std::make_unique<Pill> ("Download selected", 17.5f);
    mainButton->onClick = [this] { onMainButton(); };
    halvek::setTestId (*mainButton, "kits.main");
    addChildComponent (*mainButton);
    manualButton = std::make_unique<Pill> ("Install manually", 17.5f);
    manualButton->icon = 7;
    manualButton->setTooltip ("How to install the kits without the download server");
    manualButton->onClick = [this] { openManualPage(); };
    halvek::setTestId (*manualButton, "kits.manual");
    addChildComponent (*manualButton);

    webLink = std::make_unique<Link> (kitDownloadPage, juce::Colour (0xffd4b26a), juce::Colour (0xfff0d79a));
    webLink->external = true;
    webLink->onClick = [] { halvek::platform::openWebAddress (kitDownloadPage); };
    halvek::setTestId (*webLink, "manual.link");
    addChildComponent (*webLink);
    copyButton = std::make_unique<Pill> ("Copy", 15.5f);
    copyButton->icon = 4;
    copyButton->onClick = [this] { copyDownloadPage(); };
    halvek::setTestId (*copyButton, "manual.copy");
    addChildComponent (*copyButton);
    folderLink = std::make_unique<Link> ("", juce::Colour (0xffd4b26a), juce::Colour (0xfff0d79a));
    folderLink->onClick = [this] { openKitsFolder(); };
    halvek::setTestId (*folderLink, "manual.folder");
    addChildComponent (*folderLink);

    steps.ink = juce::Colour (0xfff3f5f6);
    steps.accent = juce::Colour (0xffc9a04a);
    steps.titleFont = page::font (false, 15.0f);
    steps.currentFont = page::font (true, 15.0f);
    steps.detailFont = page::font (false, 13.0f);
    // The step at index 2 must stay the one that ends with the folder: updateManualPage measures
    // its title to find the room left for the folder link.
    steps.steps = {
        {"On a computer with internet, open", {}}, {"Download the kit files.", {}}, {"Copy them to", {}}};
    addChildComponent (steps);

    locateButton = std::make_unique<Pill> ("Locate...", 17.5f);
    locateButton->icon = 7;
    locateButton->onClick = [this] { locateManually(); };
    halvek::setTestId (*locateButton, "manual.locate");
    addChildComponent (*locateButton);
    backButton = std::make_unique<Pill> ("Back", 17.5f);
    backButton->accent = false;
    backButton->onClick = [this] { closeManualPage(); };
    halvek::setTestId (*backButton, "manual.back");
    addChildComponent (*backButton);

    halvek::setTestId (*this, "content");
    setWantsKeyboardFocus (true);
}

KiruContentPanel::~KiruContentPanel()
{
    if (holdingPictures)
        holdKitPictures (false);
}

// The flag pairs each hold with one release: a callback that brings no change of visibility takes
// no second hold, and the destructor gives back a hold still open.
void KiruContentPanel::visibilityChanged()
{
    if (isVisible() != holdingPictures)
    {
        holdingPictures = isVisible();
        holdKitPictures (holdingPictures);
    }
}

KitDownloads& KiruContentPanel::downloads()
{
    return *processor.downloads();
}

bool KiruContentPanel::hasUsableKit()
{
    return processor.isKitUsable (productKits[0]) || processor.isKitUsable (productKits[1]);
}

// Without a usable kit the page closes only if one was usable earlier in this panel's life
// (started) and the page is not up as the welcome.
bool KiruContentPanel::mayClose()
{
    return hasUsableKit() || (started && !welcomeFlag);
}

// Opens the manager. The wanted kit is set aside in rememberedKit, so that close can take it up
// again; the fallback belongs to that kit and is dropped when there is none.
void KiruContentPanel::present()
{
    downloads().retryList();
    shown = true;
    manualOpen = false;
    welcomeFlag = hasUsableKit() ? false : !started;
    rememberedKit = wantedKit;
    if (rememberedKit.isEmpty())
        fallbackKit.clear();
    wantedKit.clear();
    update();
}

void KiruContentPanel::close()
{
    if (!mayClose())
        return;
    shown = manualOpen = false;
    showMessage ({}, 0, {});
    // A remembered kit becomes the wanted one again, and the update below either selects it, if it
    // has become usable, or shows its card. With none remembered, an unusable current kit gives
    // way to the first usable product kit.
    if (rememberedKit.isNotEmpty())
        wantedKit = std::exchange (rememberedKit, {});
    else if (!processor.isKitUsable (processor.currentOrDefaultKit()))
    {
        for (const char* kit : productKits)
            if (processor.isKitUsable (kit))
            {
                processor.selectKit (kit);
                break;
            }
    }
    update();
}

// Three cases: while the page shows, an unusable kit is ignored and a usable one closes the page
// and is selected, without the test in mayClose; while it is closed, a usable kit is selected at
// once; otherwise the kit becomes the wanted one and its card appears.
void KiruContentPanel::requestKit (const juce::String& kit)
{
    if (shown)
    {
        if (!processor.isKitUsable (kit))
            return;
        shown = false;
        rememberedKit.clear();
        fallbackKit.clear();
        showMessage ({}, 0, {});
        processor.selectKit (kit);
    }
    else if (processor.isKitUsable (kit))
    {
        wantedKit.clear();
        processor.selectKit (kit);
    }
    else
    {
        // The kit in use now is noted as the one finish returns to, or nothing if it is not usable
        // itself.
        wantedKit = kit;
        const auto cur = processor.currentOrDefaultKit();
        fallbackKit = processor.isKitUsable (cur) ? cur : juce::String();
    }
    update();
}

// Gives up the wanted kit and moves to another: the fallback if usable, else a usable product kit
// other than the one given up, else the manager. Giving up TeskGroove with no usable fallback
// selects TeskGrande if that is usable.
void KiruContentPanel::finish()
{
    const auto givenUp = std::exchange (wantedKit, {});
    juce::String target;
    if (processor.isKitUsable (fallbackKit))
        target = fallbackKit;
    else
        for (const char* kit : productKits)
            if (givenUp != kit && processor.isKitUsable (kit))
                target = kit; // the later match wins
    fallbackKit.clear();
    if (target.isNotEmpty())
    {
        processor.selectKit (target);
        update();
    }
    else
        present();
}

// Answers from the mode the last update computed, so a change of flags counts only after the next
// update. While the manager or the manual page shows, the kit set aside by present comes before
// the processor's current one.
juce::String KiruContentPanel::kitToShow()
{
    if (mode == kitNeeded)
        return wantedKit;
    if (mode == welcome)
        return {};
    return rememberedKit.isNotEmpty() ? rememberedKit : processor.currentOrDefaultKit();
}

// Replaces the one message the page has; an empty text clears it and its key. The life is 3
// seconds for the key "folder" and 8 for others: a folder message shown at 10000 ends with the
// first update after 13000.
void KiruContentPanel::showMessage (const juce::String& text, int kind, const juce::String& key)
{
    message.text = text;
    message.kind = kind;
    message.key = text.isNotEmpty() ? key : juce::String();
    message.expiry = now() + (message.key == "folder" ? 3000.0 : 8000.0);
    repaint();
}

// Each result replaces the message before it, so of several taken in one update the last stays on
// the page. A success is shown as information (kind 0), an error as a problem (kind 2).
void KiruContentPanel::applyRemovalResults()
{
    for (const auto& [kit, error] : processor.takeRemovalResults())
        showMessage (error.isNotEmpty() ? error : juce::String ("Removed from this computer"),
                     error.isNotEmpty() ? 2 : 0, kit);
}

bool KiruContentPanel::isCurrentKitHeld (const juce::String& kit) const
{
    const auto* loaded = processor.kitHost_.current();
    return loaded != nullptr && heldKitStem.of (loaded->path) == kit;
}

// Runs while the page is closed, in an order that matters: the welcome if no kit was ever usable;
// then a wanted kit that has become usable is selected; then a current kit that is unusable or
// failed to load becomes the wanted one; last, the host is told to load the current kit. The later
// steps act only while no kit is wanted.
void KiruContentPanel::followCurrentKit (const juce::String& cur)
{
    // Once started, no look at the kits' files is needed here (the idle tick's largest cost).
    if (!started && !hasUsableKit())
    {
        shown = welcomeFlag = true;
        wantedKit.clear();
        return;
    }
    if (wantedKit.isNotEmpty() && processor.isKitUsable (wantedKit))
    {
        processor.selectKit (wantedKit);
        wantedKit.clear();
        fallbackKit.clear();
    }
    // Whether the playing kit's files are usable is looked up once: its description and files
    // are looked for by name, most of this page's cost at rest.
    std::optional<bool> curUsable;
    const auto usable = [&]
    {
        if (!curUsable.has_value())
            curUsable = processor.isKitUsable (cur);
        return *curUsable;
    };
    if (wantedKit.isEmpty() && cur.isNotEmpty())
    {
        // A tile shows a failed load only while the host reports one: the tile's derivation is
        // asked for only then.
        if (!usable())
            wantedKit = cur;
        else if (processor.kitHost_.status.load() == halvek::drums::KitHost::loadFailed &&
                 tileFor (cur).loadFailed)
            wantedKit = cur;
    }
    // A load under way is left to finish and a failed one is not started again on every tick. In
    // other states a host with no kit, or with a kit of another name, is given the current one.
    const auto status = processor.kitHost_.status.load();
    if (wantedKit.isEmpty() && status != halvek::drums::KitHost::loadingKit &&
        status != halvek::drums::KitHost::loadFailed && !isCurrentKitHeld (cur) && usable())
        processor.selectKit (cur);
}

// The open page comes before a wanted kit's card, and within the page the manual steps come before
// the welcome, so closing the manual page uncovers the form that was there before.
int KiruContentPanel::computeMode() const
{
    if (shown)
        return manualOpen ? manualInstall : welcomeFlag ? welcome : manage;
    return wantedKit.isNotEmpty() ? kitNeeded : none;
}

// The cover stands in while no page or card shows, the current kit is usable and the editor
// reports its skin as not shown yet. It lets clicks through, on itself and its children. The kit
// is looked up last, only when the cheaper tests have passed.
void KiruContentPanel::updateCover (const juce::String& cur)
{
    const bool next = mode == none && isSkinShown && !isSkinShown() && processor.isKitUsable (cur);
    if (next == covering)
        return;
    covering = next;
    setInterceptsMouseClicks (!covering, !covering);
    repaint();
}

// The order carries the data: removal results may set the message, followCurrentKit may open the
// welcome or set the wanted kit, the mode is computed from those flags, and the widgets are then
// set from the mode. An expired message is cleared before a widget reads it.
bool KiruContentPanel::update()
{
    applyRemovalResults();
    const auto cur = processor.currentOrDefaultKit();
    // Once started, the page never goes back to the welcome: the kits' files need no look.
    if (!started && hasUsableKit())
        started = true;
    if (!shown)
        followCurrentKit (cur);
    mode = computeMode();
    updateCover (cur);
    if (message.text.isNotEmpty() && now() > message.expiry)
        showMessage ({}, 0, {});
    if (!wantsPictures())
    {
        // Hidden: nothing is derived for widgets nobody sees. The update that shows the page again
        // derives everything and lays it out anew.
        for (auto& tile : tiles)
            tile->setVisible (false);
        overlayButtons.clear();
        shownOverlayRecord = {};
        layoutSignature.clear();
        dropUnheldKitPictures();
        return false;
    }

    const bool manageForm = mode == welcome || mode == manage;
    for (auto& tile : tiles)
    {
        tile->setTile (tileFor (tile->kitName()));
        tile->setVisible (manageForm);
    }
    // The free space is asked for at most every 2 seconds while a form shows, not on every tick.
    if (manageForm && now() - freeSpaceAt >= 2000.0)
    {
        freeSpaceAt = now();
        freeSpaceText = KitDownloads::formatSize (downloads().freeBytes()) + " available";
    }

    const bool closable = (manageForm || mode == manualInstall) && mayClose();
    closeButton->setVisible (closable);
    closeButton->setTooltip (downloads().isBusy() && hasUsableKit()
                                 ? "Start using Kiru Vazez while downloading your second kit"
                                 : "Close");
    updateLibraryRow();
    updateMainButton();
    manualButton->setVisible (manageForm && hasRetryableError());
    updateManualPage();

    // One digit per kit, "10" when only the first is installed. A kit that arrives or goes ends a
    // message keyed "manual" before its time; the stored text starts empty, so the first showing
    // update counts as a change too.
    if (const auto signature = installedKitsSignature(); signature != installedSignature)
    {
        installedSignature = signature;
        if (message.key == "manual")
            showMessage ({}, 0, {});
    }
    // Outside the mode kitNeeded an empty card is passed, and no tile inputs are gathered for it.
    const auto next = mode == kitNeeded ? overlay() : Overlay{};
    updateOverlayButtons (next);
    updateLayout();
    return true;
}

void KiruContentPanel::updateLibraryRow()
{
    const bool manageForm = mode == welcome || mode == manage;
    const bool folderMessage = message.text.isNotEmpty() && message.key == "folder";
    const auto folder = downloads().currentKitsFolder();
    changeLink->setVisible (manageForm && !folderMessage);
    changeLink->setTooltip ("Kits download to " + pathTip (folder.getFullPathName()));
    const auto full = tildePath (folder);
    // The path gets what the link and the two texts leave of the row: with widths of 70, 120 and
    // 128, 500 of the 818 remain.
    const float width = libraryRowWidth - (float)changeLink->idealWidth() -
                        page::textWidth ("Library location:", rowFont()) -
                        page::textWidth (freeSpaceText, rowFont());
    // fitPath can measure the text once for each character it drops, so it runs again only when
    // the path or the width has changed.
    if (full != lastFullPath || width != lastPathWidth)
    {
        lastFullPath = full;
        lastPathWidth = width;
        shownPath = fitPath (full, width);
    }
    pathTipBox->setVisible (manageForm && shownPath != full && !folderMessage);
    pathTipBox->setTooltip (pathTip (full));
    if (!(manageForm && folderMessage))
        folderMessageTip->setVisible (false);
}

void KiruContentPanel::updateMainButton()
{
    const bool manageForm = mode == welcome || mode == manage;
    mainButton->setVisible (manageForm);
    if (!manageForm)
        return;
    const auto kind = mainAction();
    // Both arrays are indexed by MainAction, whose values run from 0 to 5: pauseDownloads, 1,
    // takes the second tip and icon 2. A new action needs an entry in each, at its own number.
    static const char* const tips[] = {"Downloads the selected kits",
                                       "Pauses every download; Resume picks up where it stopped",
                                       "Picks up the paused downloads where they stopped",
                                       "Tries the download server again",
                                       "Closes Manage Kits",
                                       "Select a kit to download"};
    static const int icons[] = {1, 2, 3, 6, 0, 1};
    const auto label = mainLabel();
    if (mainButton->getButtonText() != label)
        mainButton->setButtonText (label);
    mainButton->setTooltip (tips[kind]);
    // Compared first, so that a tick with nothing new does not redraw the button.
    if (mainButton->icon != icons[kind] || mainButton->accent != (kind != pauseDownloads))
    {
        mainButton->icon = icons[kind];
        mainButton->accent = kind != pauseDownloads;
        mainButton->repaint();
    }
    mainButton->setEnabled (kind != nothingSelected);
}

void KiruContentPanel::updateManualPage()
{
    const bool manual = mode == manualInstall;
    for (juce::Component* c : {(juce::Component*)&steps, (juce::Component*)webLink.get(),
                               (juce::Component*)copyButton.get(), (juce::Component*)folderLink.get(),
                               (juce::Component*)locateButton.get(), (juce::Component*)backButton.get()})
        c->setVisible (manual);
    if (!manual)
    {
        manualWasOpen = false;
        return;
    }
    const bool focused = getPeer() != nullptr && getPeer()->isFocused();
    // The kit files are looked at again when the page opens, when the window regains focus, as
    // after copying files in another program, and otherwise every 3 seconds. windowFocused still
    // holds the previous update's answer here, so it must be set after this test.
    if (!manualWasOpen || (focused && !windowFocused) || now() - lastKitFileCheck >= 3000.0)
    {
        refreshKitFiles();
        lastKitFileCheck = now();
    }
    windowFocused = focused;
    manualWasOpen = true;

    // The button confirms a copy for 2 seconds; the update after that puts the label and icon
    // back.
    const bool copied = now() - copiedAt < 2000.0;
    const juce::String copyText = copied ? "Copied" : "Copy";
    if (copyButton->getButtonText() != copyText || copyButton->icon != (copied ? 5 : 4))
    {
        copyButton->setButtonText (copyText);
        copyButton->icon = copied ? 5 : 4;
        copyButton->repaint();
    }
    // The steps are numbered 0 to 2, so 3 lies past the last one once both kits are installed;
    // until then the first step is the current one.
    if (const int current = allKitsInstalled() ? 3 : 0; current != steps.current)
    {
        steps.current = current;
        steps.repaint();
    }
    const auto folder = downloads().currentKitsFolder();
    const auto text =
        fitPath (tildePath (folder), 636.0f - page::textWidth (steps.steps[2].title, steps.titleFont));
    if (folderLink->getButtonText() != text)
        folderLink->setButtonText (text);
    folderLink->setTooltip (pathTip (tildePath (folder)));
}

// Buttons are made anew only when the card's labels change, so they outlive the ticks in which
// just its text or progress moves. Outside the mode kitNeeded they are removed.
void KiruContentPanel::updateOverlayButtons (const Overlay& next)
{
    if (mode != kitNeeded || next.buttons != shownOverlayRecord.buttons)
    {
        overlayButtons.clear();
        if (mode == kitNeeded)
            for (const auto& label : next.buttons)
            {
                auto button = std::make_unique<Pill> (label, 16.0f);
                button->accent = label != "Back";
                // The label is captured by value: the loop's reference points into the caller's
                // card, which is gone by the time of a click.
                button->onClick = [this, label] { onOverlayButton (label); };
                halvek::setTestId (*button, "kits.popup." + label.toLowerCase());
                addAndMakeVisible (*button);
                overlayButtons.push_back (std::move (button));
            }
    }
    if (!(next == shownOverlayRecord))
        repaint();
    shownOverlayRecord = mode == kitNeeded ? next : Overlay{};
}

// Joins what the layout depends on into one text and lays out only when it differs from the last.
// It must run after the other update methods, whose results it reads. Something new that
// layoutForMode depends on needs an entry here, or the page keeps its old arrangement until
// another entry changes.
void KiruContentPanel::updateLayout()
{
    juce::StringArray parts{juce::String (mode),
                            wantedKit,
                            message.text,
                            juce::String (message.kind),
                            shownPath,
                            shownOverlayRecord.text,
                            juce::String (lastPathWidth, 3),
                            juce::String ((int)mainAction()),
                            juce::String (processor.kitHost_.status.load()),
                            covering ? "1" : "0",
                            wantsPictures() && kitPictures() != nullptr ? "1" : "0",
                            manualButton->isVisible() ? "1" : "0",
                            installedSignature,
                            folderLink->getButtonText()};
    if (const auto signature = parts.joinIntoString ("|"); signature != layoutSignature)
    {
        layoutSignature = signature;
        layoutForMode();
        repaint();
    }
}

// Has the facts cache take in both kits' files in two places, the current kits folder and the
// product's own: four files a call, which is why updateManualPage spaces the calls out.
void KiruContentPanel::refreshKitFiles()
{
    const auto cache = halvek::drums::FileFacts::instance();
    for (const char* kit : productKits)
        for (const auto& folder : {downloads().currentKitsFolder(), processor.product_.kitsFolder})
            cache->record (folder.getChildFile (juce::String (kit) + ".hkit"));
}

// Only a negative version means not installed; version 0 counts as installed.
bool KiruContentPanel::allKitsInstalled()
{
    for (const char* kit : productKits)
        if (processor.kitContentVersion (kit) < 0)
            return false;
    return true;
}

juce::String KiruContentPanel::installedKitsSignature()
{
    juce::String signature;
    for (const char* kit : productKits)
        signature << (processor.kitContentVersion (kit) >= 0 ? "1" : "0");
    return signature;
}

// The slash after the home folder is part of the test: with the home /home/user, /home/user/Kits
// becomes ~/Kits while /home/user2/Kits stays whole. An empty home or "/" is not abbreviated.
juce::String KiruContentPanel::tildePath (const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const auto path = file.getFullPathName();
    if (home.isNotEmpty() && home != "/" && (path == home || path.startsWith (home + "/")))
        return "~" + path.substring (home.length());
    return path;
}

// Keeps n characters, the odd one at the front, and puts three dots between: "abcdefgh" with n = 5
// gives "abc...gh". Spaces next to the dots are trimmed, so the result has at most n + 3
// characters; n must not exceed the text's length.
juce::String KiruContentPanel::shortenPath (const juce::String& text, int n)
{
    const int head = (n + 1) / 2;
    return text.substring (0, head).trimEnd() + "..." +
           text.substring (text.length() - (n - head)).trimStart();
}

// 87 kept characters and three dots make 90, the longest text that is shown whole.
juce::String KiruContentPanel::pathTip (const juce::String& text)
{
    return text.length() > 90 ? shortenPath (text, 87) : text;
}

// Drops one more character from the middle at a time, so the longest form that fits is found
// first. It stops at 4 kept characters even if that is still too wide, and a text of 4 or fewer
// comes back whole. Widths are in the row font, whichever widget shows the result.
juce::String KiruContentPanel::fitPath (const juce::String& text, float width)
{
    const auto font = rowFont();
    if (page::textWidth (text, font) <= width)
        return text;
    auto shown = text;
    for (int n = text.length() - 1; n >= 4; --n)
    {
        shown = shortenPath (text, n);
        if (page::textWidth (shown, font) <= width)
            break;
    }
    return shown;
}
} // namespace kiru
