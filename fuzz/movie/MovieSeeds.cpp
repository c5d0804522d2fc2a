// Writes a few ".hmovie" files into the folder given as the only argument: seeds for the movie
// reader's fuzzer (a good one, a truncated record, a header promising too much).
#include "tests/editor/movie/MovieBytes.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: movie_seeds FOLDER\n";
        return 1;
    }
    using namespace halvek::testing;
    const std::pair<const char*, std::string> seeds[] = {
        {"good.hmovie", movieOf ({"\x89PNG frame one", "GIF89a frame two"}, 12, 16, 9)},
        {"truncated.hmovie", movieHeader (2, 12, 16, 9) + frameRecord ("abc", 300)},
        {"promises.hmovie", movieHeader (1000, 12, 16, 9) + frameRecord ("abc")},
    };
    for (const auto& [name, bytes] : seeds)
    {
        std::ofstream out (std::string (argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out)
        {
            std::cerr << argv[1] << "/" << name << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
