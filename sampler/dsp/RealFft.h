// A forward real FFT of a fixed size on single-precision FFTW. Plans are made in the constructor,
// which must run off the audio thread; execute() allocates nothing.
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

    int size() const { return points; }

    // The transform's input: size() floats, aligned for FFTW.
    float* input() { return in; }
    // Its output after execute(): size() / 2 + 1 bins, bin 0 DC, the last the Nyquist bin.
    const std::complex<float>* output() const { return out; }

    void execute() noexcept;

private:
    int points;
    float* in = nullptr;
    std::complex<float>* out = nullptr;
    void* plan = nullptr;
};
} // namespace halvek
