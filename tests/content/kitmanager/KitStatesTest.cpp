// What a kit tile, the wanted kit's card and the page's helpers say in each situation, as a table
// of cases written from what the user must read (texts, colours, menus), apart from the code.
#include "content/downloads/KitDownloads.h"
#include "content/kitmanager/KiruContentPanel.h"

#include <gtest/gtest.h>

namespace
{
using Panel = kiru::KiruContentPanel;
using Inputs = Panel::TileInputs;
// The "MB" in the expected texts counts these units: 100 * mib reads as "100 MB". The 64-bit type
// keeps such products from overflowing an int.
constexpr juce::int64 mib = 1048576;

// A product kit the catalogue offers (100 MB, label 1.1) and this computer does not have.
Inputs offered()
{
    // The base of the other builders, so a case states just what differs from it. In the cases
    // below, listState 1 reads as still checking, 2 as a list that has arrived and 3 as a list
    // that failed to load.
    Inputs in;
    in.kit = "TeskGrande";
    in.hasEntry = true;
    in.entryLabel = "1.1";
    in.entryBytes = 100 * mib;
    in.entryVersion = 26;
    in.listState = 2;
    in.catalogueHost = "content.halvek.example";
    in.bytesStillNeeded = 100 * mib;
    return in;
}

// The defaults match the label 1.1 and version 26 of the offered entry, so calling it without
// arguments gives an up-to-date kit. Passing an older label or version makes it one with an update
// waiting.
Inputs installed (const juce::String& label = "1.1", int version = 26)
{
    auto in = offered();
    in.installedVersion = version;
    in.installedLabel = label;
    in.installedSize = 2 * mib;
    in.packed = true;
    // Less than the entry's 100 MB, so a tile that shows "40 MB" for an update proves that it
    // reads the bytes still needed and not the entry's full size.
    in.bytesStillNeeded = 40 * mib;
    return in;
}

// The state numbers as the cases use them: 0 waiting, 1 transferring, 2 paused, 3 finishing and 5
// failed. The entry stays at 100 MB whatever total is passed.
Inputs downloading (int state, juce::int64 done, juce::int64 total)
{
    auto in = offered();
    in.unfinished = true;
    in.downloadState = state;
    in.done = done;
    in.total = total;
    return in;
}

// In this table, states 1 and 2 are downloadable and 3, 4 and 5 are not. State 3 is a kit on its
// way and carries a progress from 0 to 1; the other states have -1, which stands for no progress.
// State 4 is installed, and 5 covers kits that can't be fetched now, such as one being removed.
struct Case
{
    const char* name;
    Inputs in;
    int state;
    juce::String status, sizeText;
    juce::uint32 colour;
    float progress;
    juce::StringArray actions;
    bool downloadable;
};

std::vector<Case> cases()
{
    const auto neutral = Panel::neutralColour, problem = Panel::problemColour,
               attention = Panel::attentionColour, ok = Panel::installedColour;
    std::vector<Case> table;
    // With a total of 0 there is no fraction to show: the tile stays in state 1, takes its size
    // from the entry and offers Cancel alone.
    auto queued = downloading (0, 0, 0);
    queued.queuedWaiting = true;
    table.push_back ({"queued", queued, 1, "Queued", "100 MB", neutral, -1.0f, {"Cancel"}, true});
    // The same wait with 50 of 100 MB already here counts as a download under way: the progress is
    // 0.5, the size text goes and Pause appears.
    auto queuedAgain = downloading (0, 50 * mib, 100 * mib);
    queuedAgain.queuedWaiting = true;
    table.push_back (
        {"queued with bytes", queuedAgain, 3, "Queued", "", neutral, 0.5f, {"Pause", "Cancel"}, false});
    table.push_back ({"transferring",
                      downloading (1, 52428800, 104857600),
                      3,
                      "50%, 50 of 100 MB",
                      "",
                      neutral,
                      0.5f,
                      {"Pause", "Cancel"},
                      false});
    // The total is exactly 1 GiB, so both numbers switch to GB with two decimals: 268435456 /
    // 1073741824 = 0.25.
    table.push_back ({"transferring in GB",
                      downloading (1, 268435456, 1073741824),
                      3,
                      "25%, 0.25 of 1.00 GB",
                      "",
                      neutral,
                      0.25f,
                      {"Pause", "Cancel"},
                      false});
    // The unit follows the exact byte count, not the rounded one. 1073741823 bytes round to 1024
    // MB but are still below a GiB, so the text stays in MB.
    table.push_back ({"one byte short of a GiB",
                      downloading (1, 0, 1073741823),
                      3,
                      "0%, 0 of 1024 MB",
                      "",
                      neutral,
                      0.0f,
                      {"Pause", "Cancel"},
                      false});
    table.push_back ({"paused",
                      downloading (2, 25 * mib, 100 * mib),
                      3,
                      "Paused at 25%",
                      "",
                      neutral,
                      0.25f,
                      {"Resume", "Cancel"},
                      false});
    // The tile shortens this text and leaves out the figures. The card for the same situation
    // shows it in full.
    auto noRoom = downloading (2, 25 * mib, 100 * mib);
    noRoom.resumeError = "Not enough free space: needs 75 MB, 10 MB free";
    table.push_back ({"paused for lack of space",
                      noRoom,
                      3,
                      "Paused. Not enough free space.",
                      "",
                      neutral,
                      0.25f,
                      {"Resume", "Cancel"},
                      false});
    // All the bytes are here, yet the tile stays in state 3 and the kit is not called installed.
    table.push_back ({"finishing",
                      downloading (3, 100 * mib, 100 * mib),
                      3,
                      "Finishing up...",
                      "",
                      neutral,
                      1.0f,
                      {"Pause", "Cancel"},
                      false});
    table.push_back ({"up to date",
                      installed(),
                      4,
                      "Installed, up to date",
                      "2 MB",
                      ok,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      false});
    // An unpacked kit loses the Remove action, so the menu cannot delete it. With no entry to
    // compare against, its empty label does not make it look out of date.
    auto source = installed ("", 26);
    source.packed = false;
    source.hasEntry = false;
    table.push_back (
        {"source kit", source, 4, "Installed, up to date", "2 MB", ok, -1.0f, {"Show in Files"}, false});
    // Same content version, older label: the label difference alone is enough for an update.
    table.push_back ({"update available",
                      installed ("1.0"),
                      1,
                      "Update available",
                      "40 MB",
                      attention,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      true});
    // Here the labels agree and version 25 is behind the entry's 26, which is also enough for an
    // update.
    table.push_back ({"older content version",
                      installed ("1.1", 25),
                      1,
                      "Update available",
                      "40 MB",
                      attention,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      true});
    table.push_back ({"newer label of an older version is no update",
                      []
                      {
                          // Installed version 26 is ahead of the entry's 25, so the differing
                          // labels 1.0 and 1.1 must not offer a step backwards. The lambda is
                          // called on the spot to change one field inside the row.
                          auto in = installed ("1.0");
                          in.entryVersion = 25;
                          return in;
                      }(),
                      4,
                      "Installed, up to date",
                      "2 MB",
                      ok,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      false});
    // A failed download drops its progress even though 10 of 100 MB arrived, and the failure's own
    // text becomes the status.
    auto failed = downloading (5, 10 * mib, 100 * mib);
    failed.failure = "The connection dropped";
    failed.errorKind = 13;
    table.push_back (
        {"failed", failed, 1, "The connection dropped", "", problem, -1.0f, {"Locate..."}, true});
    // No failure text and no error kind are set, so the tile must fall back on a general sentence
    // and not show an empty line.
    auto silent = downloading (5, 0, 100 * mib);
    table.push_back ({"failed without text",
                      silent,
                      1,
                      "The download stopped. Try again.",
                      "",
                      problem,
                      -1.0f,
                      {"Locate..."},
                      true});
    // The space problem already names both sizes, so the separate size text is left empty. The kit
    // still counts as downloadable.
    auto full = offered();
    full.freeSpaceProblem = "Not enough free space: needs 100 MB, 10 MB free";
    table.push_back ({"not enough space",
                      full,
                      1,
                      "Not enough free space: needs 100 MB, 10 MB free",
                      "",
                      problem,
                      -1.0f,
                      {"Locate..."},
                      true});
    // The failed list supplies the text: the catalogue's host name is put into the sentence for
    // error kind 2. Without an entry there is nothing to download, hence state 5.
    auto noList = offered();
    noList.hasEntry = false;
    noList.listState = 3;
    noList.listErrorKind = 2;
    table.push_back ({"catalogue unavailable",
                      noList,
                      5,
                      "content.halvek.example can't be found",
                      "",
                      problem,
                      -1.0f,
                      {"Locate..."},
                      false});
    // Starts from the failed list above and changes the kind, so the HTTP status in brackets is
    // what this row adds.
    auto refused = noList;
    refused.listErrorKind = 8;
    refused.listHttpStatus = 403;
    table.push_back ({"catalogue refused",
                      refused,
                      5,
                      "The download server refused this computer (403)",
                      "",
                      problem,
                      -1.0f,
                      {"Locate..."},
                      false});
    // The path alone does not tell a missing drive from a missing file; this flag does. The next
    // row sets a path without it and reads "Can't find this kit". Both can still be downloaded
    // again.
    auto absent = offered();
    absent.located = "/media/me/usb/TeskGrande.hkit";
    absent.locatedOnAbsentVolume = true;
    table.push_back ({"located on an absent drive",
                      absent,
                      1,
                      "Connect the drive with your kit(s)",
                      "100 MB",
                      attention,
                      -1.0f,
                      {"Locate..."},
                      true});
    auto moved = offered();
    moved.located = "/home/me/Kits/TeskGrande.hkit";
    table.push_back ({"located file gone",
                      moved,
                      1,
                      "Can't find this kit",
                      "100 MB",
                      attention,
                      -1.0f,
                      {"Locate..."},
                      true});
    table.push_back (
        {"ready", offered(), 1, "Ready to download", "100 MB", attention, -1.0f, {"Locate..."}, true});
    // Unticking removes the status line but not the size, and the kit stays downloadable so that
    // it can be ticked again.
    auto unticked = offered();
    unticked.unticked = true;
    table.push_back ({"unticked", unticked, 2, "", "100 MB", attention, -1.0f, {"Locate..."}, true});
    auto checking = offered();
    checking.hasEntry = false;
    checking.listState = 1;
    table.push_back ({"no catalogue yet",
                      checking,
                      5,
                      "Checking for downloads...",
                      "",
                      neutral,
                      -1.0f,
                      {"Locate..."},
                      false});
    // Differs from the row above in listState alone: once the list has arrived, a missing entry is
    // an answer and no longer a wait.
    auto none = checking;
    none.listState = 2;
    table.push_back ({"no entry for this version",
                      none,
                      5,
                      "No download for this version",
                      "",
                      neutral,
                      -1.0f,
                      {"Locate..."},
                      false});
    auto broken = installed();
    // Both flags are set, and the failed load outranks the matching version: a kit that would read
    // as up to date becomes downloadable again.
    broken.currentKit = broken.hostLoadFailed = true;
    table.push_back ({"load failed",
                      broken,
                      1,
                      "Kit failed to load. Please download again.",
                      "",
                      problem,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      true});
    // Removal outranks the installed state. The empty menu keeps the user from starting another
    // action on a kit that is going away.
    auto removing = installed();
    removing.removing = true;
    table.push_back ({"being removed", removing, 5, "Removing...", "", neutral, -1.0f, {}, false});
    auto keyed = offered();
    // The message names the same kit as the tile, and it replaces "Ready to download" in the
    // problem colour.
    keyed.message = {"Still being removed. Try again in a moment.", 2, "TeskGrande", 0};
    table.push_back ({"message of the kit",
                      keyed,
                      1,
                      "Still being removed. Try again in a moment.",
                      "",
                      problem,
                      -1.0f,
                      {"Locate..."},
                      true});
    // The counterpart of the row above: the same message and a space warning on an up-to-date kit
    // change nothing.
    auto upToDateIgnoresMessage = installed();
    upToDateIgnoresMessage.message = keyed.message;
    upToDateIgnoresMessage.freeSpaceProblem = "Not enough free space: needs 1 MB, 1 MB free";
    table.push_back ({"an installed kit shows no message or space warning",
                      upToDateIgnoresMessage,
                      4,
                      "Installed, up to date",
                      "2 MB",
                      ok,
                      -1.0f,
                      {"Show in Files", "Remove from this computer"},
                      false});
    return table;
}
} // namespace

