// The per-block arithmetic of a natural slot's channels: the split of each channel into its low,
// high and band parts, and the mix of those parts into the channel's stem at gains interpolated on
// the slot's 32-frame grid. Their SSE2 and unfused AVX forms give, to the bit, what running each
// channel alone, filter section after filter section and frame after frame, gives; the fused forms
// give it within rounding. Audio thread: no allocation, no state.
#pragma once

#include "sampler/engine/NaturalSignal.h"

#include <array>
#include <cstdint>

namespace halvek::sampler
{
// One channel of a slot for `splitSlotChannels`: its input and filter output buffers (block
// length) and its filter histories (z1, z2 per section).
struct SlotChannelSplit
{
    const float* in = nullptr;
    float* lowpass = nullptr;
    float* band = nullptr; // written only with a band design
    std::array<float, 4>* splitState = nullptr;
    std::array<double, 8>* bandState = nullptr;
};

// lowpass = the split low-pass of in (two sections in single precision); with `band` the band-pass
// of lowpass (four sections in double, each section's output rounded to single as a block buffer
// would hold it) goes to band. The channel's parts are then low = lowpass - band (lowpass without
// a band) and high = in - lowpass, worked out where they are mixed: the split writes two buffers
// instead of three. Histories carry from block to block; z1 is flushed of denormals at the block's
// end. Channels run four at a time side by side.
// `kernel` picks the widest kernel the processor runs (the band sections of four channels in one
// AVX register where it has AVX, with fused multiply-add where it has FMA, with AVX-512's
// thirty-two registers where it has those), the fused one with sixteen registers, the unfused AVX
// one or the SSE2 one. The unfused ones give the bits of the plain form; the fused ones round each
// feedback product with its sum once, within a few units in the last place of each section, and
// give the same bits as each other.
enum class SplitKernel
{
    widest,
    avx,
    sse2,
    fma // for the split: the fused kernel with sixteen registers (for the mix, as widest)
};
void splitSlotChannels (const SplitLowpass& split, const Bandpass* band, const SlotChannelSplit* channels,
                        int count, int frames, SplitKernel kernel = SplitKernel::widest) noexcept;

// The gains of one channel at the slot's grid points, one row {low, high, band} per point.
using SlotGainRow = std::array<float, 3>;

// The frames of the slot's grid that a block of `frames` frames from slot frame `first` needs:
// the point at or before `first` (`gridStart`) and every following one up to the first after the
// last frame.
struct SlotGrid
{
    static constexpr int step = 32;
    static constexpr int maxPoints = 512 / step + 2;

    std::int64_t gridStart = 0;
    int points = 0;

    SlotGrid (std::int64_t first, int frames) noexcept
        : gridStart (first - (((first % step) + step) % step)),
          points ((int)((first + frames - 1 - gridStart) / step) + 2)
    {
    }
};

// Adds one channel of a slot into `out` over `frames` frames from slot frame `first` (frame i of
// the block is first + i). Between grid points the gains run linearly; a steal fade (fadeFrames
// >= 0) scales frame i by (fadeFrames - i) / fadeLength. Played channels mix the low, high and
// (with `band`) band parts of their split's output (as splitSlotChannels gives them); a channel
// left out of the split (`lowpass` null) adds `in` at the low gain.
struct SlotChannelMix
{
    const float* in = nullptr;
    const float* lowpass = nullptr;
    const float* band = nullptr;
    const SlotGainRow* gains = nullptr; // SlotGrid::points rows
    int fadeFrames = -1;
    int fadeLength = 1;
};

// `kernel` as for the split: eight frames per AVX register where the processor has AVX (fused
// where it has FMA, within a few units in the last place of the plain form), or four per SSE2
// register; the unfused ones give the same bits.
void mixSlotChannel (const SlotChannelMix& channel, float* out, std::int64_t first, int frames,
                     SplitKernel kernel = SplitKernel::widest) noexcept;

// Where a split channel mixes, for splitAndMixSlotChannels: its stem's block buffer and its gains
// (SlotGrid::points rows).
struct SlotChannelOut
{
    float* out = nullptr;
    const SlotGainRow* gains = nullptr;
};

// The mix of a split channel's parts (its `lowpass`, and its `band` with a band design) into its
// stem, with the slot's steal fade: what follows the split where the two passes run.
inline SlotChannelMix splitChannelMix (const SlotChannelSplit& channel, const SlotChannelOut& out,
                                       bool withBand, int fadeFrames, int fadeLength) noexcept
{
    SlotChannelMix mix;
    mix.in = channel.in;
    mix.lowpass = channel.lowpass;
    mix.band = withBand ? channel.band : nullptr;
    mix.gains = out.gains;
    mix.fadeFrames = fadeFrames;
    mix.fadeLength = fadeLength;
    return mix;
}

// splitSlotChannels over `channels`, then mixSlotChannel of each channel's parts into its `out`
// over `frames` frames from slot frame `first`, every channel with the slot's steal fade
// (fadeFrames, fadeLength as in SlotChannelMix): the same bits as the two passes. Where the widest
// kernel is AVX-512's, each group of five to eight channels mixes its parts as the split makes
// them, eight frames at a time, and leaves its `lowpass` and `band` buffers unwritten (one pass
// over the frames, none through those buffers); elsewhere the two passes run.
void splitAndMixSlotChannels (const SplitLowpass& split, const Bandpass* band,
                              const SlotChannelSplit* channels, const SlotChannelOut* outs, int count,
                              std::int64_t first, int frames, int fadeFrames, int fadeLength,
                              SplitKernel kernel = SplitKernel::widest) noexcept;
} // namespace halvek::sampler
