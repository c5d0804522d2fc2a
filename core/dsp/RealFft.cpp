// FFTW3 behind RealFft: the planner is made thread safe once, since several load threads plan at
// once; the buffers are FFTW's own aligned allocations. Shared transforms execute their plans on
// the caller's buffers through FFTW's new-array interface, which is thread safe.
#include "core/dsp/RealFft.h"

#include "core/dsp/FloatLanes.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace halvek
{
namespace
{
// Floats per alignment unit: 64 bytes covers every SIMD width FFTW uses here.
constexpr int alignmentFloats = 16;

void makePlannerThreadSafe()
{
    static std::once_flag once;
    std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
}
} // namespace

RealFft::RealFft (int size) : points (size)
{
    makePlannerThreadSafe();
    in = fftwf_alloc_real ((std::size_t)size);
    auto* bins = fftwf_alloc_complex ((std::size_t)size / 2 + 1);
    out = reinterpret_cast<std::complex<float>*> (bins);
    if (in != nullptr && bins != nullptr)
    {
        // The forward plan keeps its input: overlap-save reuses the window after transforming it.
        plan = fftwf_plan_dft_r2c_1d (size, in, bins, FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        inversePlan = fftwf_plan_dft_c2r_1d (size, bins, in, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    if (plan == nullptr || inversePlan == nullptr)
    {
        if (plan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
        if (inversePlan != nullptr)
            fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
        fftwf_free (in);
        fftwf_free (bins);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft()
{
    fftwf_destroy_plan (static_cast<fftwf_plan> (plan));
    fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (in);
    fftwf_free (reinterpret_cast<fftwf_complex*> (out));
}

const RealFft& RealFft::forSize (int size)
{
    static std::mutex lock;
    static std::map<int, std::unique_ptr<RealFft>> transforms;
    const std::lock_guard<std::mutex> guard (lock);
    auto& slot = transforms[size];
    if (slot == nullptr)
        slot = std::make_unique<RealFft> (size);
    return *slot;
}

void RealFft::execute() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (plan));
}

int RealFft::alignedStride() const
{
    return (spectrumFloats() + alignmentFloats - 1) / alignmentFloats * alignmentFloats;
}

void RealFft::forward (const float* time, float* spectrum) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plan), const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (spectrum));
}

void RealFft::inverse (float* spectrum, float* time) const noexcept
{
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (spectrum),
                           time);
}

void RealFft::multiplyAccumulate (const float* a, const float* b, float* accumulator, int bins,
                                  float scale) noexcept
{
    // Two bins (real, imaginary, real, imaginary) per lane group, each lane taking the same
    // products and sums in the same order as the plain loop that finishes an odd count.
    const FloatLanes minusPlus{-1.0f, 1.0f, -1.0f, 1.0f};
    int k = 0;
    for (; k + 2 <= bins; k += 2)
    {
        const FloatLanes av = loadLanes (a + 2 * k), bv = loadLanes (b + 2 * k);
        const FloatLanes ar = __builtin_shufflevector (av, av, 0, 0, 2, 2);
        const FloatLanes ai = __builtin_shufflevector (av, av, 1, 1, 3, 3);
        const FloatLanes bSwapped = __builtin_shufflevector (bv, bv, 1, 0, 3, 2);
        // Real lanes ar br - ai bi, imaginary lanes ar bi + ai br.
        const FloatLanes product = ar * bv + minusPlus * (ai * bSwapped);
        storeLanes (accumulator + 2 * k, loadLanes (accumulator + 2 * k) + product * scale);
    }
    for (; k < bins; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        accumulator[2 * k] += (ar * br - ai * bi) * scale;
        accumulator[2 * k + 1] += (ar * bi + ai * br) * scale;
    }
}

AlignedFloats::AlignedFloats (std::size_t n)
{
    if (n == 0)
        return;
    values = fftwf_alloc_real (n);
    if (values == nullptr)
        throw std::bad_alloc();
    count = n;
    clear();
}

AlignedFloats::~AlignedFloats()
{
    fftwf_free (values);
}

AlignedFloats::AlignedFloats (AlignedFloats&& other) noexcept
    : values (std::exchange (other.values, nullptr)), count (std::exchange (other.count, 0))
{
}

AlignedFloats& AlignedFloats::operator= (AlignedFloats&& other) noexcept
{
    if (this != &other)
    {
        fftwf_free (values);
        values = std::exchange (other.values, nullptr);
        count = std::exchange (other.count, 0);
    }
    return *this;
}

void AlignedFloats::clear() noexcept
{
    std::fill (values, values + count, 0.0f);
}
} // namespace halvek
