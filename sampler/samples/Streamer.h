// The disk streamer of one engine: streaming slots with a ring of 16384 frames per channel, filled
// from pack blocks or WAV files by one streaming thread and read lock-free by the audio thread.
// Mono 24-bit WAV tails (the common case) keep their stored bytes in the ring and convert as the
// audio thread reads them: three bytes a frame instead of four, and no conversion on the streaming
// thread.
#pragma once

#include "core/memory/HugePageBlock.h"
#include "sampler/samples/DecodeScratch.h"
#include "sampler/samples/SampleData.h"
#include "sampler/samples/SamplesFile.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace halvek::sampler
{
class Streamer
{
public:
    static constexpr int ringFrames = 16384;
    static constexpr int ringChannelsMax = 2;
    static constexpr int chunkFrames = 4096;     // most frames copied into a ring per step
    static constexpr int lookAheadFrames = 8192; // every slot gets this far ahead before any gets more
    static constexpr std::size_t pathCapacity =
        4096; // the system's longest openable path, terminator included

    enum SlotState : std::int32_t
    {
        freeSlot = 0,
        claimed = 1,
        requested = 2,
        streaming = 3,
        releaseRequested = 4
    };

    struct Slot
    {
        std::atomic<std::int32_t> state{freeSlot};
        std::atomic<std::int64_t> written{0}; // every frame below this (and within the ring) is valid
        std::atomic<std::int64_t> readPos{0}; // raised by the reader as it consumes frames
        std::atomic<bool> failed{false};
        // An offline reader short of frames sleeps on `progress` while `waiters` says it does; the
        // streaming thread raises `progress` and wakes it as it writes frames or fails the slot.
        mutable std::atomic<std::int32_t> progress{0};
        mutable std::atomic<std::int32_t> waiters{0};

        // Written by the audio thread between claiming and publishing; read by the streaming thread.
        std::array<char, pathCapacity> path{};
        std::int64_t dataOffset = 0;
        std::int32_t channels = 0, bits = 0;
        std::int32_t startFrame = 0, endFrame = 0, ringChannels = 0;
        bool floatFlag = false;
        std::shared_ptr<const SamplesFile> pack;
        const SamplesFile::Entry* entry = nullptr;

        bool packed = false; // the ring holds the file's 24-bit frames, 3 bytes each, not floats

        int fd = -1;           // the open WAV file (streaming thread only)
        float* ring = nullptr; // channel c at c * ringFrames, frame f at f % ringFrames

        // A packed slot's ring: frame f at 3 * (f % ringFrames).
        std::uint8_t* packedRing() const noexcept { return reinterpret_cast<std::uint8_t*> (ring); }

        // The reader has consumed every frame below `frame`; never lowers the mark.
        void consumedUpTo (std::int64_t frame) noexcept;
    };

    // Throws std::bad_alloc when the ring memory cannot be had.
    Streamer (int slotCount, bool waitWhenShort);
    ~Streamer();
    Streamer (const Streamer&) = delete;
    Streamer& operator= (const Streamer&) = delete;

    // Audio thread: a slot streaming the sample's tail, or null (no free slot: one shortfall).
    Slot* acquire (const SampleData& sample) noexcept;

    // Audio thread: `count` frames of ring channel `channel` from frame `first`; missing frames read
    // as zeros (and count one shortfall on channel 0). Waits for them only while `waitWhenShort`.
    void read (Slot& slot, int channel, std::int64_t first, int count, float* destination) noexcept;

    // Audio thread, offline: waits until the slot holds the frames below `frame`, or as many of them
    // as the stream may write before the reader consumes more (a ring ahead of its mark, up to the
    // slot's end), or the slot fails, or the streamer stops.
    void waitFor (const Slot& slot, std::int64_t frame) const noexcept;

    // Audio thread: hands the slot back; the streaming thread frees it.
    static void release (Slot& slot) noexcept;

    int slotCount() const { return count; }
    Slot& slot (int index) { return slots[(std::size_t)index]; }

    std::atomic<bool> waitWhenShort{false};
    // Rounds of the streaming thread (each a look at every slot), and rests it was woken from by a
    // request rather than by the end of its wait.
    std::atomic<std::int64_t> rounds{0};
    std::atomic<std::int64_t> requestWakes{0};
    // How long a rest lasts at most, with no request to end it.
    static constexpr int restMs = 1000;
    // Sleeps of offline readers short of frames, and those of them that ended on their timeout
    // rather than on the streaming thread's wake.
    mutable std::atomic<std::int64_t> readerSleeps{0};
    mutable std::atomic<std::int64_t> readerTimeouts{0};
    static constexpr int readerTimeoutMs = 100;
    std::atomic<std::int32_t> shortfalls{0}; // short reads on channel 0 and acquisitions without a slot
    std::atomic<std::int32_t> refused{0};    // WAV samples whose path no slot can hold

private:
    void run();
    bool serviceSlot (Slot& slot, int index, std::int64_t limit);
    int fillFromPack (Slot& slot, std::int64_t from, int chunk);
    bool fillFromWav (Slot& slot, std::int64_t from, int chunk);
    // Wakes the readers waiting on the slot: on the streaming thread once its frames or failure are
    // stored, and as the streamer stops.
    static void wakeWaiters (const Slot& slot) noexcept;
    static void raiseOpenFileLimit (int slots);

    const int count;
    // The slots (4 KB each for the path) are written whole as they are made: in a block of 2 MB
    // pages that takes two page faults instead of one per 4 KB. From the heap when the block
    // cannot be had.
    std::unique_ptr<HugePageBlock> slotMemory;
    std::unique_ptr<Slot[]> heapSlots;
    Slot* slots = nullptr;
    // The rings, in one block of 2 MB pages (from the heap when the block cannot be had): every
    // slot's room for two channels of floats, then every slot's room for one channel of packed
    // frames. A ring is read a block at a time across hundreds of voices, so 4 KB pages would
    // cost the reader a page walk on nearly every read; and since free slots are handed out
    // lowest first and mono 24-bit tails take the packed room, the rings in use lie together and
    // touch few pages. A slot's `ring` points into the room its stream takes as it is acquired.
    static constexpr std::size_t floatRingFloats = (std::size_t)ringFrames * ringChannelsMax;
    static constexpr std::size_t packedRingBytes = 3 * (std::size_t)ringFrames;
    std::unique_ptr<HugePageBlock> ringBlock;
    std::unique_ptr<float[]> ringHeap;
    float* floatRings = nullptr;
    std::uint8_t* packedRings = nullptr;

    // Audio thread only.
    std::vector<int> freeStack;
    int freeCount = 0;
    std::int64_t consumed = 0;

    // Streaming thread to audio thread: indices of slots freed.
    std::vector<int> freedRing;
    std::atomic<std::int64_t> produced{0};

    // Streaming thread only.
    std::vector<std::uint8_t> wavBuffer;
    std::vector<float> blockBuffer; // two channels of the longest block
    DecodeScratch scratch;
    std::shared_ptr<const SamplesFile> decodedPack; // which block blockBuffer holds
    const SamplesFile::Entry* decodedEntry = nullptr;
    int decodedBlock = -1;

    // Once nothing has streamed for a while, the streaming thread rests on `wake` until a request
    // posts it (sem_post takes no lock and wakes the thread only when it waits) or restMs pass.
    bool rest();
    void wakeIfResting() noexcept;
    // Audio thread: a free slot claimed, or null; and whether a slot handed back is yet to be freed.
    Slot* takeFreeSlot() noexcept;
    bool releasePending() const noexcept;
    std::atomic<bool> resting{false};
    sem_t wake;

    std::atomic<bool> stop{false};
    std::thread thread;
};
} // namespace halvek::sampler
