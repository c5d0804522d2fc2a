// The instruction sets this processor offers, read once while the program starts, so that the
// render picks its kernels without a guarded first use (which could wait) on the audio thread.
#pragma once

namespace halvek::sampler
{
struct CpuFeatures
{
    bool ssse3 = false, avx = false, avx2 = false, fma = false;
    bool avx512 =
        false; // foundation, double/quad-word and vector-length sets, with the OS keeping their state
    bool avx512vbmi = false; // with the foundation: byte and word operations and byte permutes
};

// Any thread. All false before static initialisation has run (the plain kernels then serve).
const CpuFeatures& cpuFeatures() noexcept;
} // namespace halvek::sampler
