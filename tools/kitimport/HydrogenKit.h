// The reader of Hydrogen drum kits: a folder holding "drumkit.xml" (format 0.9.x: instruments with
// their layers, or an instrument's one sample file) and the sample files it names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvek::tools::kitimport
{
struct HydrogenLayer
{
    std::filesystem::path file;  // resolved inside the kit folder
    std::string fileName;        // as drumkit.xml writes it
    double min = 0.0, max = 1.0; // velocity range, 0..1
    double gain = 1.0;
    double pitch = 0.0; // semitones
};

struct HydrogenInstrument
{
    int id = -1;
    std::string name;
    double volume = 1.0, gain = 1.0;
    double panLeft = 1.0, panRight = 1.0; // channel gains
    int muteGroup = -1;
    std::vector<HydrogenLayer> layers; // in file order; empty for an unused slot
};

struct HydrogenKit
{
    std::filesystem::path folder;
    std::string name, author, info, licence;
    std::vector<HydrogenInstrument> instruments; // in file order
};

// Far above any real kit's description (tens of kilobytes).
inline constexpr std::uintmax_t maxDrumkitXmlBytes = 16u * 1024 * 1024;

// Reads FOLDER/drumkit.xml. Throws std::runtime_error "path: problem" for a missing or unreadable
// file, text that is not a Hydrogen drum kit, a number that is not one, and a sample path that is
// absolute or leaves the kit folder. Sample files are not opened here.
HydrogenKit readHydrogenKit (const std::filesystem::path& folder);

// The text of Hydrogen's rich-text fields without their markup, blank runs folded to one blank.
std::string plainText (const std::string& markup);
} // namespace halvek::tools::kitimport
