// kitinfo [--key-file FILE] [--kits DIR] [--kit NAME=PATH] [--search DIR] PATH: reads a kit of any
// format and prints a summary of its record, or the reader's error text (exit status 1).
#include "core/platform/ProgramArguments.h"
#include "kit/reader/KitReader.h"
#include "kit/seal/ContentKeyFile.h"
#include "sampler/samples/SampleLocator.h"
#include "tools/kitinfo/KitSummary.h"

#include <filesystem>
#include <iostream>
#include <map>

namespace
{
using namespace halvek::sampler;

// Reads one kit and prints its summary, with options that supply keys, named kits and sample
// folders. main walks the arguments once, from left to right, filling a map from kit name to path,
// a list of search roots and the kit path. addInstalledKits fills the same map from a folder, and
// the resolver later looks names up in it while the kit is read. Exceptions that reach main are
// printed to the error stream with exit status 1.
bool isKitFileName (const std::filesystem::path& path)
{
    auto extension = path.extension().string();
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII letters.
    for (auto& c : extension)
        c = (char) std::tolower ((unsigned char) c);
    return extension == ".json" || extension == ".hkit";
}

// Kit files in the folder and one level below, by file stem and by the name their text gives.
void addInstalledKits (const std::string& folder, std::map<std::string, std::string>& kits)
{
    // A folder that cannot be opened ends the loop at once through this code and adds no kits.
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        if (it.depth() > 1)
            it.disable_recursion_pending();
        if (! it->is_regular_file() || ! isKitFileName (it->path()))
            continue;
        const auto path = it->path().string();
        // emplace keeps an entry that is already there, so the first kit found under a name wins.
        // The stem goes in before the text is parsed and therefore stays usable when parsing
        // throws.
        kits.emplace (it->path().stem().string(), path);
        try
        {
            const auto document = parseKitJson (path);
            if (document.is_object() && document.contains ("name") && document.at ("name").is_string())
                kits.emplace (document.at ("name").get<std::string>(), path);
        }
        catch (const std::exception&)
        {
        }
    }
}

constexpr const char* usageText =
    "usage: kitinfo [--key-file FILE] [--kits DIR] [--kit NAME=PATH] [--search DIR] PATH";

int usage()
{
    std::cerr << usageText << "\n";
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int code = halvek::platform::checkProgramArguments (
            argc, argv, {usageText, {}, {"--key-file", "--kits", "--kit", "--search"}});
        code >= 0)
        return code;
    std::map<std::string, std::string> kits;
    std::vector<std::string> searchRoots;
    std::string kitPath;
    try
    {
        loadContentKeys ({});
        for (int i = 1; i < argc; ++i)
        {
            const std::string argument = argv[i];
            // An option given last, with no value after it, matches none of the option branches
            // and falls to the "--" test, which prints the usage.
            const bool hasValue = i + 1 < argc;
            if (argument == "--key-file" && hasValue)
                addContentKeysFromFile (argv[++i]);
            else if (argument == "--kits" && hasValue)
                addInstalledKits (argv[++i], kits);
            else if (argument == "--search" && hasValue)
                searchRoots.emplace_back (argv[++i]);
            else if (argument == "--kit" && hasValue)
            {
                const std::string value = argv[++i];
                const auto equals = value.find ('=');
                if (equals == std::string::npos)
                    return usage();
                // Assignment replaces an earlier entry while addInstalledKits does not, so --kit
                // beats --kits in either order. The split is at the first "=": "Kit=a=b.json"
                // gives the path "a=b.json".
                kits[value.substr (0, equals)] = value.substr (equals + 1);
            }
            else if (argument.rfind ("--", 0) == 0 || ! kitPath.empty())
                return usage();
            else
                kitPath = argument;
        }
        if (kitPath.empty())
            return usage();

        const SampleLocator locator (searchRoots, {});
        // An empty string means the name is unknown. The map is held by reference and must outlive
        // the resolver.
        const KitResolver resolver = [&kits] (const std::string& name, const std::string&) {
            const auto found = kits.find (name);
            return found == kits.end() ? std::string() : found->second;
        };
        // The whole summary is built before output starts, so a kit that fails to read prints
        // nothing here.
        std::cout << summariseKit (readKitDescription (kitPath, resolver, &locator));
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
