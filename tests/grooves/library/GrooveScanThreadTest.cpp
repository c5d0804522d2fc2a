// Background groove scans beside the message thread: inside a tick scope kitGrooves never lists
// on its own thread, identical requests start one scan a second, progress rises, and the result
// arrives through a later call.
#include "core/threads/TickDepth.h"
#include "grooves/surface/KitSurface.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace halvek::drums
{
namespace
{
class GrooveScans : public test::IsolatedTest
{
protected:
    void SetUp() override
    {
        const auto kit = env.root().getChildFile ("Kit");
        const auto grooves = kit.getChildFile ("grooves");
        for (int i = 0; i < 200; ++i)
            grooves.getChildFile ("Set " + juce::String (i / 20) + "/Beat " + juce::String (i) + ".mid")
                .create();
        kit.getChildFile ("kit.json").replaceWithText ("{}");
        loaded = std::make_shared<const MapKit> (
            MapKit{{}, kit.getChildFile ("kit.json").getFullPathName().toStdString()});
        surface.drumMaps.kitHost = [this] { return loaded; };
        surface.grooveScan()->clock = [this] { return now.load(); };
    }

    void waitForScan()
    {
        for (int i = 0; i < 500 && surface.grooveScan()->busy(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        ASSERT_FALSE (surface.grooveScan()->busy());
    }

    std::shared_ptr<const MapKit> loaded;
    KitSurface surface;
    std::atomic<std::uint32_t> now{5000};
};

TEST_F (GrooveScans, TickScopeScansInTheBackgroundOncePerSecond)
{
    const auto scan = surface.grooveScan();
    {
        ScopedTickDepth tick;
        EXPECT_TRUE (surface.kitGrooves().empty()); // nothing listed on this thread
        surface.kitGrooves(); // the old list while the scan runs, or its result: no second scan
        EXPECT_EQ (scan->scansStarted(), 1);
    }
    waitForScan();
    EXPECT_EQ (scan->progress(), 200);
    {
        ScopedTickDepth tick;
        EXPECT_EQ (surface.kitGrooves().size(), 200u); // taken from the finished scan
        EXPECT_EQ (scan->scansStarted(), 1);
    }

    // A kit without grooves: asked again on every call, but the same request once a second.
    loaded = std::make_shared<const MapKit> (
        MapKit{{}, env.root().getChildFile ("Empty/kit.json").getFullPathName().toStdString()});
    {
        ScopedTickDepth tick;
        surface.kitGrooves();
        waitForScan();
        surface.kitGrooves();
        waitForScan();
        EXPECT_EQ (scan->scansStarted(), 2);
        now += GrooveScan::repeatMs;
        surface.kitGrooves();
        waitForScan();
        EXPECT_EQ (scan->scansStarted(), 3);
    }
    EXPECT_TRUE (surface.kitGrooves().empty()); // outside a tick: synchronous
}

TEST_F (GrooveScans, ProgressRisesWhileAScanRuns)
{
    const auto scan = surface.grooveScan();
    std::vector<int> seen;
    {
        ScopedTickDepth tick;
        surface.kitGrooves();
    }
    while (scan->busy())
        seen.push_back (scan->progress());
    seen.push_back (scan->progress());
    EXPECT_TRUE (std::is_sorted (seen.begin(), seen.end()));
    EXPECT_EQ (seen.back(), 200);
}

TEST_F (GrooveScans, ARunningScanOutlivesItsSurface)
{
    std::weak_ptr<GrooveScan> watch;
    {
        KitSurface brief;
        brief.drumMaps.kitHost = [this] { return loaded; };
        watch = brief.grooveScan();
        ScopedTickDepth tick;
        brief.kitGrooves();
    }
    for (int i = 0; i < 500 && !watch.expired(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_TRUE (watch.expired());
}
} // namespace
} // namespace halvek::drums
