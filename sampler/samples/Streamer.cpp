// The streaming thread's loop and the audio thread's lock-free side of the disk streamer.
#include "sampler/samples/Streamer.h"

#include "sampler/samples/BlockDecoding.h"
#include "sampler/samples/Packed24.h"
#include "sampler/samples/PcmConversion.h"
#include "sampler/samples/PositionedRead.h"
#include "sampler/samples/ReadAhead.h"
#include "sampler/samples/Stored24.h"

#include "core/threads/ThreadClass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>
#include <limits>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace halvek::sampler
{
void Streamer::Slot::consumedUpTo (std::int64_t frame) noexcept
{
    // Release: the ring frames below `frame` have been read before the writer may reuse them.
    if (frame > readPos.load (std::memory_order_relaxed))
        readPos.store (frame, std::memory_order_release);
}

Streamer::Streamer (int slotCount, bool wait) : count (std::max (slotCount, 1))
{
    const auto slotBytes = (std::size_t)count * sizeof (Slot);
    slotMemory = std::make_unique<HugePageBlock> (slotBytes);
    if (void* room = slotMemory->take (slotBytes, alignof (Slot)))
    {
        slots = static_cast<Slot*> (room);
        for (int i = 0; i < count; ++i)
            ::new (static_cast<void*> (slots + i)) Slot{};
    }
    else
    {
        slotMemory.reset();
        heapSlots = std::make_unique<Slot[]> ((std::size_t)count);
        slots = heapSlots.get();
    }
    // Never cleared: a reader sees only frames below a slot's written mark, so the pages of rings
    // that never stream are never touched.
    const auto floatBytes = (std::size_t)count * floatRingFloats * sizeof (float);
    const auto ringBytes = floatBytes + (std::size_t)count * packedRingBytes;
    ringBlock = std::make_unique<HugePageBlock> (ringBytes);
    auto* rings = static_cast<std::uint8_t*> (ringBlock->take (ringBytes, 64));
    if (rings == nullptr)
    {
        ringBlock.reset();
        ringHeap = std::make_unique_for_overwrite<float[]> (ringBytes / sizeof (float));
        rings = reinterpret_cast<std::uint8_t*> (ringHeap.get());
    }
    floatRings = reinterpret_cast<float*> (rings);
    packedRings = rings + floatBytes;
    for (int i = 0; i < count; ++i)
        slots[(std::size_t)i].ring = floatRings + (std::size_t)i * floatRingFloats;

    freeStack.resize ((std::size_t)count);
    for (int i = 0; i < count; ++i)
        freeStack[(std::size_t)i] = count - 1 - i; // slot 0 is handed out first
    freeCount = count;
    freedRing.assign ((std::size_t)count, 0);
    waitWhenShort.store (wait);

    raiseOpenFileLimit (count);
    wavBuffer.resize ((std::size_t)chunkFrames * ringChannelsMax * 4); // the largest step
    blockBuffer.resize ((std::size_t)65535 * ringChannelsMax);
    ::sem_init (&wake, 0, 0);
    thread = std::thread ([this] { run(); });
}

Streamer::~Streamer()
{
    stop.store (true);
    ::sem_post (&wake);
    for (int i = 0; i < count; ++i)
        wakeWaiters (slots[(std::size_t)i]);
    if (thread.joinable())
        thread.join();
    ::sem_destroy (&wake);
    for (int i = 0; i < count; ++i)
        if (slots[(std::size_t)i].fd >= 0)
            ::close (slots[(std::size_t)i].fd);
    if (heapSlots == nullptr)
        for (int i = 0; i < count; ++i)
            slots[i].~Slot();
}

void Streamer::raiseOpenFileLimit (int slotCount)
{
    rlimit limit{};
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return;
    const auto wanted = (rlim_t)slotCount + 64;
    if (limit.rlim_cur < wanted)
    {
        limit.rlim_cur = std::min (wanted, limit.rlim_max);
        ::setrlimit (RLIMIT_NOFILE, &limit);
    }
}

Streamer::Slot* Streamer::acquire (const SampleData& sample) noexcept
{
    // Only a WAV sample needs its path on the streaming thread; pack samples read by descriptor.
    const bool fromPack = sample.pack != nullptr && sample.entry != nullptr;
    if (!fromPack && sample.path.size() >= pathCapacity)
    {
        refused.fetch_add (1);
        return nullptr;
    }

    Slot* slot = takeFreeSlot();
    // An offline render waits for a slot its voices have handed back to be freed by the streaming
    // thread, as it waits for its frames: else how much of a tail it loses would depend on how far
    // behind that thread is. Only where every slot is still in use does it go without.
    while (slot == nullptr && waitWhenShort.load (std::memory_order_relaxed) && !stop.load() &&
           releasePending())
    {
        std::this_thread::yield();
        slot = takeFreeSlot();
    }
    if (slot == nullptr)
    {
        shortfalls.fetch_add (1);
        return nullptr;
    }

    if (fromPack)
        slot->path[0] = 0;
    else
    {
        std::memcpy (slot->path.data(), sample.path.c_str(), sample.path.size() + 1);
    }
    slot->dataOffset = (std::int64_t)sample.dataOffset;
    slot->channels = (std::int32_t)sample.channelCount;
    slot->bits = (std::int32_t)sample.bits;
    slot->floatFlag = sample.floatFlag;
    slot->pack = fromPack ? sample.pack : nullptr;
    slot->entry = fromPack ? sample.entry : nullptr;
    slot->startFrame = sample.channels.empty() ? 0 : sample.channels.front().frames;
    slot->endFrame = sample.frames;
    slot->ringChannels = std::min ((std::int32_t)sample.channels.size(), (std::int32_t)ringChannelsMax);
    slot->packed =
        !fromPack && slot->channels == 1 && slot->bits == 24 && !slot->floatFlag && slot->ringChannels == 1;
    const auto index = (std::size_t) (slot - slots);
    slot->ring = slot->packed ? reinterpret_cast<float*> (packedRings + index * packedRingBytes)
                              : floatRings + index * floatRingFloats;
    slot->failed.store (false, std::memory_order_relaxed);
    slot->readPos.store (0, std::memory_order_relaxed);
    slot->written.store (slot->startFrame, std::memory_order_relaxed);
    slot->state.store (requested, std::memory_order_release);
    wakeIfResting();
    return slot;
}

Streamer::Slot* Streamer::takeFreeSlot() noexcept
{
    const auto ready = produced.load (std::memory_order_acquire);
    for (; consumed < ready; ++consumed)
        freeStack[(std::size_t)freeCount++] = freedRing[(std::size_t) (consumed % count)];
    while (freeCount > 0)
    {
        auto& candidate = slots[(std::size_t)freeStack[(std::size_t)--freeCount]];
        auto expected = (std::int32_t)freeSlot;
        if (candidate.state.compare_exchange_strong (expected, claimed, std::memory_order_acquire))
            return &candidate;
    }
    return nullptr;
}

bool Streamer::releasePending() const noexcept
{
    // Asked with the free stack empty: a slot that is free already is one whose index the
    // streaming thread is about to hand over (it frees a slot before it publishes its index).
    if (produced.load (std::memory_order_acquire) != consumed)
        return true;
    for (int i = 0; i < count; ++i)
    {
        const auto state = slots[(std::size_t)i].state.load (std::memory_order_acquire);
        if (state == releaseRequested || state == freeSlot)
            return true;
    }
    return false;
}

void Streamer::wakeIfResting() noexcept
{
    // Against rest(): the request is stored before `resting` is read here, and `resting` before the
    // requests are read there, so either this sees the rest or the rest sees the request.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (resting.load (std::memory_order_relaxed))
        ::sem_post (&wake);
}

bool Streamer::rest()
{
    resting.store (true, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    bool requestWaiting = false;
    for (int i = 0; i < count && !requestWaiting; ++i)
        requestWaiting = slots[(std::size_t)i].state.load (std::memory_order_relaxed) == requested;
    bool woken = false;
    if (!requestWaiting && !stop.load())
    {
        timespec until{};
        // The steady clock: a step of the wall clock neither stretches nor cuts the rest.
        ::clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_sec += restMs / 1000;
        until.tv_nsec += (long)(restMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L)
        {
            ++until.tv_sec;
            until.tv_nsec -= 1000000000L;
        }
        int result = 0;
        while ((result = ::sem_clockwait (&wake, CLOCK_MONOTONIC, &until)) != 0 && errno == EINTR)
        {
        }
        woken = result == 0;
    }
    resting.store (false, std::memory_order_relaxed);
    // Posts of requests that came while the rest was ending are spent here, not on the next rest.
    while (::sem_trywait (&wake) == 0)
        woken = true;
    return woken;
}

void Streamer::release (Slot& slot) noexcept
{
    auto state = slot.state.load (std::memory_order_acquire);
    while ((state == requested || state == streaming) &&
           !slot.state.compare_exchange_weak (state, releaseRequested, std::memory_order_acq_rel))
    {
    }
}

void Streamer::waitFor (const Slot& slot, std::int64_t frame) const noexcept
{
    const auto reachable = [&slot]
    {
        const auto from =
            std::max<std::int64_t> (slot.startFrame, slot.readPos.load (std::memory_order_acquire));
        return std::min<std::int64_t> (from + ringFrames, slot.endFrame);
    };
    const auto waiting = [&]
    {
        return slot.written.load (std::memory_order_acquire) < std::min (frame, reachable()) &&
               !slot.failed.load (std::memory_order_acquire) && !stop.load();
    };
    if (!waiting())
        return;
    // Asleep until the streaming thread stores the frames and wakes the reader: on one core that
    // thread runs only while the reader sleeps, and a timed sleep would outlast the write. The
    // timeout only bounds a wait the streamer cannot end (it stops).
    slot.waiters.fetch_add (1, std::memory_order_seq_cst);
    for (;;)
    {
        const auto seen = slot.progress.load (std::memory_order_seq_cst);
        if (!waiting())
            break;
        readerSleeps.fetch_add (1, std::memory_order_relaxed);
        const timespec timeout{0, readerTimeoutMs * 1000000L};
        if (::syscall (SYS_futex, &slot.progress, FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0) != 0 &&
            errno == ETIMEDOUT)
            readerTimeouts.fetch_add (1, std::memory_order_relaxed);
    }
    slot.waiters.fetch_sub (1, std::memory_order_seq_cst);
}

void Streamer::wakeWaiters (const Slot& slot) noexcept
{
    // Against waitFor: the slot's news is stored before `waiters` is read here, and `waiters`
    // raised before the news is read there, so either the reader sees it or it is woken.
    slot.progress.fetch_add (1, std::memory_order_seq_cst);
    if (slot.waiters.load (std::memory_order_seq_cst) > 0)
        ::syscall (SYS_futex, &slot.progress, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void Streamer::read (Slot& slot, int channel, std::int64_t first, int n, float* destination) noexcept
{
    if (n <= 0)
        return;
    auto written = slot.written.load (std::memory_order_acquire);
    if (written < first + n && waitWhenShort.load (std::memory_order_relaxed))
    {
        waitFor (slot, first + n);
        written = slot.written.load (std::memory_order_acquire);
    }

    const auto ready = (int)std::clamp<std::int64_t> (written - first, 0, n);
    if (channel >= 0 && channel < slot.ringChannels) // a channel the sample lacks reads as silence
    {
        // The PCM reader's packed frames, or floats.
        const int frameBytes = slot.packed ? 3 : (int)sizeof (float);
        const auto* ring =
            slot.packed
                ? slot.packedRing()
                : reinterpret_cast<const std::uint8_t*> (slot.ring + (std::size_t)channel * ringFrames);
        float* out = destination;
        for (const auto& run : ringRuns (first, first + ready, ringFrames, frameBytes))
        {
            const auto frames = run.bytes / (std::size_t)frameBytes;
            if (slot.packed)
                convertPacked24 (ring + run.offset, (int)frames, stored24Unit, out);
            else
                std::memcpy (out, ring + run.offset, run.bytes);
            out += frames;
        }
        // The frames the channel's next read will take, as far as they are written.
        if (ready == n)
            for (const auto& run :
                 ringRuns (first + n, std::min<std::int64_t> (first + n + readAheadFrames, written),
                           ringFrames, frameBytes))
                prefetchBytes (ring + run.offset, run.bytes);
    }
    else
        std::fill_n (destination, ready, 0.0f);

    if (ready < n)
    {
        std::fill (destination + ready, destination + n, 0.0f);
        if (channel == 0)
            shortfalls.fetch_add (1);
    }
}

void Streamer::run()
{
    ::pthread_setname_np (::pthread_self(), "halvek streamer");
    applyThreadClass (ThreadClass::userInteractive);
    constexpr auto unlimited = std::numeric_limits<std::int64_t>::max();
    int idleRounds = 0;
    while (!stop.load())
    {
        rounds.fetch_add (1, std::memory_order_relaxed);
        bool worked = false, active = false;
        for (int i = 0; i < count; ++i)
        {
            auto& slot = slots[(std::size_t)i];
            active |= slot.state.load (std::memory_order_relaxed) >= requested;
            worked |= serviceSlot (slot, i, lookAheadFrames);
        }
        if (!worked)
            for (int i = 0; i < count; ++i)
                worked |= serviceSlot (slots[(std::size_t)i], i, unlimited);
        if (worked)
        {
            idleRounds = 0;
            continue;
        }
        // With no stream to look after for a while, the streamer rests until a request wakes it
        // (at most restMs): an instrument at rest wakes it about once a second instead of a hundred
        // times. An offline render, which waits for its streams, keeps the short round.
        if (!active && !waitWhenShort.load (std::memory_order_relaxed) && ++idleRounds > 100)
        {
            if (rest())
                requestWakes.fetch_add (1, std::memory_order_relaxed);
        }
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool Streamer::serviceSlot (Slot& slot, int index, std::int64_t limit)
{
    const auto state = slot.state.load (std::memory_order_acquire);
    if (state == requested)
    {
        const bool fromPack = slot.pack != nullptr;
        if (!fromPack)
        {
            slot.fd = openRegularFileDescriptor (slot.path.data());
            if (slot.fd < 0)
            {
                slot.failed.store (true, std::memory_order_release);
                wakeWaiters (slot);
            }
        }
        auto expected = (std::int32_t)requested;
        if (!slot.state.compare_exchange_strong (expected, streaming, std::memory_order_acq_rel) || !fromPack)
            return true;
    }
    else if (state == releaseRequested)
    {
        if (slot.fd >= 0)
            ::close (slot.fd);
        slot.fd = -1;
        if (decodedPack == slot.pack)
            decodedPack.reset();
        slot.pack.reset();
        slot.entry = nullptr;
        slot.state.store (freeSlot, std::memory_order_release);
        const auto p = produced.load (std::memory_order_relaxed);
        freedRing[(std::size_t) (p % count)] = index;
        produced.store (p + 1, std::memory_order_release);
        return true;
    }
    else if (state != streaming)
        return false;

    if (slot.failed.load (std::memory_order_relaxed))
        return false;
    const auto readPos = slot.readPos.load (std::memory_order_acquire);
    const auto written = slot.written.load (std::memory_order_relaxed);
    const auto target = std::min<std::int64_t> (
        std::max<std::int64_t> (slot.startFrame, readPos) + ringFrames, slot.endFrame);
    if (written >= target || written - readPos >= limit)
        return false;
    const int chunk = (int)std::min<std::int64_t> (target - written, chunkFrames);

    int got = 0;
    if (slot.pack != nullptr)
    {
        const auto perBlock = slot.entry->framesPerBlock;
        // A block short enough to fit one step is copied whole, once there is room for all of it;
        // a longer block is copied in parts from one decode.
        if (perBlock <= chunkFrames)
        {
            const auto blockEnd = std::min<std::int64_t> ((written / perBlock + 1) * perBlock, slot.endFrame);
            if (written + chunk < blockEnd)
                return false;
        }
        got = fillFromPack (slot, written, chunk);
    }
    else
        got = fillFromWav (slot, written, chunk) ? chunk : 0;

    if (got == 0)
        slot.failed.store (true, std::memory_order_release);
    else
        slot.written.store (written + got, std::memory_order_release);
    wakeWaiters (slot);
    return true;
}

int Streamer::fillFromPack (Slot& slot, std::int64_t from, int chunk)
{
    const auto& entry = *slot.entry;
    const auto perBlock = (std::int64_t)entry.framesPerBlock;
    const auto k = (int)(from / perBlock);
    float* left = blockBuffer.data();
    float* right = blockBuffer.data() + perBlock;
    if (decodedPack != slot.pack || decodedEntry != slot.entry || decodedBlock != k)
    {
        decodedPack.reset();
        if (!decodeBlock (scratch, *slot.pack, entry, k, {left, right}))
            return 0;
        decodedPack = slot.pack;
        decodedEntry = slot.entry;
        decodedBlock = k;
    }
    const auto frames = (int)std::min<std::int64_t> (k * perBlock + entry.framesInBlock (k) - from, chunk);
    if (frames <= 0)
        return 0;
    const float* sources[2] = {left, entry.channels > 1 ? right : left};
    for (int c = 0; c < slot.ringChannels; ++c)
    {
        const float* source = sources[c] + (from - k * perBlock);
        float* ring = slot.ring + (std::size_t)c * ringFrames;
        for (int done = 0; done < frames;)
        {
            const auto at = (int)((from + done) % ringFrames);
            const int run = std::min (frames - done, ringFrames - at);
            std::memcpy (ring + at, source + done, (std::size_t)run * sizeof (float));
            done += run;
        }
    }
    return frames;
}

bool Streamer::fillFromWav (Slot& slot, std::int64_t from, int chunk)
{
    const int sampleBytes = slot.bits / 8;
    const int frameBytes = slot.channels * sampleBytes;
    if (frameBytes <= 0 || slot.fd < 0)
        return false;
    const auto position = (std::uint64_t)slot.dataOffset + (std::uint64_t)from * (std::uint64_t)frameBytes;
    if (slot.packed)
    {
        // Read as stored straight into the ring, in at most two runs either side of its end: the
        // system's copy of a read stores through the caches as a copy from a buffer would, and
        // every streamed byte is copied once instead of twice.
        for (int done = 0; done < chunk;)
        {
            const auto at = (int)((from + done) % ringFrames);
            const int run = std::min (chunk - done, ringFrames - at);
            if (!preadExactly (slot.fd, slot.packedRing() + 3 * (std::size_t)at, 3 * (std::size_t)run,
                               position + 3 * (std::uint64_t)done))
                return false;
            done += run;
        }
        return true;
    }
    const auto bytes = (std::size_t)chunk * (std::size_t)frameBytes;
    if (bytes > wavBuffer.size())
        return false;
    if (!preadExactly (slot.fd, wavBuffer.data(), bytes, position))
        return false;
    // Converted straight into the ring, in at most two runs either side of its end.
    const int channels = std::min (slot.ringChannels, slot.channels);
    for (int done = 0; done < chunk;)
    {
        const auto at = (int)((from + done) % ringFrames);
        const int run = std::min (chunk - done, ringFrames - at);
        const auto* stored = wavBuffer.data() + (std::size_t)done * (std::size_t)frameBytes;
        float* outputs[ringChannelsMax] = {};
        for (int c = 0; c < channels; ++c)
            outputs[c] = slot.ring + (std::size_t)c * ringFrames + at;
        deinterleavePcm (stored, run, slot.channels, slot.bits, slot.floatFlag, outputs, channels);
        done += run;
    }
    return true;
}
} // namespace halvek::sampler
