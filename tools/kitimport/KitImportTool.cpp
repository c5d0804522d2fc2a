// kitimport DRUMKIT_FOLDER OUT_FOLDER [--name NAME] [--skin FOLDER] [--content-version N] [--force]:
// converts a Hydrogen drum kit into OUT_FOLDER/NAME.hkit, the instrument's packed kit.
#include "tools/kitimport/KitImport.h"

#include <iostream>
#include <string>

namespace
{
const char* const usageText =
    "usage: kitimport DRUMKIT_FOLDER OUT_FOLDER [--name NAME] [--skin FOLDER] [--content-version N] "
    "[--force]\n"
    "Converts the Hydrogen drum kit in DRUMKIT_FOLDER (its drumkit.xml and the WAV, AIFF or FLAC samples it\n"
    "names) into OUT_FOLDER/NAME.hkit: the kit's pieces with their articulations, velocity layers and round\n"
    "robins, the hi-hat pedal, a \"GM\" drum map and the kit's own, buses by kind and the samples as FLAC.\n"
    "  --name NAME            the kit's name and file name (default: the name drumkit.xml gives)\n"
    "  --skin FOLDER          packs the skin in FOLDER (its skin.json and images) into the kit\n"
    "  --content-version N    the content version in the kit's content record (default 1)\n"
    "  --force                replaces an existing OUT_FOLDER/NAME.hkit\n";

// Returns the code it was given so that main can print the text and choose its exit status in one
// statement: 0 on standard output when help was asked for, 2 on standard error when the arguments
// are wrong.
int usage (std::ostream& out, int code)
{
    out << usageText;
    return code;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace halvek::tools::kitimport;
    ImportOptions options;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        // An option that takes a value matches only when another argument follows it, so a
        // trailing "--name" falls through to the unknown option branch instead of reading past the
        // end of argv.
        const bool hasValue = i + 1 < argc;
        if (argument == "--help" || argument == "-h")
            return usage (std::cout, 0);
        if (argument == "--name" && hasValue)
            options.name = argv[++i];
        else if (argument == "--skin" && hasValue)
            options.skinFolder = argv[++i];
        else if (argument == "--content-version" && hasValue)
        {
            const std::string value = argv[++i];
            // Nine digits at most keep std::stoi inside a 32-bit int (999999999 is below
            // 2147483647), and the digits-only test also refuses a sign or a space, so stoi cannot
            // throw here.
            if (value.empty() || value.size() > 9 ||
                value.find_first_not_of ("0123456789") != std::string::npos)
                return usage (std::cerr, 2);
            options.contentVersion = std::stoi (value);
        }
        else if (argument == "--force")
            options.force = true;
        else if (argument.rfind ("-", 0) == 0)
        {
            std::cerr << "kitimport: unknown option " << argument << "\n";
            return usage (std::cerr, 2);
        }
        else
            paths.push_back (argument);
    }
    // Paths are told apart only by their order, the kit folder first and the output folder second.
    // Options may stand before, between or after them.
    if (paths.size() != 2)
        return usage (std::cerr, 2);
    options.kitFolder = paths[0];
    options.outFolder = paths[1];
    try
    {
        const auto report = importKit (options);
        for (const auto& warning : report.warnings)
            std::cout << "kitimport: note: " << warning << "\n";
        std::cout << "wrote " << report.kitFile.string() << ": " << report.pieces << " pieces, "
                  << report.triggers << " triggers, " << report.samples << " samples\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        // A failed import ends with status 1, which lets a script tell it from the 2 of a wrong
        // command line.
        std::cerr << e.what() << "\n";
        return 1;
    }
}
