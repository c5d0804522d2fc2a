// Parking under a playing render: a replaced kit is parked and taken back without a load, a changed
// kit file makes the parked copy stale, and background preparation starts only when it may.
#include "tests/host/kits/KitHostFixture.h"

#include <string>

namespace halvek::drums::testing
{
namespace
{
// Drives one KitHost through load, poll, prepare and unload while a render plays, and watches
// where each replaced kit goes. The fixture's play() makes a kit current and parkedIs() waits for
// the one it replaced, so most scenarios are built from these two calls. Raw kit pointers kept
// from earlier steps show whether a kit was taken back or built anew, and the shared counter of
// start-hook calls shows whether a request got as far as starting.
constexpr double kitHostParkingRate = sampler::testing::RenderKit::rate;
}

class KitHostParkingTest : public KitHostTest
{
protected:
    void SetUp() override
    {
        KitHostTest::SetUp();
        kitC = env.root().getChildFile ("kitC.json").getFullPathName().toStdString();
        // Same content as kit A under another path, so the tests get a third kit that the host can
        // tell apart only by its path.
        ASSERT_TRUE (juce::File (kitA).copyFileTo (juce::File (kitC)));
        // The tests read this count straight after load or prepare returns, without waiting, so
        // they rely on the hook running inside those calls.
        host->startHook = [this] (const std::string&)
        {
            ++starts;
            return KitHost::Start{};
        };
        host->parking.store (true);
    }

    // Plays `path` to the end of its load and waits until the kit it replaced is parked.
    void play (const std::string& path)
    {
        // Returns once the load has settled; a caller that needs the replaced kit parked waits for
        // it with parkedIs(). A failed ASSERT in here leaves only this helper, not the calling
        // test.
        host->load (path, kitHostParkingRate);
        ASSERT_TRUE (settled());
        ASSERT_EQ (host->current()->path, path);
    }

    bool parkedIs (const std::string& path)
    {
        return pollUntil ([&] { return host->parkedKit() != nullptr && host->parkedKit()->path == path; });
    }

