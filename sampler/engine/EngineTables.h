// A routing table set of the engine: the insert chain of every mixer channel and the delay
// compensation computed from their latencies. Immutable once published to the audio thread.
#pragma once

#include "fx/module/Module.h"
#include "sampler/engine/DelayLine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace halvek::sampler
{
struct EngineTables
{
    static constexpr int chainCapacity = 8;
    using Chain = std::array<fx::Module*, chainCapacity>;

    std::vector<Chain> chains; // channel order: buses, returns, master
    std::vector<std::int32_t> chainLengths;
    // The host's bypass of each slot as of this set: a bypassed module still runs (without its
    // effect, keeping its latency), and a change between two sets crossfades the slot.
    std::vector<std::array<std::uint8_t, chainCapacity>> chainBypassed;
    // 1 for a slot whose module was removed and fades from its output to its input; once fully
    // faded it is skipped until the housekeeping publishes a set without it.
    std::vector<std::array<std::uint8_t, chainCapacity>> chainFading;
    // Per row, slot and side (index (row x chainCapacity + slot) x 2 + side): the dry path of a
    // slot whose module has latency, delayed alike so that a bypass crossfade mixes aligned
    // signals. Sized by the publisher; only the audio thread writes them, and the rings move on
    // to the next set with their module when it is applied. A copied set starts without rings,
    // so copying the live set never reads what the audio thread writes.
    struct SlotDelays : std::vector<DelayLine>
    {
        SlotDelays() = default;
        SlotDelays (const SlotDelays&) noexcept : std::vector<DelayLine>() {}
        SlotDelays (SlotDelays&&) noexcept = default;
        SlotDelays& operator= (const SlotDelays& other) noexcept
        {
            if (this != &other)
                clear();
            return *this;
        }
        SlotDelays& operator= (SlotDelays&&) noexcept = default;
    };
    SlotDelays slotDelays;
    std::vector<std::uint64_t> rowWords; // the publisher's own word per row
    std::vector<std::int32_t> busCompensation;
    std::vector<std::int32_t> returnCompensation;
    std::int32_t maxBusLatency = 0, maxReturnLatency = 0, masterLatency = 0, totalLatency = 0;
    std::uint64_t sequence = 0;

    // `channels` rows with no module.
    explicit EngineTables (int channels = 0);

    // The summed latency of the first chainLengths[row] modules of the row.
    std::int32_t chainLatency (int row) const;

    // Whether the slot's wet share heads to 0 (bypassed or fading).
    bool slotDry (std::size_t row, int slot) const noexcept
    {
        return chainBypassed[row][(std::size_t) slot] != 0 || chainFading[row][(std::size_t) slot] != 0;
    }
    bool slotFading (std::size_t row, int slot) const noexcept { return chainFading[row][(std::size_t) slot] != 0; }

    // Takes the module out of row `row` (later slots move up with their flags); false when the
    // row does not hold it.
    bool removeFromRow (int row, const fx::Module* module) noexcept;
};
} // namespace halvek::sampler
