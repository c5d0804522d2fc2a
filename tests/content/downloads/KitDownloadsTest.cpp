// The download service against real servers on 127.0.0.1: a kit cut into parts and fetched
// through nginx over HTTPS, and the fault server's cut, reset, stalled, wrong and failing answers.
#include "DownloadFixture.h"

#include "content/downloads/ErrorKinds.h"
#include "content/downloads/PartsTable.h"

using namespace halvek::drums::content;
using namespace halvek::drums::content::test;
using halvek::test::FaultServer;
using halvek::test::NginxServer;

// The plain path that the fault tests below vary: catalogue, parts and the assembled kit, with no
// answer disturbed. It also fixes what a clean download leaves behind: the installed file, no
// partial file, a tracked kit and a short log.
TEST_F (DownloadTest, AKitCutIntoPartsAndFetchedThroughNginxDecodesToTheKitItWasCutFrom)
{
    // With a single part, a wrong order or a bad join could not show. Later tests also address
    // parts 1 and 2 by index.
    ASSERT_GE (kit.parts.size(), 3u);
    NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto downloads = downloadsFor (server.url ("content-v26.json"));
    ASSERT_EQ (downloads->listState(), kiru::KitDownloads::ready)
        << errorKindName (downloads->listErrorKind());
    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    EXPECT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFinished)
        << downloads->progress ("Fixture").message;
    expectInstalledKitIs (sourceKit (0));
    EXPECT_FALSE (partFileFor (installed()).exists());
    EXPECT_EQ (downloads->kitFile ("Fixture"), installed());
    EXPECT_EQ (downloads->trackedKits(), std::vector<juce::String> ({"Fixture"}));
    const auto status = downloads->progress ("Fixture");
    EXPECT_EQ (status.done, status.total);
    // The need is worked out against the parts already held, so it drops to 0 once the kit is
    // installed.
    EXPECT_EQ (downloads->bytesStillNeeded ("Fixture"), 0);
    const auto log = downloads->connectionLog();
    // The log runs newest first: the finished kit stands at 0 and the earlier catalogue request at
    // 1. Parts that arrive without trouble add no record, so the size stays 2 however many parts
    // the kit has.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].what, "kit download finished: Fixture");
    EXPECT_EQ (log[1].what, "kit list");
    EXPECT_EQ (log[1].kind, 0);
    EXPECT_EQ (log[1].httpStatus, 200);
    // Every part was fetched once, whole.
    EXPECT_EQ (server.ranges().size(), kit.parts.size() + 1);
}

