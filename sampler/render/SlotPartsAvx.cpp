// The natural slot split with each quad's band sections in one AVX register, and the grid mix
// eight frames at a time. Built with -mavx (and no fused multiply-add: the sums stay those of the
// plain forms); they run only where the processor reports AVX.
#include "sampler/render/SlotMixKernel.h"
#include "sampler/render/SlotSplitKernel.h"

namespace halvek::sampler
{
namespace
{
struct MixAvx
{
    using Register = __m256;
    static constexpr int width = 8;
    static Register set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static Register ramp() noexcept
    {
        return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    }
    static Register load (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void store (float* p, Register x) noexcept { _mm256_storeu_ps (p, x); }
    static Register add (Register a, Register b) noexcept { return _mm256_add_ps (a, b); }
    static Register sub (Register a, Register b) noexcept { return _mm256_sub_ps (a, b); }
    static Register mul (Register a, Register b) noexcept { return _mm256_mul_ps (a, b); }
    static Register div (Register a, Register b) noexcept { return _mm256_div_ps (a, b); }
};
} // namespace

void mixSlotChannelAvx (const SlotChannelMix& channel, float* out, std::int64_t first, int frames) noexcept
{
    slotmix::mixChannel<MixAvx> (channel, out, first, frames);
}

void splitSlotChannelsAvx (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                           int count, int frames) noexcept
{
    slotsplit::splitChannels<slotsplit::BandQuad> (split, band, channels, count, frames);
}
} // namespace halvek::sampler
