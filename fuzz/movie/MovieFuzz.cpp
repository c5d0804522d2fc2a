// Fuzz target: the ".hmovie" reader on any bytes. An invalid movie must say why; a valid one must
// index only records that lie inside the data, and say why when the data ends early.
#include "editor/movie/MovieData.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    halvek::MovieData movie (data, size);
    if (!movie.isValid())
    {
        if (movie.problem().empty() || movie.frame (0).data != nullptr)
            std::abort();
        return 0;
    }
    for (std::size_t i = 0; i < movie.frameCount() + 1u; ++i)
    {
        const auto frame = movie.frame (i);
        if (frame.data == nullptr)
            break;
        if (frame.data < data || frame.data + frame.size > data + size)
            std::abort();
    }
    if (movie.indexedFrames() < movie.frameCount() && movie.endProblem().empty())
        std::abort();
    return 0;
}
