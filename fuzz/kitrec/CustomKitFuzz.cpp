// Fuzz target: a custom kit text composed from one fixed source kit, through the custom kit
// reader. The input is written to a private temporary folder that also holds the source kit.
#include "kit/reader/CustomKitReader.h"
#include "kit/testing/KitJson.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace
{
struct Folder
{
    Folder()
    {
        char pattern[] = "/tmp/kitrec-fuzz-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            std::abort();
        path = pattern;
        halvek::sampler::testing::writeTextFile (path + "/source.json", halvek::sampler::testing::smallKit ("Source").text());
    }

    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (path, ignored);
    }

    std::string path;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const Folder folder;
    const auto customPath = folder.path + "/custom.json";
    halvek::sampler::testing::writeTextFile (customPath, std::string (reinterpret_cast<const char*> (data), size));
    const halvek::sampler::KitResolver resolver = [] (const std::string& name, const std::string&) {
        return name == "Source" ? folder.path + "/source.json" : std::string();
    };
    try
    {
        halvek::sampler::readCustomKit (customPath, resolver, nullptr);
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
