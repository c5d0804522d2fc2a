// The 20 ms fade to silence that runs before audio stops, shared by the holder's callback and the
// multi-output player. The message thread starts it and waits; the audio callback applies it.
#pragma once

#include <atomic>

namespace halvek
{
class StopFade
{
public:
    static constexpr double fadeMs = 20.0;
    static constexpr double maxWaitMs = 130.0;

    // Message thread: when `playing` and no fade runs, starts a fade of rate x 20 / 1000 samples
    // (at least 1) and polls every 1 ms until the callback has finished it or 130 ms have passed.
    void fadeOut (double sampleRate, bool playing);

    // Audio thread, after a block of n samples was rendered into the outputs (null ones skipped):
    // sample j is multiplied by max(0, (remaining - j) / length); remaining then drops by n.
    void apply (float* const* outputs, int numOutputs, int n) noexcept;

    void reset() noexcept { remaining.store (-1); }
    bool running() const noexcept { return remaining.load() >= 0; }
    int remainingSamples() const noexcept { return remaining.load(); }

private:
    std::atomic<int> remaining{-1}; // -1: no fade
    std::atomic<int> length{1};
};
} // namespace halvek