TEST (KitStatesTest, EachSituationReadsAsTheUserMustSeeIt)
{
    for (const auto& c : cases())
    {
        // Every row runs through the same checks, so without the trace a failure would not say
        // which situation it belongs to.
        SCOPED_TRACE (c.name);
        const auto t = Panel::makeTile (c.in);
        EXPECT_EQ (t.state, c.state);
        EXPECT_EQ (t.status, c.status);
        EXPECT_EQ (t.sizeText, c.sizeText);
        // Compared as hex text so that a mismatch prints readable colour digits and not a large
        // decimal number.
        EXPECT_EQ (juce::String::toHexString ((juce::int64)t.statusColour),
                   juce::String::toHexString ((juce::int64)c.colour));
        // Allows for rounding in the last bits, since fractions such as 0.1 have no exact float
        // value.
        EXPECT_FLOAT_EQ (t.progress, c.progress);
        EXPECT_EQ (t.actions, c.actions);
        EXPECT_EQ (t.downloadable, c.downloadable);
    }
}

TEST (KitStatesTest, AFailedDownloadOffersTheAdviceOfItsErrorKind)
{
    const std::pair<int, const char*> advice[] = {
        {1, "Check that this computer is online, then try again."},
        {2, "Check the internet connection. A firewall or filter can also block the name."},
        {3, "Try again. On a slow or busy connection, try later."},
        {4, "This computer's date and time look wrong. Set them right and try again."},
        {5, "Security software that scans web traffic can cause this. Check its settings, or try another "
            "network."},
        {6, "Ask whoever runs your network, or try another network."},
        {7, "A firewall or VPN may be blocking it. Try another network."},
        {8, "A VPN or some networks can be blocked. Try without the VPN, or another network."},
        {9, "Contact support with Save Machine Info."},
        {10, "Try again later."},
        {11, "A Wi-Fi sign-in or proxy page may be in the way. Open a web page to sign in, then try again."},
        {12, "Update Kiru Vazez."},
        {13, "Try again. A steady connection helps with large kits."},
    };
    // The same input goes through makeTile and makeOverlay, so the tile and the card cannot drift
    // apart in the advice they give for a kind.
    for (const auto& [kind, text] : advice)
    {
        auto in = downloading (5, 0, 100 * mib);
        in.errorKind = kind;
        // The title differs for each kind, which shows that it is passed through and not looked up
        // from the kind.
        in.failure = "title of kind " + juce::String (kind);
        const auto t = Panel::makeTile (in);
        EXPECT_EQ (t.advice, text) << kind;
        EXPECT_TRUE (t.showsError);
        EXPECT_EQ (t.status, in.failure);
        const auto card = Panel::makeOverlay (in);
        // The title carries no full stop of its own; the card adds one and puts the advice on a
        // second line.
        EXPECT_EQ (card.text, in.failure + ".\n" + text);
        EXPECT_EQ (card.buttons, (juce::StringArray{"Back", "Download"}));
    }
}

