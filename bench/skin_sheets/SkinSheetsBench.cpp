// Scaled frames per second for a 256 x 256 knob frame at the editor's common scales, and the
// cost of cutting a horizontal strip into stacked frames, beside a plain copy of the same pixels.
#include "skin/art/DecodedArt.h"
#include "skin/sheets/ScaledSheet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace
{
juce::Image frameImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (255, static_cast<juce::uint8> (x), static_cast<juce::uint8> (y), 90);
    return image;
}

void scaleFrame (benchmark::State& state)
{
    const auto frame = frameImage (256, 256);
    const float scale = static_cast<float> (state.range (0)) / 100.0f;
    const float size = 256 * scale;
    const int pixels = static_cast<int> (std::ceil (size + 0.25f));
    for (auto _ : state)
        benchmark::DoNotOptimize (halvek::ScaledSheet::resample (frame, pixels, pixels, 0.25f, 0.25f, size, size));
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (scaleFrame)->Arg (50)->Arg (75)->Arg (100)->Arg (150)->Arg (200)->Unit (benchmark::kMicrosecond);

void stackHorizontalStrip (benchmark::State& state)
{
    const auto strip = frameImage (64 * 32, 64);
    for (auto _ : state)
        benchmark::DoNotOptimize (halvek::drums::skin::stackFrames (strip, 32, true));
    state.SetBytesProcessed (state.iterations() * 64 * 32 * 64 * 4);
}
BENCHMARK (stackHorizontalStrip)->Unit (benchmark::kMicrosecond);

// The floor: copying the same bytes once.
void plainCopy (benchmark::State& state)
{
    std::vector<char> from (64 * 32 * 64 * 4, 1), to (from.size());
    for (auto _ : state)
    {
        std::memcpy (to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (from.size()));
}
BENCHMARK (plainCopy)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
