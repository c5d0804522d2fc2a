// Proves that the audio thread's sample operations allocate nothing: acquiring, reading and
// releasing streamer slots and converting heads, counted by a replaced global operator new.
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/Streamer.h"

#include "tests/sampler/samples/SampleFixtures.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop

namespace halvek::sampler
{
namespace
{
using namespace testing;

// Counts the calling thread's allocations while it runs `f`.
template <typename F>
int allocationsDuring (F&& f)
{
    allocations = 0;
    counting = true;
    f();
    counting = false;
    return allocations;
}

class AudioThreadAllocationTest : public halvek::test::IsolatedTest
{
};

TEST_F (AudioThreadAllocationTest, StreamerAndHeadReadsAllocateNothing)
{
    const auto packPath = pathIn (env, "kit.hsamples");
    const auto wavPath = pathIn (env, "take.wav");
    PackWriter writer;
    writer.add (packSample ("s", 2, 60000, PackCodec::flac, 24));
    writer.writeTo (packPath);
    writeWav (wavPath, tones (2, 60000));
    SamplePool::Settings settings;
    settings.trimDb = 0;
    SamplePool pool (settings);
    const auto packed = pool.get (packPath + "/s");
    const auto wav = pool.get (wavPath);

    // The counter sees an allocation made on this thread.
    EXPECT_EQ (allocationsDuring ([] { ::operator delete (::operator new (16)); }), 1);

    Streamer streamer (4, false);
    float buffer[512];
    for (const auto& sample : { packed, wav })
    {
        Streamer::Slot* slot = nullptr;
        EXPECT_EQ (allocationsDuring ([&] { slot = streamer.acquire (*sample); }), 0);
        ASSERT_NE (slot, nullptr);
        while (slot->written.load() < 16384 + 512)
            std::this_thread::yield();
        EXPECT_EQ (allocationsDuring ([&] {
                       for (int c = 0; c < 2; ++c)
                       {
                           SampleData::readHead (sample->channels[(std::size_t) c], 1000, 512, buffer);
                           streamer.read (*slot, c, 16384, 512, buffer);
                       }
                       slot->consumedUpTo (16384 + 512);
                       streamer.read (*slot, 0, 40000, 512, buffer); // short: zeros and a shortfall
                       Streamer::release (*slot);
                   }),
                   0);
    }
}
} // namespace
} // namespace halvek::sampler