TEST (KitStatesTest, TheWantedKitsCardSaysWhatToDoNext)
{
    // The card has its own texts for the situations the tiles show, so its expectations are kept
    // apart. A progress of -1 again means that none is shown.
    struct CardCase
    {
        const char* name;
        Inputs in;
        juce::String text;
        juce::StringArray buttons;
        float progress;
    };
    // 10 of 100 MB gives progress 0.1, but while another kit is ahead the text explains the wait
    // and gives no percentage.
    auto queued = downloading (0, 10 * mib, 100 * mib);
    queued.queuedWaiting = true;
    auto paused = downloading (2, 30 * mib, 100 * mib);
    auto noRoom = paused;
    noRoom.resumeError = "Not enough free space: needs 70 MB, 1 MB free";
    auto broken = installed();
    broken.currentKit = broken.hostLoadFailed = true;
    // The list failed here, not a download, so the card offers "Try again" in place of "Download".
    // It still uses the advice for kind 7.
    auto noList = offered();
    noList.hasEntry = false;
    noList.listState = 3;
    noList.listErrorKind = 7;
    auto absent = offered();
    absent.located = "/media/me/usb/TeskGrande.hkit";
    absent.locatedOnAbsentVolume = true;
    auto moved = offered();
    // The card names the folder the file was in, /srv/kits, and leaves out the file name, which
    // tells the user where to look.
    moved.located = "/srv/kits/TeskGrande.hkit";
    auto full = offered();
    full.freeSpaceProblem = "Not enough free space: needs 100 MB, 1 MB free";
    // The list has arrived but has no entry. The card keeps the sentence of an offered kit and
    // loses the "Manage Kits" button, as there is nothing to fetch there.
    auto unlisted = offered();
    unlisted.hasEntry = false;
    const CardCase table[] = {
        {"downloading", downloading (1, 50 * mib, 100 * mib), "Downloading 50%", {"Back"}, 0.5f},
        {"finishing", downloading (3, 100 * mib, 100 * mib), "Finishing up...", {"Back"}, 1.0f},
        {"waiting", queued, "Starts when the other kit is done", {"Back"}, 0.1f},
        {"paused", paused, "Paused at 30%", {"Back", "Resume"}, 0.3f},
        {"paused for lack of space", noRoom, noRoom.resumeError, {"Back", "Resume"}, 0.3f},
        {"load failed",
         broken,
         "This kit couldn't load. Download it again to fix it.",
         {"Back", "Download"},
         -1.0f},
        {"catalogue unavailable",
         noList,
         "Couldn't connect to the download server.\nA firewall or VPN may be blocking it. Try another "
         "network.",
         {"Back", "Try again"},
         -1.0f},
        {"drive not connected",
         absent,
         "The drive with this kit isn't connected.",
         {"Back", "Locate...", "Download"},
         -1.0f},
        {"file gone",
         moved,
         "Can't find this kit in /srv/kits. Locate it or download it again.",
         {"Back", "Locate...", "Download"},
         -1.0f},
        {"offered",
         offered(),
         "This kit is yours. Download it to start playing.",
         {"Back", "Manage Kits"},
         -1.0f},
        {"offered without room", full, full.freeSpaceProblem, {"Back", "Manage Kits"}, -1.0f},
        {"nothing to offer", unlisted, "This kit is yours. Download it to start playing.", {"Back"}, -1.0f},
    };
    for (const auto& c : table)
    {
        SCOPED_TRACE (c.name);
        const auto card = Panel::makeOverlay (c.in);
        EXPECT_EQ (card.text, c.text);
        EXPECT_EQ (card.buttons, c.buttons);
        EXPECT_FLOAT_EQ (card.progress, c.progress);
    }
}

