// Writes a few ".hmovie" files into the folder given as the only argument: seeds for the movie
// reader's fuzzer (a good one, a truncated record, a header promising too much).
#include "fuzz/support/SeedFiles.h"
#include "tests/editor/movie/MovieBytes.h"

#include <string>
#include <utility>

int main (int argc, char** argv)
{
    using namespace halvek::testing;
    const std::pair<const char*, std::string> seeds[] = {
        {"good.hmovie", movieOf ({"\x89PNG frame one", "GIF89a frame two"}, 12, 16, 9)},
        {"truncated.hmovie", movieHeader (2, 12, 16, 9) + frameRecord ("abc", 300)},
        {"promises.hmovie", movieHeader (1000, 12, 16, 9) + frameRecord ("abc")},
    };
    return writeSeedFiles (argc, argv, "movie_seeds", seeds);
}
