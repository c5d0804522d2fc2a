/*
 * Reads the few facts the kit list shows from a kit file's JSON and remembers them per full path.
 * A lookup compares the file's modification time with the remembered one and parses again only
 * when they differ. Files that turn out not to be kits are remembered too, so they are not parsed
 * on each scan.
 */
#include "host/kitlist/KitHeader.h"

#include "kit/container/ReadKitFileText.h"

#include <nlohmann/json.hpp>

#include <map>

namespace halvek::drums
{
namespace
{
// One per process, made on first use; records of files that went stay until the process ends.
std::map<std::string, KitHeader>& headerCache()
{
    static std::map<std::string, KitHeader> cache;
    return cache;
}

KitHeader parseHeader (const juce::File& file, std::int64_t modified)
{
    KitHeader header;
    header.modified = modified;
    const auto text = readKitFileText (file);
    const auto* bytes = static_cast<const char*> (text.getData());
    // Parsing without exceptions gives a discarded value for bad JSON, which fails the object test
    // below.
    const auto document = nlohmann::json::parse (bytes, bytes + text.getSize(), nullptr, false);
    if (!document.is_object())
        return header;
    const auto format = document.value ("format", nlohmann::json()).is_string()
                            ? document.at ("format").get<std::string>()
                            : std::string();
    if (format != "halvek-kit" && format != "halvek-custom-kit")
        return header;
    if (const auto name = document.find ("name"); name != document.end() && name->is_string())
        header.name = name->get<std::string>();
    // A kit without a usable name takes its file name, because an empty name means "no kit" to
    // callers.
    if (header.name.empty())
        header.name = file.getFileNameWithoutExtension().toStdString();
    header.custom = format == "halvek-custom-kit";
    return header;
}
} // namespace

KitHeader readKitHeader (const juce::File& file)
{
    const auto modified = file.getLastModificationTime().toMilliseconds();
    const auto path = file.getFullPathName().toStdString();
    auto& cache = headerCache();
    if (const auto it = cache.find (path); it != cache.end() && it->second.modified == modified)
        return it->second;
    auto header = parseHeader (file, modified);
    cache[path] = header;
    return header;
}
} // namespace halvek::drums