TEST (KitStatesTest, PathsAreShortenedInTheMiddleAndTheHomeIsATilde)
{
    // The number counts the characters kept, not the dots: 5 are split into 3 from the front and 2
    // from the back, giving 8 in all.
    EXPECT_EQ (Panel::shortenPath ("abcdefghij", 5), "abc...ij");
    // Keeping 8 takes "ab  " from the front and " hij" from the back; the blanks that would touch
    // the dots are then trimmed, so fewer than 8 letters remain.
    EXPECT_EQ (Panel::shortenPath ("ab  cdefg  hij", 8), "ab...hij") << "blanks next to the dots go";
    const auto longPath = juce::String::repeatedString ("x", 95);
    // 95 characters are over the limit, so 87 are kept and the three dots bring the tip to 90.
    EXPECT_EQ (Panel::pathTip (longPath).length(), 87 + 3);
    EXPECT_EQ (Panel::pathTip ("/short"), "/short");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // getChildFile just builds a path, so this needs no Kits folder in the home of whoever runs
    // the test.
    EXPECT_EQ (Panel::tildePath (home.getChildFile ("Kits")), "~/Kits");
    EXPECT_EQ (Panel::tildePath (juce::File ("/srv/kits")), "/srv/kits");
    EXPECT_EQ (Panel::fitPath ("/srv/kits", 1000.0f), "/srv/kits");
    // The limit here is a width and not a number of characters, so the test looks for the dots and
    // a clearly shorter text than the 47 characters given, not for one exact result.
    const auto fitted = Panel::fitPath ("/a/very/long/folder/name/that/does/not/fit/here", 60.0f);
    EXPECT_TRUE (fitted.contains ("...")) << fitted;
    EXPECT_LT (fitted.length(), 30);
}

TEST (KitStatesTest, SizesReadInMegabytesBelowAGibibyteAndInGigabytesFromIt)
{
    // Even nothing reads as 1 MB, so a size text never says "0 MB".
    EXPECT_EQ (kiru::KitDownloads::formatSize (0), "1 MB");
    EXPECT_EQ (kiru::KitDownloads::formatSize (1073741824), "1.0 GB");
    // One byte below the GiB rounds up to 1024 MB and keeps its unit, as in the progress text of
    // the tiles. From the GiB on, this function shows one decimal where that text shows two.
    EXPECT_EQ (kiru::KitDownloads::formatSize (1073741823), "1024 MB");
}
