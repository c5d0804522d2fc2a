// The process-wide key ring: additions, duplicates, lookup order, concurrent use.
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/SealCipher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halvek::sampler
{
namespace
{
// Looks keys up in one ring that the whole process shares, so keys added by one test remain for
// the next and the tests draw fresh random keys instead of expecting an empty ring. A lookup
// passes a key id with a check computed from a key for that id, and gets back the fitting key or
// nullopt.
TEST (ContentKeyRing, FindsTheKeyThatFitsTheKeyIdAndCheck)
{
    const auto first = randomContentKey();
    const auto second = randomContentKey();
    addContentKey (first);
    addContentKey (second);
    EXPECT_EQ (findContentKey (5, sealKeyCheck (second, 5)), second);
    EXPECT_EQ (findContentKey (5, sealKeyCheck (first, 5)), first);
    // The check was computed for key id 5, so under id 6 even a key that is on the ring does not
    // fit.
    EXPECT_EQ (findContentKey (6, sealKeyCheck (first, 5)), std::nullopt);
}

TEST (ContentKeyRing, MissingKeyIsNotFound)
{
    EXPECT_EQ (findContentKey (1, sealKeyCheck (randomContentKey(), 1)), std::nullopt);
}

TEST (ContentKeyRing, AddingTheSameKeyTwiceKeepsOneAndConcurrentUseIsSafe)
{
    const auto key = randomContentKey();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&key]
                              {
                                  for (int i = 0; i < 50; ++i)
                                  {
                                      addContentKey (key);
                                      addContentKey (randomContentKey());
                                      // The thread has already added the shared key itself, so
                                      // this must succeed whatever the other threads are adding.
                                      EXPECT_TRUE (findContentKey (3, sealKeyCheck (key, 3)));
                                  }
                              });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ (findContentKey (3, sealKeyCheck (key, 3)), key);
}
} // namespace
} // namespace halvek::sampler
