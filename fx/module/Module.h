// The insert effect interface: the block state the host writes before each call and the operations
// every insert kind implements or inherits. Kinds are created by key through the insert catalogue;
// the insert host feeds them on the message thread and the render runs them on the audio thread.
#pragma once

#include "fx/module/AudioAsset.h"
#include "fx/module/BlockContext.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace halvek::fx
{
class Module
{
public:
    Module() = default;
    virtual ~Module() = default;
    Module (const Module&) = delete;
    Module& operator= (const Module&) = delete;

    // Samples of delay at the current settings, and the largest the module can report. Message
    // thread, and the loader thread during an engine build.
    virtual std::int32_t latencySamples() const noexcept { return 0; }
    virtual std::int32_t maxLatencySamples() const noexcept { return latencySamples(); }

    // Audio thread: called instead of process() while `bypassed` is set. A kind with latency
    // delays each channel by exactly its latency so the chain stays aligned.
    virtual void processBypassed (float* left, float* right, std::int32_t frames) noexcept {}
    // Audio thread: processes one channel in place and answers true, or answers false when the
    // kind needs two channels.
    virtual bool processMono (float* mono, std::int32_t frames) noexcept { return false; }

    // Message thread: parameter `index` of the kind's catalogue list takes `value`, in the
    // catalogue's units (a choice as its index); other indexes are ignored.
    virtual void setParam (std::int32_t index, float value) {}
    // Message thread: the reading of meter `index` of the kind's meter list, in its unit.
    virtual float meterValue (std::int32_t index) const { return 0.0f; }
    // The steady gain change in dB the current settings apply to a constant input at `levelDb`,
    // with the dry/wet mix folded in; for curve displays.
    virtual float gainReductionDb (float levelDb) const { return 0.0f; }
    // The module's own cell of meter `index`, written by the audio thread; null when it has none.
    virtual const std::atomic<float>* meterBuffer (std::int32_t index) const { return nullptr; }
    // Message thread: the asset of slot `index` of the kind's asset list; null clears it.
    virtual void setAsset (std::int32_t index, std::shared_ptr<const AudioAsset> asset) {}
    // Message thread: frees what the audio thread has retired and finishes rebuilds.
    virtual void collectGarbage() {}

    // Message thread, never while the render can reach the module. The caller sets `jumpNext`.
    virtual void prepare (double sampleRate, std::int32_t maxBlockSize) = 0;
    // Clears the signal state (filters, delay lines, envelopes, meters) and keeps the parameters.
    // The caller sets `jumpNext`.
    virtual void reset() noexcept {}
    // Audio thread: processes the pair in place.
    virtual void process (float* left, float* right, std::int32_t frames) noexcept = 0;

    // Audio thread: called instead of processing while the insert host marks the module inactive.
    virtual void resetMeters() noexcept {}

    // Audio thread, between blocks: whether the module may rest now that its input has stayed
    // below `silentInput` for `quietFrames` samples: its output is below −120 dBFS and its state
    // where more silence would leave it (within −120 dB), so that the render can stop processing
    // it and resume it on the next sound with nothing lost. The render sets `jumpNext` when it
    // lets a module rest. A kind whose state must keep running (or that cannot tell) says false.
    virtual bool restsAfter (std::int64_t quietFrames) const noexcept { return false; }
    // Audio thread, in place of process() while the module rests: `frames` samples of silence
    // pass. A kind with state that moves on its own (an oscillator's phase) moves it here.
    virtual void rest (std::int32_t frames) noexcept {}
    // Whether rest() moves anything: a render wholly at rest calls rest() on these modules only.
    // A module that overrides rest() says so here too.
    virtual bool movesAtRest() const noexcept { return false; }
    // The level below which every sample of a block counts as silence for restsAfter (−140 dBFS):
    // a resting module drops at most this much input, far under the −100 dB a render may differ by.
    static constexpr float silentInput = 1e-7f;

    // The block context, copied in by runModule() before each process(): 0 the module's own
    // smoothing, 1 jump to the new values, 2 ramp over `rampLength` samples.
    std::uint8_t rampMode = 0;
    std::int32_t rampLength = 0;
    // Set: pending parameter changes stay pending through this block (no coefficient rebuild,
    // the changed flag stays raised) and `jumpNext` survives it.
    bool freeze = false;
    std::array<std::int32_t, 2> reserved{}; // the host's own; no module reads them

    // True after construction, prepare() and reset(): the next block jumps (rampMode 1).
    bool jumpNext = true;
    // The user's bypass; written by the message thread while the audio thread reads it.
    std::atomic<bool> bypassed{false};
    // Raised by the module whenever the answer of latencySamples() changes; the insert host
    // rebuilds the channel's chain when it moved.
    std::atomic<std::int32_t> latencyEpoch{0};

    // The insert host's mark for a module that must not process (the render resets its meters).
    bool inactive = false;
};
} // namespace halvek::fx
