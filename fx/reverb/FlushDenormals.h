// Flush-to-zero and denormals-are-zero for the lifetime of the object; the previous floating-point
// mode comes back when it ends. Feedback loops decaying into silence stay cheap this way.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace halvek::fx
{
class FlushDenormals
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    FlushDenormals() noexcept : saved (_mm_getcsr())
    {
        _mm_setcsr (saved | 0x8040u);
    }
    ~FlushDenormals()
    {
        _mm_setcsr (saved);
    }

private:
    unsigned int saved;
#else
    FlushDenormals() noexcept = default;
#endif
public:
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;
};
} // namespace halvek::fx
