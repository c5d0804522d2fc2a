// Pieces of the checks every insert kind passes alike (the dynamics and tone tables): the bursts
// of bad samples a block may carry, and the audio thread's side of a run beside a thread that
// edits parameters.
#pragma once

#include "tests/fx/support/BlockRunner.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvek::fx::test
{
// NaN, infinity and denormal bursts (some a whole block long) over `clean`: `poisoned` carries
// them, `zeroed` has zeros in their place, which is what a kind must play.
struct Bursts
{
    Signals zeroed, poisoned;
};
Bursts withBadSampleBursts (const Signals& clean, int maxBlock);

// A test name from a case name: every character but letters and digits becomes '_'.
std::string testNameOf (std::string name);

// Runs `process` over 256-frame stereo blocks of a sine inside the allocation counter, at least
// 300 blocks (1.6 s) and on until 50 edits were made, while a second thread keeps calling `edit`
// with a parameter index and a random value near its default (0 .. zeroScale for a default of 0).
struct AudioRun
{
    bool finite = true;
    std::int64_t allocations = 0;
};
AudioRun runBesideEdits (const std::vector<float>& defaults, float zeroScale, const std::function<void (int, float)>& edit,
                         const std::function<void (float* left, float* right, int frames)>& process);
} // namespace halvek::fx::test
