// The seed writers' one job: each (name, bytes) pair becomes a file of the folder a fuzz target's
// build gives on the command line.
#pragma once

#include <fstream>
#include <iostream>
#include <string>

namespace halvek::testing
{
// Writes the seeds into argv[1]; 1 with a usage or "folder/name: cannot write" line on failure.
template <typename Seeds>
int writeSeedFiles (int argc, char** argv, const char* program, const Seeds& seeds)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << program << " FOLDER\n";
        return 1;
    }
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
} // namespace halvek::testing
