// Reads the processor's features with the compiler's built-ins during static initialisation.
#include "sampler/dsp/CpuFeatures.h"

namespace halvek::sampler
{
namespace
{
CpuFeatures detect() noexcept
{
    CpuFeatures features;
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init(); // needed before any constructor of the program has run
    features.ssse3 = __builtin_cpu_supports ("ssse3") != 0;
    features.avx = __builtin_cpu_supports ("avx") != 0;
    features.avx2 = __builtin_cpu_supports ("avx2") != 0;
    features.fma = __builtin_cpu_supports ("fma") != 0;
    // The built-ins answer false where the OS does not save the 512-bit registers.
    features.avx512 = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512dq") != 0 &&
                      __builtin_cpu_supports ("avx512vl") != 0;
    features.avx512vbmi = __builtin_cpu_supports ("avx512f") != 0 && __builtin_cpu_supports ("avx512bw") != 0 &&
                          __builtin_cpu_supports ("avx512vbmi") != 0;
#endif
    return features;
}

const CpuFeatures detected = detect();
} // namespace

const CpuFeatures& cpuFeatures() noexcept
{
    return detected;
}
} // namespace halvek::sampler
