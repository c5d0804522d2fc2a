// FFTW3 behind RealFft: the planner is made thread safe once, since several load threads plan at
// once; the buffers are FFTW's own aligned allocations.
#include "sampler/dsp/RealFft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace halvek
{
namespace
{
void makePlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
}
} // namespace

RealFft::RealFft (int size) : points (size)
{
    makePlannerThreadSafe();
    in = fftwf_alloc_real ((std::size_t) size);
    auto* bins = fftwf_alloc_complex ((std::size_t) size / 2 + 1);
    out = reinterpret_cast<std::complex<float>*> (bins);
    if (in != nullptr && bins != nullptr)
        plan = fftwf_plan_dft_r2c_1d (size, in, bins, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (plan == nullptr)
    {
        fftwf_free (in);
        fftwf_free (bins);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
    fftwf_free (in);
    fftwf_free (reinterpret_cast<fftwf_complex*> (out));
}

void RealFft::execute() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (plan));
}
} // namespace halvek