// The first two answers for part 1 break off, one by a cut and one by a reset, and the third is
// whole. The kit must come out right, with no byte fetched a second time.
TEST_F (DownloadTest, AConnectionDroppedMidPartResumesWithARangeAtTheBytesHeld)
{
    // cutAfter counts the bytes of one answer, not a position in the part. The first answer leaves
    // 7000 bytes held, and the second starts there and adds 3000, which makes 10000.
    FaultServer server (
        plan ({{1,
                {object ({{"file", partFile (1).getFullPathName()}, {"cutAfter", 7000}}),
                 object ({{"file", partFile (1).getFullPathName()}, {"reset", true}, {"cutAfter", 3000}}),
                 object ({{"file", partFile (1).getFullPathName()}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    const auto downloads = installThrough (server.url ("content-v26.json"));
    expectInstalledKitIs (sourceKit (0));
    juce::StringArray ranges;
    for (const auto& request : server.requests())
        if (request.path == partPath (1))
            ranges.add (request.range);
    // The first request carries no Range header. Each later one starts at the count of bytes held:
    // 7000, then 7000 + 3000 = 10000. Had the reset thrown away what came before it, the last
    // range would read 7000 again.
    EXPECT_EQ (ranges, juce::StringArray ({"", "bytes=7000-", "bytes=10000-"}));
    int dropped = 0;
    for (const auto& attempt : downloads->connectionLog())
        if (attempt.what == "kit part: Fixture")
        {
            // A connection that closes early and one that is reset end in the same kind, so both
            // count as drops here.
            EXPECT_EQ (attempt.kind, 13);
            ++dropped;
        }
    EXPECT_EQ (dropped, 2);
}

// Bytes held may be extended only by an answer that starts exactly where they end. Appending the
// 9000 bytes of the second answer to the 5000 held would give a part that no longer hashes to its
// id.
TEST_F (DownloadTest, AServerThatAnswersARangeWithTheWholePartRestartsItFromItsFirstByte)
{
    const auto file = partFile (1).getFullPathName();
    // A 200 to the Range request, then a 206 that starts at 0 instead of the bytes held.
    FaultServer server (plan ({{1,
                                {object ({{"file", file}, {"cutAfter", 5000}}),
                                 object ({{"file", file}, {"ignoreRange", true}, {"cutAfter", 9000}}),
                                 object ({{"file", file}, {"rangeStart", 0}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    installThrough (server.url ("content-v26.json"));
    expectInstalledKitIs (sourceKit (0));
    // The 206 that starts at 0 is used as a restart within the same request. If it were refused
    // instead, a fourth request would follow.
    EXPECT_EQ (requestsFor (server, partPath (1)), 3);
}

// Installs one kit, then offers an update with one damaged part. The update must fail as a whole
// while the kit already on disk stays as it was.
TEST_F (DownloadTest, APartThatDoesNotHashToItsIdFailsAndTheInstalledKitStaysReadable)
{
    NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    installThrough (server.url ("content-v26.json"));
    // An update whose one new part arrives damaged.
    const auto before = kit;
    publish (sourceKit (1));
    size_t changed = 0;
    // A part's id is the hash of its content, so the first index where the ids differ is a part
    // the installed kit lacks there. Damaging a part that both versions share could go unnoticed,
    // since an update does not fetch it again.
    while (changed < kit.parts.size() && kit.parts[changed].id == before.parts[changed].id)
        ++changed;
    ASSERT_LT (changed, kit.parts.size());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (partFile (changed).loadFileAsData (bytes));
    // One flipped bit in the middle keeps the size the same, so no length check can catch the
    // damage and only the hash tells.
    static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x40;
    ASSERT_TRUE (partFile (changed).replaceWithData (bytes.getData(), bytes.getSize()));

    auto downloads = downloadsFor (server.url ("content-v26.json"));
    ASSERT_EQ (downloads->startDownload ("Fixture"), "");
    ASSERT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFailed);
    const auto status = downloads->progress ("Fixture");
    EXPECT_EQ (status.message, "Something went wrong with the download. Try again later.");
    // The transfer itself succeeded, so there is no network kind to report: the failure shows in
    // the state and the message alone.
    EXPECT_EQ (status.errorKind, 0);
    // The old kit still reads whole, which holds only if the update is not written over the
    // installed file before its parts are checked.
    expectInstalledKitIs (sourceKit (0));
    EXPECT_EQ (downloads->connectionLog()[0].what,
               "kit download gave up: Fixture (Something went wrong with the download. Try again later.)");
}

// The expected figures are worked out from the two part lists, then compared with what the service
// announces beforehand and with what the server was really asked for.
TEST_F (DownloadTest, AnUpdateFetchesOnlyItsNewPartsAndCountsOnlyThem)
{
    NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    installThrough (server.url ("content-v26.json"));
    const auto before = kit;
    publish (sourceKit (1), 30000, "2.2");
    std::vector<std::string> fresh;
    juce::int64 freshBytes = 0;
    // Parts are matched by id and not by index, because a part that moved within the kit is still
    // the same part and needs no download.
    for (const auto& part : kit.parts)
        if (std::none_of (before.parts.begin(), before.parts.end(),
                          [&] (const CutPart& p) { return p.id == part.id; }))
        {
            fresh.push_back (part.id);
            freshBytes += (juce::int64)part.bytes;
        }
    ASSERT_FALSE (fresh.empty());
    ASSERT_LT (fresh.size(), kit.parts.size());
    // The server's record goes on growing and already holds the first install, so only the
    // difference from here on belongs to the update.
    const auto requestsBefore = server.ranges().size();

    auto downloads = downloadsFor (server.url ("content-v26.json"));
    EXPECT_EQ (downloads->bytesStillNeeded ("Fixture"), freshBytes);
    ASSERT_EQ (downloads->startDownload ("Fixture"), "");
    // The total covers the new parts only, so progress runs from 0 to the size of the update and
    // not to the size of the kit.
    EXPECT_EQ (downloads->progress ("Fixture").total, freshBytes);
    ASSERT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFinished);
    expectInstalledKitIs (sourceKit (1));
    EXPECT_EQ (server.ranges().size() - requestsBefore, fresh.size() + 1); // the catalogue and the new parts
    // The label given to publish has reached content.json inside the installed kit, so the file on
    // disk is the update and not the old kit left in place.
    EXPECT_EQ (fileText (installed().getFullPathName().toStdString(), "content.json").find ("2.2") !=
                   std::string::npos,
               true);
}

TEST_F (DownloadTest, PausedAndStartedAgainItFetchesNoCommittedPartTwice)
{
    // The third part stalls until the pause.
    FaultServer server (
        plan ({{2,
                {object ({{"file", partFile (2).getFullPathName()}, {"cutAfter", 100}, {"stallSeconds", 30}}),
                 object ({{"file", partFile (2).getFullPathName()}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto downloads = downloadsFor (server.url ("content-v26.json"));
    // Longer than the server's 30 second stall, so the service does not drop the silent connection
    // by itself. A retry of its own would add a request for part 2 and spoil the counts at the
    // end.
    downloads->downloadTiming.stallSeconds = 60;
    ASSERT_EQ (downloads->startDownload ("Fixture"), "");
    // The downloading state alone is reached too early. The extra condition waits until the server
    // has been asked for part 2, so the pause hits a transfer that is under way.
    ASSERT_EQ (pumpUntil (*downloads, {stateDownloading}, std::chrono::seconds (20),
                          [&] { return requestsFor (server, partPath (2)) == 1; }),
               stateDownloading);
    downloads->pause ("Fixture");
    // Nothing is pumped between the call and this check: the state changes within pause itself.
    EXPECT_EQ (downloads->progress ("Fixture").state, statePaused);
    EXPECT_TRUE (downloads->pauseMarkerFile ("Fixture").existsAsFile());
    EXPECT_EQ (downloads->pauseMarkerFile ("Fixture").loadFileAsString(), "paused by the user");
    // A paused kit counts as unfinished but holds no place in the queue. The marker file beside
    // the kit records that the user stopped it, and starting the kit again removes it.
    EXPECT_TRUE (downloads->hasUnfinishedDownload ("Fixture"));
    EXPECT_FALSE (downloads->isQueuedWaiting ("Fixture"));

    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    EXPECT_FALSE (downloads->pauseMarkerFile ("Fixture").exists());
    ASSERT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFinished);
    expectInstalledKitIs (sourceKit (0));
    // Part 2 was asked for twice, once for the answer that stalled and once after the restart. The
    // parts before it were already committed and the later ones not yet begun, so each of those
    // shows one request.
    for (size_t i = 0; i < kit.parts.size(); ++i)
        EXPECT_EQ (requestsFor (server, partPath (i)), i == 2 ? 2 : 1) << i;
}

// Two kits go through one queue: the second waits while the first downloads, moves up when the
// first is paused, and the first then has to wait its turn behind it.
TEST_F (DownloadTest, OneKitDownloadsAtATimeAndAPauseLetsTheNextQueuedKitStart)
{
    // A second kit of its own label, so that its first part (which carries the label) differs.
    CutOptions options;
    options.name = "Second";
    options.partSize = 30000;
    options.label = "9.9";
    // Both kits are cut from the same source into the same parts folder, so parts with equal
    // content share one id and one file.
    const auto second =
        cutKit (writeKit ("second.hkit", sourceKit (0), nullptr), served.getChildFile ("parts"), options);
    const auto text = catalogueWithEntry (readCatalogueFile (catalogueFile), options, second);
    // The line ending is passed explicitly because JUCE's replaceWithText would otherwise write
    // "\r\n".
    ASSERT_TRUE (catalogueFile.replaceWithText (juce::String (text), false, false, "\n"));
    ASSERT_NE (second.parts[0].id, kit.parts[0].id);
    // The first kit's first part stalls until it is paused.
    auto answers =
        plan ({{0,
                {object ({{"file", partFile (0).getFullPathName()}, {"cutAfter", 100}, {"stallSeconds", 30}}),
                 object ({{"file", partFile (0).getFullPathName()}})}}});
    // The second kit's own parts need answers as well. A part shared with the first kit has one
    // already and is skipped, which leaves the planned answers untouched.
    for (const auto& part : second.parts)
        if (!answers.hasProperty ("/parts/" + juce::String (part.id) + ".hpart"))
            answers.getDynamicObject()->setProperty (
                "/parts/" + juce::String (part.id) + ".hpart",
                juce::Array<juce::var>{
                    object ({{"file", served.getChildFile ("parts/" + juce::String (part.id) + ".hpart")
                                          .getFullPathName()}})});
    FaultServer server (answers);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto downloads = downloadsFor (server.url ("content-v26.json"));
    downloads->downloadTiming.stallSeconds = 60;

    ASSERT_EQ (downloads->startDownload ("Fixture"), "");
    ASSERT_EQ (downloads->startDownload ("Second"), "");
    ASSERT_EQ (downloads->startDownload ("Second"), "") << "a kit already queued is not queued twice";
    downloads->pump();
    EXPECT_TRUE (downloads->isActive ("Fixture"));
    EXPECT_TRUE (downloads->isQueuedWaiting ("Second"));
    // A waiting kit reports the idle state, the same as one never asked for. Code that must tell
    // them apart has to ask isQueuedWaiting or hasUnfinishedDownload.
    EXPECT_EQ (downloads->progress ("Second").state, stateIdle);
    EXPECT_TRUE (downloads->hasUnfinishedDownload ("Second"));
    EXPECT_TRUE (downloads->isBusy());
    EXPECT_FALSE (downloads->setKitsFolder (env.root().getChildFile ("elsewhere")))
        << "not while kits are queued";
    ASSERT_EQ (pumpUntil (*downloads, {stateDownloading}, std::chrono::seconds (20),
                          [&] { return requestsFor (server, partPath (0)) == 1; }),
               stateDownloading);

    downloads->pause ("Fixture");
    EXPECT_EQ (downloads->progress ("Fixture").state, statePaused);
    // No pump lies between the pause and this check, so pause itself hands the free place to the
    // next kit.
    EXPECT_TRUE (downloads->isActive ("Second")) << "the pause lets the next queued kit start";
    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    EXPECT_TRUE (downloads->isQueuedWaiting ("Fixture"))
        << "started again, it waits behind the kit now downloading";
    // The last argument names the kit to watch, and the empty one before it sets no extra
    // condition. Second is awaited first because it holds the download while Fixture waits behind
    // it.
    ASSERT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}, std::chrono::seconds (45), {}, "Second"),
               stateFinished);
    ASSERT_EQ (pumpUntil (*downloads, {stateFinished, stateFailed}), stateFinished);
    expectInstalledKitIs (sourceKit (0));
    EXPECT_TRUE (kitsFolder().getChildFile ("Second.hkit").existsAsFile());
    EXPECT_EQ (downloads->trackedKits(), std::vector<juce::String> ({"Fixture", "Second"}));
    EXPECT_FALSE (downloads->isBusy());
    EXPECT_EQ (downloads->startDownload ("Fixture"), "") << "a finished kit asks nothing";
    EXPECT_FALSE (downloads->isQueuedWaiting ("Fixture"));
    // With the queue empty the folder can be set again, both to the same one and to a new one.
    EXPECT_TRUE (downloads->setKitsFolder (kitsFolder()));
    EXPECT_TRUE (downloads->setKitsFolder (env.root().getChildFile ("elsewhere")));
    // kitFile follows the new folder at once and gives the path where the kit would go, although
    // nothing was moved there.
    EXPECT_EQ (downloads->kitFile ("Fixture"), env.root().getChildFile ("elsewhere/Fixture.hkit"));
}

// A locator may point the service at a kit file outside the kits folder. Its answer is used only
// if it is an existing file ending in .hkit; otherwise the usual path in the kits folder stands.
TEST_F (DownloadTest, ALocatedKitFileCountsOnlyWhenItIsAnExistingHkitFile)
{
    auto downloads = downloadsFor (juce::URL (catalogueFile).toString (false));
    ASSERT_EQ (downloads->listState(), kiru::KitDownloads::ready);
    juce::File located;
    int owner = 0;
    // The lambda holds located by reference, so assigning to the variable changes the next answer
    // without setting the locator again. The address of owner is the key by which it is removed
    // later.
    downloads->setLocator (&owner, [&] (const juce::String&) { return located; });
    const auto elsewhere = env.root().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("Mine.hkit").createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("Mine.txt").replaceWithText ("x"));
    ASSERT_TRUE (elsewhere.getChildFile ("Fixture.hkit").replaceWithText ("x"));
    // Each answer fails in one way: a folder with the right ending, a file with the wrong one, a
    // path that does not exist, and an empty File.
    for (const auto& ignored : {elsewhere.getChildFile ("Mine.hkit"), elsewhere.getChildFile ("Mine.txt"),
                                elsewhere.getChildFile ("Missing.hkit"), juce::File()})
    {
        located = ignored;
        EXPECT_EQ (downloads->kitFile ("Fixture"), installed()) << ignored.getFullPathName();
    }
    located = elsewhere.getChildFile ("Fixture.hkit");
    EXPECT_EQ (downloads->kitFile ("Fixture"), located);
    // The pause marker goes beside the located file and takes its name, so a kit kept elsewhere
    // has its marker there too.
    EXPECT_EQ (downloads->pauseMarkerFile ("Fixture"), elsewhere.getChildFile ("Fixture.hkit.part.paused"));
    downloads->removeLocator (&owner);
    EXPECT_EQ (downloads->kitFile ("Fixture"), installed());
}

// The plan holds one answer for part 0, and it is repeated for every request, so no attempt brings
// the part any further. The failure carries the title, kind and HTTP status of the last request.
TEST_F (DownloadTest, FiveFruitlessAttemptsGiveAPartUpWithTheLastRequestsTitle)
{
    FaultServer server (plan ({{0, {object ({{"status", 500}, {"body", "broken"}})}}}));
    ASSERT_TRUE (server.isRunning()) << server.problem();
    auto downloads = downloadsFor (server.url ("content-v26.json"));
    ASSERT_EQ (downloads->startDownload ("Fixture"), "");
    ASSERT_EQ (pumpUntil (*downloads, {stateFailed, stateFinished}), stateFailed);
    const auto status = downloads->progress ("Fixture");
    EXPECT_EQ (status.message, "The download server had a problem (500)");
    EXPECT_EQ (status.errorKind, 10);
    EXPECT_EQ (status.httpStatus, 500);
    EXPECT_EQ (requestsFor (server, partPath (0)), 5);
    const auto log = downloads->connectionLog();
    EXPECT_EQ (log[0].what, "kit download gave up: Fixture (The download server had a problem (500))");
    int failures = 0;
    // The record of giving up stands in front of the attempts, so the attempts are picked out by
    // their text and not by position.
    for (const auto& attempt : log)
        if (attempt.what == "kit part: Fixture")
        {
            ++failures;
            EXPECT_EQ (attempt.httpStatus, 500);
            // partPath begins with a slash and server.url takes a path without one, so the first
            // character is cut off.
            EXPECT_EQ (attempt.url, server.url (partPath (0).substring (1)));
        }
    EXPECT_EQ (failures, 5);
    EXPECT_FALSE (downloads->isQueuedWaiting ("Fixture"));

    // Started again, it is a fresh download that continues from what is on disk.
    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    // A failure does not stick: the start alone puts the kit back to downloading, before any pump.
    EXPECT_EQ (downloads->progress ("Fixture").state, stateDownloading);
    // Cancelling drops the kit from the tracked ones as well as stopping it, so no trace of the
    // failure is left in its state.
    downloads->cancel ("Fixture");
    EXPECT_EQ (downloads->progress ("Fixture").state, stateIdle);
    EXPECT_TRUE (downloads->trackedKits().empty());
}

// Each address in the table makes the catalogue fail in one way, and the service must report the
// matching kind and HTTP status. The status is 0 where no HTTP answer was received at all.
TEST_F (DownloadTest, EachFailureOfTheKitListEndsInItsOwnKind)
{
    NginxServer untrusted (served, halvek::test::Certificate::untrusted);
    NginxServer expired (served, halvek::test::Certificate::expired);
    ASSERT_TRUE (untrusted.isRunning() && expired.isRunning()) << untrusted.problem() << expired.problem();
    // One server gives all the answers that arrive over a good connection, chosen by path. A path
    // not listed here, such as "missing", gets a 404.
    FaultServer faults (object (
        {{"/proxy", juce::Array<juce::var>{object ({{"status", 407}})}},
         {"/broken", juce::Array<juce::var>{object ({{"status", 500}})}},
         {"/forbidden", juce::Array<juce::var>{object ({{"status", 403}})}},
         {"/captive",
          juce::Array<juce::var>{object ({{"body", "<html><body>Sign in</body></html>"},
                                          {"headers", object ({{"Content-Type", "text/html"}})}})}},
         {"/plain",
          juce::Array<juce::var>{object (
              {{"status", 302}, {"headers", object ({{"Location", "http://127.0.0.1/list.json"}})}})}},
         {"/cut",
          juce::Array<juce::var>{object ({{"file", catalogueFile.getFullPathName()}, {"cutAfter", 40}})}},
         {"/old", juce::Array<juce::var>{object ({{"body", "{\"format\": 1, \"kits\": []}"}})}},
         {"/newer",
          juce::Array<juce::var>{
              object ({{"body", "{\"format\": 2, \"kits\": [{\"name\": \"K\", \"file\": \"K.hkit\", "
                                "\"edition\": \"full\", \"version\": 27, \"parts\": [{\"id\": \"" +
                                    juce::String::repeatedString ("a", 64) + "\", \"bytes\": 1}]}]}"}})}}}));
    ASSERT_TRUE (faults.isRunning()) << faults.problem();
    // On a machine without a network, the refused port and the unknown host both end in kind 1
    // instead of 7 and 2. Asking the same function the service has at hand keeps the table right
    // in both places.
    const bool online = kiru::computerIsOnline();
    struct Case
    {
        juce::String url;
        int kind, status;
    };
    // The host under .invalid cannot resolve, as that ending is reserved, and the free port has no
    // listener. A redirect to plain HTTP is not followed: its 302 is reported as it came, in the
    // same kind as a sign-in page or a format 1 list. A missing file reports 404 like a missing
    // page.
    const Case cases[] = {
        {untrusted.url ("content-v26.json"), 5, 0},
        {expired.url ("content-v26.json"), 4, 0},
        {"https://127.0.0.1:" + juce::String (halvek::test::freeLoopbackPort()) + "/content-v26.json",
         online ? 7 : 1, 0},
        {"https://kits.content.invalid/content-v26.json", online ? 2 : 1, 0},
        {faults.url ("missing"), 9, 404},
        {faults.url ("proxy"), 6, 407},
        {faults.url ("broken"), 10, 500},
        {faults.url ("forbidden"), 8, 403},
        {faults.url ("captive"), 11, 200},
        {faults.url ("plain"), 11, 302},
        {faults.url ("cut"), 13, 200},
        {faults.url ("old"), 11, 200},
        {faults.url ("newer"), 12, 200},
        {juce::URL (env.root().getChildFile ("none.json")).toString (false), 9, 404},
    };
    for (const auto& c : cases)
    {
        auto downloads = downloadsFor (c.url);
        EXPECT_EQ (downloads->listState(), kiru::KitDownloads::unavailable) << c.url;
        EXPECT_EQ (downloads->listErrorKind(), c.kind) << c.url;
        EXPECT_EQ (downloads->listHttpStatus(), c.status) << c.url;
        // A failed list is tried once and not repeated by itself, so there is exactly one record,
        // with the same kind as the service reports.
        ASSERT_EQ (downloads->connectionLog().size(), 1u);
        EXPECT_EQ (downloads->connectionLog()[0].kind, c.kind);
        // Whatever the cause, a start without a catalogue is refused with this one message; the
        // cause is left to the kind and status.
        EXPECT_EQ (downloads->startDownload ("Fixture"),
                   "Not available to download right now. Try again later.");
    }
}

// A catalogue read from a file address goes through the same states as one from a server, so the
// tests that need no transfer can do without one.
TEST_F (DownloadTest, AKitListFileBehavesAsAnAnswerOfTheServer)
{
    auto downloads = downloadsFor (juce::URL (catalogueFile).toString (false));
    ASSERT_EQ (downloads->listState(), kiru::KitDownloads::ready);
    EXPECT_EQ (downloads->listErrorKind(), 0);
    ASSERT_TRUE (downloads->entryFor ("Fixture"));
    // The store is the parts folder next to the catalogue, with a slash at the end so that a
    // part's file name can be appended directly.
    EXPECT_EQ (downloads->entryFor ("Fixture")->store,
               juce::URL (served.getChildFile ("parts")).toString (false) + "/");
    EXPECT_FALSE (downloads->entryFor ("fixture")) << "names are compared exactly";
    EXPECT_EQ (downloads->kitNames(), std::vector<juce::String> ({"Fixture"}));
    downloads->retryList();
    EXPECT_EQ (downloads->listState(), kiru::KitDownloads::ready) << "a ready catalogue is final";
}

// freeSpaceOf is replaced to pretend a given amount of free space, and the start is then refused
// or accepted by it. A refusal must leave the kit neither queued nor tracked.
TEST_F (DownloadTest, FreeSpaceIsCheckedBeforeAKitIsQueued)
{
    auto downloads = downloadsFor (juce::URL (catalogueFile).toString (false));
    ASSERT_EQ (downloads->listState(), kiru::KitDownloads::ready);
    const auto need = downloads->bytesStillNeeded ("Fixture");
    ASSERT_GT (need, 0);
    constexpr juce::int64 mib = 1024 * 1024;
    downloads->freeSpaceOf = [] (const juce::File&) { return 50 * mib; };
    EXPECT_EQ (downloads->startDownload ("Fixture"),
               "Not enough free space: needs " + kiru::KitDownloads::formatSize (need) + ", 50 MB free");
    EXPECT_FALSE (downloads->isQueuedWaiting ("Fixture"));
    EXPECT_TRUE (downloads->trackedKits().empty());
    // Set relative to the need, so the case still holds when the fixture kit changes its size.
    downloads->freeSpaceOf = [need] (const juce::File&) { return need + 65 * mib; };
    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    // The kit has to leave the queue first: starting one that is already queued also returns an
    // empty string, and the next check would then prove nothing.
    downloads->cancel ("Fixture");
    downloads->freeSpaceOf = [] (const juce::File&) { return (juce::int64)0; }; // unknown never blocks
    EXPECT_EQ (downloads->startDownload ("Fixture"), "");
    downloads->cancel ("Fixture");
    // A running download removes its partial files once its thread has ended.
    EXPECT_EQ (pumpUntil (*downloads, {stateIdle}, std::chrono::seconds (20),
                          [&] { return !partFileFor (installed()).exists(); }),
               stateIdle);
    EXPECT_EQ (downloads->progress ("Fixture").done, 0);
}

// The unit is chosen from the exact byte count and the number is rounded afterwards, with 1 MB as
// the smallest size shown.
TEST (KitDownloadSizes, SizesAreWrittenInMegabytesBelowAGigabyte)
{
    using kiru::KitDownloads;
    EXPECT_EQ (KitDownloads::formatSize (0), "1 MB");
    EXPECT_EQ (KitDownloads::formatSize (1073741824), "1.0 GB");
    EXPECT_EQ (KitDownloads::formatSize (1610612736), "1.5 GB");
    EXPECT_EQ (KitDownloads::formatSize (1023LL * 1024 * 1024), "1023 MB");
    // One byte short of a gigabyte is still written in megabytes, and 1023.999 rounds up to 1024.
    // It does not become "1.0 GB".
    EXPECT_EQ (KitDownloads::formatSize (1073741823), "1024 MB");
    EXPECT_EQ (KitDownloads::formatSize (50LL * 1024 * 1024), "50 MB");
    // 5 * 1024 * 1024 / 2 is 2621440 bytes, exactly 2.5 MB, and the even neighbour of that is 2.
    EXPECT_EQ (KitDownloads::formatSize (5 * 1024 * 1024 / 2), "2 MB"); // ties go to even
}

TEST (KitDownloadService, WithoutAnAddressNothingIsFetchedAndNothingCanStart)
{
    halvek::test::TestEnvironment env;
    auto downloads = std::make_shared<kiru::KitDownloads> (juce::URL(), env.kitsFolder(),
                                                           halvek::sampler::randomContentKey(), 26);
    EXPECT_EQ (downloads->listState(), kiru::KitDownloads::idle);
    // Without an address a retry has nothing to ask, so the state stays idle and does not turn to
    // unavailable.
    downloads->retryList();
    EXPECT_EQ (downloads->listState(), kiru::KitDownloads::idle);
    EXPECT_EQ (downloads->startDownload ("TeskGrande"),
               "Not available to download right now. Try again later.");
    EXPECT_EQ (downloads->progress ("TeskGrande").state, 0);
    EXPECT_EQ (downloads->progress ("TeskGrande").total, 0);
}

// forManifest shares one service among all callers with the same address, as long as one of them
// holds it.
TEST (KitDownloadService, OneObjectPerAddressWhileItLives)
{
    halvek::test::TestEnvironment env;
    const juce::URL address (juce::URL (env.root().getChildFile ("list.json")));
    auto first = kiru::KitDownloads::forManifest (address, env.kitsFolder(), std::nullopt, 26);
    // Asked with another folder, yet the same object comes back: the address alone decides, and
    // the folder of the first call stays in use.
    auto second = kiru::KitDownloads::forManifest (address, env.root(), std::nullopt, 26);
    EXPECT_EQ (first, second);
    const auto* old = first.get();
    first.reset();
    second.reset();
    // Once both holders have let go, the address must still yield a usable object and not an empty
    // pointer to the one that ended.
    auto third = kiru::KitDownloads::forManifest (address, env.kitsFolder(), std::nullopt, 26);
    EXPECT_NE (third, nullptr);
    (void)old;
}

// The log is capped, but the latest catalogue attempt must outlast any number of part records,
// since it tells why the list did or did not load.
TEST (KitDownloadService, TheLogKeepsTwentyRecordsAndTheLatestKitListAttempt)
{
    halvek::test::TestEnvironment env;
    kiru::KitDownloads downloads (juce::URL(), env.kitsFolder(), std::nullopt, 26);
    NetAttempt list;
    list.what = "kit list";
    // Added first, so it is the oldest record and would be the first to go if the log were cut by
    // age alone.
    downloads.appendConnectionRecord (list);
    for (int i = 0; i < 25; ++i)
    {
        NetAttempt part;
        part.what = "kit part: TeskGrande";
        part.bytes = i;
        downloads.appendConnectionRecord (part);
    }
    const auto log = downloads.connectionLog();
    ASSERT_EQ (log.size(), 20u);
    EXPECT_EQ (log.front().bytes, 24);
    EXPECT_EQ (log.back().what, "kit list");
    // The catalogue record takes one of the 20 places, which leaves 19 for parts. They run from 24
    // at index 0 down to 24 - 18 = 6 here, and the records 0 to 5 are gone.
    EXPECT_EQ (log[18].bytes, 6);
}
