// Real FFTs of a fixed size on single-precision FFTW. Plans are made in the constructor (or by
// forSize()), which must run off the audio thread; execute(), forward(), inverse() and
// multiplyAccumulate() allocate nothing and may run on the audio thread.
#pragma once

#include <complex>
#include <cstddef>

namespace halvek
{
class RealFft
{
public:
    // `size` real points (even, at least 2). Throws std::bad_alloc when FFTW cannot plan it.
    explicit RealFft (int size);
    ~RealFft();
    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    // One process-wide transform per size, made on first request and kept until exit. Its
    // forward() and inverse() may be used by any number of threads at once (each with its own
    // buffers); its own input() and execute() must not be used.
    static const RealFft& forSize (int size);

    int size() const { return points; }

    // The transform's input: size() floats, aligned for FFTW.
    float* input() { return in; }
    // Its output after execute(): size() / 2 + 1 bins, bin 0 DC, the last the Nyquist bin.
    const std::complex<float>* output() const { return out; }

    void execute() noexcept;

    // Spectra are FFTW's layout: size() / 2 + 1 bins of interleaved (re, im) floats, that is
    // size() + 2 floats. Buffers passed to forward() and inverse() come from AlignedFloats (or
    // are at an offset of a multiple of alignedStride() floats into one).
    int spectrumFloats() const { return points + 2; }
    // spectrumFloats() rounded up so that consecutive spectra in one buffer stay aligned.
    int alignedStride() const;

    // `time` (size() floats, kept) to `spectrum`.
    void forward (const float* time, float* spectrum) const noexcept;
    // `spectrum` to `time` (size() floats), unnormalised: forward then inverse multiplies by
    // size(). The spectrum's contents are destroyed.
    void inverse (float* spectrum, float* time) const noexcept;

    // accumulator += a × b × scale, bin by bin, over `bins` complex bins (size() / 2 + 1 for
    // a whole spectrum).
    static void multiplyAccumulate (const float* a, const float* b, float* accumulator, int bins,
                                    float scale) noexcept;

private:
    int points;
    float* in = nullptr;
    std::complex<float>* out = nullptr;
    void* plan = nullptr;
    void* inversePlan = nullptr;
};

// A zeroed float buffer aligned for FFTW's SIMD paths; moves, never copies.
class AlignedFloats
{
public:
    AlignedFloats() = default;
    // Throws std::bad_alloc when the memory is not there.
    explicit AlignedFloats (std::size_t count);
    ~AlignedFloats();
    AlignedFloats (AlignedFloats&& other) noexcept;
    AlignedFloats& operator= (AlignedFloats&& other) noexcept;
    AlignedFloats (const AlignedFloats&) = delete;
    AlignedFloats& operator= (const AlignedFloats&) = delete;

    float* data() noexcept { return values; }
    const float* data() const noexcept { return values; }
    std::size_t size() const noexcept { return count; }
    void clear() noexcept;

private:
    float* values = nullptr;
    std::size_t count = 0;
};
} // namespace halvek
