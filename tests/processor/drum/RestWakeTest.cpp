// The rest wake-up: armed, the first signal from any thread writes once and leaves the descriptor
// ready until it is drained; unarmed, a signal writes nothing.
#include "processor/drum/RestWake.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

namespace halvek::drums
{
namespace
{
// The zero timeout makes the poll return at once, and it reads nothing from the descriptor, so a
// check leaves the readiness for the next one until drain() takes it.
bool ready (const RestWake& wake)
{
    pollfd watched{wake.fd(), POLLIN, 0};
    return ::poll (&watched, 1, 0) == 1 && (watched.revents & POLLIN) != 0;
}

TEST (RestWakeTest, OneWritePerArmingFromAnyNumberOfThreads)
{
    RestWake wake;
    ASSERT_GE (wake.fd(), 0);
    wake.signal();
    EXPECT_EQ (wake.writes(), 0u) << "unarmed";
    EXPECT_FALSE (ready (wake));

    // The write count runs on over the three rests and drain() does not reset it, so after the
    // third rest's 4000 signals it must stand at 3, one for each arm().
    for (std::uint64_t rest = 1; rest <= 3; ++rest)
    {
        wake.arm();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back (
                [&wake]
                {
                    for (int block = 0; block < 1000; ++block)
                        wake.signal();
                });
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ (wake.writes(), rest) << "one write in rest " << rest;
        EXPECT_FALSE (wake.armed());
        EXPECT_TRUE (ready (wake));
        wake.drain();
        EXPECT_FALSE (ready (wake)) << "drained";
    }

    // A disarm before the signal takes the arming back, so the count stays at the 3 of the loop
    // above.
    wake.arm();
    wake.disarm();
    wake.signal();
    EXPECT_EQ (wake.writes(), 3u) << "disarmed";
}

// The addresses of the two ints serve only as identities: an unwatch by anyone but the current
// holder changes nothing, while the holder's own frees the place and also disarms.
TEST (RestWakeTest, OneEditorWatchesAtATimeAndLeavingDisarms)
{
    RestWake wake;
    int first = 0, second = 0;
    EXPECT_TRUE (wake.watch (&first));
    EXPECT_FALSE (wake.watch (&second)) << "taken";
    wake.arm();
    wake.unwatch (&second);
    EXPECT_TRUE (wake.armed()) << "not the watcher";
    wake.unwatch (&first);
    EXPECT_FALSE (wake.armed());
    EXPECT_TRUE (wake.watch (&second));
}
} // namespace
} // namespace halvek::drums
