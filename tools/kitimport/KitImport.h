// The whole conversion of a Hydrogen drum kit folder into one packed kit file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
struct ImportOptions
{
    std::filesystem::path kitFolder, outFolder;
    std::string name;                 // empty: the kit's own name
    std::filesystem::path skinFolder; // empty: no skin; else packed as "skin/..."
    int contentVersion = 1;
    bool force = false; // replace an existing kit file
    int threads = 0;    // 0: as many as the machine has, at most 4
};

struct ImportReport
{
    std::filesystem::path kitFile;
    int pieces = 0, triggers = 0, samples = 0;
    std::vector<std::string> warnings;
};

// Reads the kit, encodes its samples and writes OUT/NAME.hkit, or throws std::runtime_error
// "path: problem" and leaves nothing behind (an existing kit file is kept as it was).
ImportReport importKit (const ImportOptions& options);

// The name as a kit file name: letters, digits, blanks and "-_.,()+&'" kept, anything else "_",
// no leading dot or blank; empty when nothing is left.
std::string kitFileName (const std::string& name);
} // namespace halvek::tools::kitimport