    std::string kitC;
    int starts = 0;
};

TEST_F (KitHostParkingTest, SwitchingBackTakesTheParkedKitWithoutALoad)
{
    play (kitA);
    LoadedKit* first = host->current();
    play (kitB);
    ASSERT_TRUE (parkedIs (kitA));
    EXPECT_EQ (host->parkedKit(), first) << "the replaced kit itself is parked";
    const int startsBefore = starts;

    // Even a parked kit goes through the loading state first. The single poll below replaces
    // settled() on purpose: a load from disk would not be finished by then, and the pointer check
    // would fail.
    host->load (kitA, kitHostParkingRate);
    EXPECT_EQ (host->status.load(), KitHost::loadingKit);
    host->poll(); // one poll publishes it: no file is read, no engine built
    EXPECT_EQ (host->current(), first);
    EXPECT_EQ (host->status.load(), KitHost::kitLoaded);
    EXPECT_EQ (loads.back(), (std::pair<std::string, bool>{kitA, true}));
    EXPECT_EQ (starts, startsBefore + 1) << "the start hook runs for every request";
    EXPECT_TRUE (parkedIs (kitB));
    EXPECT_EQ (LoadedKit::liveCount(), 2) << "at most one kit is parked";

    // A level left over from kit B would satisfy the wait below, so the peak starts again from
    // zero.
    render->peak.store (0.0f);
    EXPECT_TRUE (pollUntil ([this] { return render->peak.load() > 0.1f; })) << "the taken-back kit plays";
    expectRenderClean();
}

TEST_F (KitHostParkingTest, ATouchedKitFileMakesTheNextRequestLoadIt)
{
    play (kitA);
    LoadedKit* first = host->current();
    play (kitB);
    ASSERT_TRUE (parkedIs (kitA));
    ASSERT_TRUE (host->parkedMatches (kitA, kitHostParkingRate));
    EXPECT_FALSE (host->parkedMatches (kitA, kitHostParkingRate * 2.0));
    // NaN equals nothing, itself included, so a rate that is not a number must never match a
    // parked kit.
    EXPECT_FALSE (host->parkedMatches (kitA, std::nan ("")));

    const juce::File file (kitA);
    ASSERT_TRUE (
        file.setLastModificationTime (file.getLastModificationTime() + juce::RelativeTime::seconds (5)));
    EXPECT_FALSE (host->parkedMatches (kitA, kitHostParkingRate));

    play (kitA);
    EXPECT_NE (host->current(), first) << "loaded from disk, not taken back";
    EXPECT_EQ (host->current()->fileStamp, file.getLastModificationTime().toMilliseconds());
    EXPECT_TRUE (parkedIs (kitB)) << "the stale kit made way for the replaced one";
    expectRenderClean();
}

TEST_F (KitHostParkingTest, APreparedKitIsParkedAndTakenBack)
{
    play (kitA);
    // prepare() takes no sample rate, so a load has to come first: on a host that has loaded
    // nothing it starts nothing, as the first case of the next test shows.
    host->prepare (kitB);
    EXPECT_EQ (starts, 2);
    EXPECT_EQ (host->status.load(), KitHost::kitLoaded) << "a preparation leaves the status alone";
    ASSERT_TRUE (parkedIs (kitB));
    LoadedKit* prepared = host->parkedKit();

    host->load (kitB, kitHostParkingRate);
    host->poll();
    EXPECT_EQ (host->current(), prepared);
    EXPECT_TRUE (parkedIs (kitA));
    expectRenderClean();
}

TEST_F (KitHostParkingTest, PrepareStartsNothingWhenItMayNot)
{
    struct Case
    {
        const char* name;
        std::function<std::string()> setUp; // returns the path to prepare
        int hookCalls;                      // start-hook calls made by the prepare itself
    };
    const std::vector<Case> cases{
        {"no sample rate known yet", [this] { return kitB; }, 0},
        {"parking off",
         [this]
         {
             play (kitA);
             host->parking.store (false);
             return kitB;
         },
         0},
        {"an empty path",
         [this]
         {
             play (kitA);
             return std::string();
         },
         0},
        {"the current kit",
         [this]
         {
             play (kitA);
             return kitA;
         },
         0},
        {"the parked kit, still matching",
         [this]
         {
             play (kitA);
             play (kitB);
             EXPECT_TRUE (parkedIs (kitA));
             return kitA;
         },
         0},
        {"a load running",
         [this]
         {
             play (kitA);
             host->load (kitB, kitHostParkingRate);
             return kitC;
         },
         0},
        {"a preparation not yet collected",
         [this]
         {
             play (kitA);
             host->prepare (kitB);
             return kitC;
         },
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh host for every case; the render keeps playing the processor.
        host.reset();
        // The reset above matters: plain assignment would build the new host before destroying the
        // old one, leaving two hosts on the same publication. The parking flag and the start hook
        // went with the old host and are set again below.
        host = std::make_unique<KitHost> (processor->kits);
        KitDeaths::host = host.get();
        host->parking.store (true);
        host->startHook = [this] (const std::string&)
        {
            ++starts;
            return KitHost::Start{};
        };
        const std::string path = c.setUp();
        // Read after setUp, whose own loads run the hook too: the parked-kit case has made two
        // calls by now, and only what prepare adds may count.
        const int before = starts;
        const auto liveBefore = LoadedKit::liveCount();
        host->prepare (path);
        EXPECT_EQ (starts - before, c.hookCalls);
        host->waitUntilLoaded();
        for (int i = 0; i < 20; ++i)
        {
            host->poll();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // In the two kit C cases the kit B begun by setUp may still arrive and raise the live
        // count, so only a parked kit C would give a wrong start away. In the others nothing is on
        // its way, and the count may only stay or fall.
        if (path == kitC)
            EXPECT_TRUE (host->parkedKit() == nullptr || host->parkedKit()->path != kitC);
        else
            EXPECT_LE (LoadedKit::liveCount(), liveBefore) << "no kit was built";
    }
    expectRenderClean();
}

TEST_F (KitHostParkingTest, DozensOfLoadsAndPreparationsWithParkingLeaveNoKitAlive)
{
    const std::string paths[] = {kitA, kitB, kitC};
    for (int i = 0; i < 30; ++i)
    {
        host->load (paths[i % 3], kitHostParkingRate);
        for (int p = 0; p < i % 4; ++p)
        {
            host->poll();
            // Prepares what the next round loads: round 5 loads kit C, polls once and prepares kit
            // A, which round 6 asks for. Rounds divisible by four skip this loop, so the next load
            // follows at once.
            host->prepare (paths[(i + 1) % 3]);
            std::this_thread::sleep_for (std::chrono::milliseconds (i % 3));
        }
    }
    host->waitUntilLoaded();
    EXPECT_EQ (host->current()->path, paths[29 % 3]);
    host->unload();
    ASSERT_TRUE (parkedIs (paths[29 % 3])) << "the released kit is parked";
    // A parked kit counts as alive, so the live count cannot reach zero until it has been let go
    // as well.
    host->parking.store (false);
    host->unpark();
    EXPECT_TRUE (pollUntil ([] { return LoadedKit::liveCount() == 0; }));
    EXPECT_EQ (KitDeaths::elsewhere.load(), 0) << "every kit is destroyed on the reaper thread";
    EXPECT_EQ (KitDeaths::whileAnnounced.load(), 0);
    expectRenderClean();
}
} // namespace halvek::drums::testing
