// One channel raised by 2, 4 or 8 through a cascade of half-band stages (43, 11 and 7 taps) and
// brought back down, with a fixed delay of 25 base-rate samples at every factor: a pad of
// oversampled samples in front of the down path makes up what the stages lack. Audio thread only;
// one per channel; everything in double precision and fixed size.
#pragma once

#include <array>
#include <cstdint>

namespace halvek::fx
{
class CascadeOversampler
{
public:
    static constexpr std::int32_t latency = 25; // base-rate samples of up followed by down
    static constexpr std::int32_t maxFactor = 8;
    static constexpr std::int32_t maxPad = 64; // oversampled samples

    CascadeOversampler();

    // Factor 2, 4 or 8 (anything else reads as the nearest of them) and the pad in oversampled
    // samples (0..64). The owner clears the histories at the same time.
    void setFactor (std::int32_t factor, std::int32_t pad) noexcept;
    std::int32_t factor() const noexcept { return stages == 1 ? 2 : stages == 2 ? 4 : 8; }
    std::int32_t pad() const noexcept { return padLength; }

    // The pad (oversampled samples) that brings the cascade at `factor` to `latency`.
    static std::int32_t padFor (std::int32_t factor) noexcept;

    // Zeroes every history and the pad ring.
    void clear() noexcept;

    // The factor() oversampled samples (in time order) that follow base-rate sample x.
    void up (double x, double* out) noexcept;
    // One base-rate sample from factor() oversampled samples in time order.
    double down (const double* in) noexcept;

    // A half-band FIR over a doubled line, so the window of the newest Size samples never wraps.
    template <int Size> class Stage
    {
    public:
        static constexpr int centre = (Size - 1) / 2;
        static constexpr int halfCount = (centre + 1) / 2 + 1; // centre tap and the odd taps

        // Element 0 the centre tap, element k the tap at odd offset 2k - 1.
        void setTaps (const double* taps) noexcept;
        void clear() noexcept;
        // Takes v in and returns the filter's output at it.
        double push (double v) noexcept;
        // Takes v in without computing an output.
        void store (double v) noexcept;

    private:
        std::array<double, halfCount> coeffs{};
        std::array<double, 2 * Size> line{};
        int pos = 0;
    };

private:
    Stage<43> up1, down1;
    Stage<11> up2, down2;
    Stage<7> up3, down3;
    std::int32_t stages = 2;
    std::int32_t padLength = 6;
    std::array<double, maxPad> padRing{};
    std::int32_t padIndex = 0;
};
} // namespace halvek::fx
