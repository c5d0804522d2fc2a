// Cutting a packed kit into parts, and the catalogue entry that lists them.
#include "content/downloads/KitCutter.h"

#include "content/downloads/KitFileFormat.h"
#include "content/downloads/PartDigest.h"
#include "content/downloads/PartWriter.h"

#include "core/platform/SafeFileWrite.h"
#include "kit/container/KitContainer.h"
#include "kit/files/RegularFile.h"
#include "kit/seal/SealEnvelope.h"
#include "sampler/samples/SamplesFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

namespace halvek::drums::content
{
namespace
{
using Json = nlohmann::ordered_json;
using sampler::SamplesFile;

constexpr const char* contentFileName = "content.json";
constexpr const char* defaultLabel = "1.0";
constexpr const char* partsStore = "parts/";

// One sample or file of the kit, as it will be placed in a part.
struct Item
{
    std::string name;
    // One of sample, file and replacement is set, and the write loop tells them apart by testing
    // replacement, then file. The pointers lead into the pack and the container index, which must
    // outlive the items.
    const SamplesFile::Entry* sample = nullptr;  // a sample of the pack, or
    const sampler::KitFileEntry* file = nullptr; // a file of the container, or
    std::optional<std::string> replacement;      // a file whose bytes are made here
    std::uint64_t bytes = 0;                     // in the part: data and index record
};

// Starts from the stored description, or from an empty object when the kit has none, and
// overwrites only label and version. The label chosen also goes back through the reference, for
// the catalogue entry.
std::string contentDescription (const std::optional<std::string>& stored, const CutOptions& options,
                                std::string& label)
{
    auto content = Json::object();
    if (stored)
    {
        const auto plain = sampler::unseal (*stored, nullptr);
        if (!plain)
            throw std::runtime_error (std::string (contentFileName) + ": " + sampler::sealedKitFileMessage);
        // Parsing without exceptions turns broken JSON into a discarded value, which is no object
        // either, so the one check below covers both.
        content = Json::parse (*plain, nullptr, false);
        if (!content.is_object())
            throw std::runtime_error (std::string (contentFileName) + ": not a JSON object");
    }
    label = options.label;
    // A stored label that is not a string, such as the number 2, is passed over in favour of the
    // default.
    if (label.empty())
        label = content.contains ("label") && content["label"].is_string()
                    ? content["label"].get<std::string>()
                    : defaultLabel;
    content["label"] = label;
    content["version"] = options.version;
    // The ordered JSON type keeps the members in their stored order, so the same input gives the
    // same bytes and with them the same part id.
    return content.dump (2) + "\n";
}

// Tells a sample pack that is also a container from a container of files only; without the magic,
// cutKit carries no samples.
bool isSamplePack (std::FILE* file)
{
    const auto magic = sampler::readRange (file, 0, 4);
    return magic && *magic == "HSMP";
}

// Items grouped into parts: the files first, then the samples, each part holding whole items up to
// the part size (one larger item alone in its part).
std::vector<std::vector<const Item*>> planParts (const std::vector<Item>& items, const CutOptions& options,
                                                 const std::string& kitPath)
{
    // What a part takes beside its items. Each part's count starts with it, so partSize limits the
    // whole part and not just its contents.
    const std::uint64_t frame = 4 + partTrailerSize;
    std::vector<std::vector<const Item*>> parts;
    std::uint64_t size = 0;
    bool sampleSide = false;
    for (const auto& item : items)
    {
        // maxPartBytes is the hard limit, while partSize only decides where to cut. The frame is
        // subtracted from the constant because adding it to a huge item size could wrap around.
        if (item.bytes > maxPartBytes - frame)
            throw std::runtime_error (kitPath + ": " + item.name + " is larger than a part may be");
        // True for one item only, the first sample. It opens a new part even if the last one has
        // room, so files and samples never share a part as long as the files come first in items.
        const bool firstSample = item.sample != nullptr && !sampleSide;
        sampleSide = sampleSide || item.sample != nullptr;
        // With a part size of 100 and a frame of 10, items of 40, 40 and 30 count up to 50 and 90;
        // the third would make 120 and opens a new part. An item of 200 gets its own part, and the
        // item after it opens another.
        if (parts.empty() || firstSample || size + item.bytes > options.partSize)
        {
            parts.emplace_back();
            size = frame;
        }
        // The plan points into items, which must not grow or move until the parts are written.
        parts.back().push_back (&item);
        size += item.bytes;
    }
    return parts;
}
} // namespace

bool isCatalogueName (const std::string& name)
{
    // Plain ASCII ranges do not depend on the locale. The name also becomes the file name
    // "<name>.hkit", so dots and slashes must stay out.
    return !name.empty() && name.size() <= 64 &&
           std::all_of (name.begin(), name.end(),
                        [] (char c)
                        {
                            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                   (c >= '0' && c <= '9') || c == '_' || c == '-';
                        });
}

// Options, index, description and plan are all checked before the first write. An item's bytes are
// read only in the write loop, so a read error there leaves the earlier parts in the folder;
// another run gives them the same names and contents.
CutKit cutKit (const std::string& kitPath, const juce::File& partsFolder, const CutOptions& options,
               const std::function<void (const CutPart&)>& onPart)
{
    // Never returns, so the code after each check can rely on the condition it tested.
    const auto fail = [&] (const std::string& problem)
    { throw std::runtime_error (kitPath + ": " + problem); };
    if (!isCatalogueName (options.name))
        throw std::runtime_error (options.name +
                                  ": not a kit name (1 to 64 letters, digits, \"_\" or \"-\")");
    if (options.partSize == 0 || options.partSize > maxPartBytes)
        throw std::runtime_error ("a part size must be 1 to " + std::to_string (maxPartBytes) + " bytes");

    const auto file = openRegularFile (kitPath);
    if (file == nullptr)
        fail (sampler::cannotOpenMessage);
    std::optional<sampler::KitFileIndex> index;
    try
    {
        // Two kinds of refusal come back: an exception, which gets the path put in front, and an
        // empty index for a file that is no container.
        index = sampler::readContainerIndex (file.get());
    }
    catch (const std::runtime_error& e)
    {
        fail (e.what());
    }
    if (!index)
        fail ("not a packed kit");
    // A pack reader's error already names the path.
    const auto pack = isSamplePack (file.get()) ? SamplesFile::open (kitPath) : nullptr;

    // Lookups find a name's first file and a sample name's last entry: only those are carried.
    std::vector<Item> items;
    std::set<std::string> names;
    const sampler::KitFileEntry* content = nullptr;
    for (const auto& entry : *index)
    {
        // This skips repeats of "content.json" too, so content points at the first one.
        if (!names.insert (entry.name).second)
            continue;
        // Held back from the items because its bytes, and so its size, change when the label and
        // version are written in.
        if (entry.name == contentFileName)
            content = &entry;
        else
            items.push_back ({entry.name, nullptr, &entry, std::nullopt,
                              entry.dataSize + PartWriter::fileRecordSize (entry.name)});
    }
    if (names.count ("kit") == 0)
        fail ("holds no kit description");
    // Stays empty when the kit has no "content.json"; one that is listed but cannot be read is an
    // error, not a missing description.
    std::optional<std::string> storedContent;
    if (content != nullptr && !(storedContent = sampler::readContainerEntry (file.get(), *content)))
        fail (sampler::damagedKitFileMessage);
    CutKit kit;
    auto description = contentDescription (storedContent, options, kit.label);
    // Measured before the next line moves the text away.
    const auto descriptionBytes = description.size() + PartWriter::fileRecordSize (contentFileName);
    // Added after the other files and before the samples, which keeps it on the file side of the
    // plan.
    items.push_back ({contentFileName, nullptr, nullptr, std::move (description), descriptionBytes});
    // A sample is kept only at the index that a lookup of its name gives: with "kick" at 3 and 7
    // and find returning 7, entry 3 is left out.
    if (pack != nullptr)
        for (std::size_t i = 0; i < pack->entries().size(); ++i)
            if (const auto& sample = pack->entries()[i]; pack->find (sample.name) == i)
                items.push_back ({sample.name, &sample, nullptr, std::nullopt,
                                  sample.dataLength + PartWriter::sampleRecordSize (sample)});

    // Planned before the folder is created, so an item too large for a part leaves the disk
    // untouched.
    const auto plan = planParts (items, options, kitPath);
    if (!partsFolder.isDirectory() && !partsFolder.createDirectory())
        throw std::runtime_error (partsFolder.getFullPathName().toStdString() + ": cannot create the folder");
    for (const auto& members : plan)
    {
        // A part is built whole in memory, since its file name is the digest of its finished
        // bytes. Only one is held at a time.
        PartWriter part;
        for (const auto* item : members)
        {
            if (item->replacement)
                part.addFile (item->name, *item->replacement);
            else if (item->file != nullptr)
            {
                const auto bytes = sampler::readContainerEntry (file.get(), *item->file);
                if (!bytes)
                    fail (sampler::damagedKitFileMessage);
                part.addFile (item->name, *bytes);
            }
            else
            {
                std::string bytes (item->sample->dataLength, '\0');
                // A sample's offset counts from the start of the pack's data region, not from the
                // start of the file.
                if (!pack->readAt (pack->dataRegionOffset() + item->sample->dataOffset, bytes.data(),
                                   bytes.size()))
                    fail ("cannot read " + item->name);
                part.addSample (*item->sample, bytes);
            }
        }
        const auto bytes = std::move (part).finish (nullptr);
        const CutPart written{sha256Hex (bytes), bytes.size()};
        const auto target = partsFolder.getChildFile (juce::String (written.id) + ".hpart");
        if (const auto result = platform::replaceFileSafely (target, bytes.data(), bytes.size());
            result.failed())
            throw std::runtime_error (result.getErrorMessage().toStdString());
        // Listed only once its file is in place, and in plan order, which the catalogue entry
        // keeps.
        kit.parts.push_back (written);
        if (onPart)
            onPart (written);
    }
    return kit;
}

// The empty text for a missing file is what catalogueWithEntry takes as the start of a new
// catalogue.
std::string readCatalogueFile (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    if (!file.exists())
        return {};
    const auto stream = openRegularFile (path);
    const auto size = stream != nullptr ? openFileSize (stream.get()) : std::nullopt;
    if (!size)
        throw std::runtime_error (path + ": " + sampler::cannotOpenMessage);
    // Checked before reading, so an oversized file is never loaded.
    if (*size > maxCatalogueBytes)
        throw std::runtime_error (path + ": larger than a catalogue may be");
    const auto text = sampler::readRange (stream.get(), 0, *size);
    if (!text)
        throw std::runtime_error (path + ": cannot read");
    const auto document = Json::parse (*text, nullptr, false);
    // The contains tests must come first: looking up a missing key in a const JSON object is
    // undefined behaviour.
    if (!document.is_object() || !document.contains ("format") || document["format"] != 2 ||
        !document.contains ("kits") || !document["kits"].is_array())
        throw std::runtime_error (path + ": not a format-2 kit catalogue");
    // A catalogue that names no store is accepted.
    if (document.contains ("store") && document["store"] != partsStore)
        throw std::runtime_error (path + ": keeps its parts elsewhere than \"" + partsStore + "\"");
    return *text;
}

// Existing text must have passed readCatalogueFile: the parse here throws on bad JSON, and "kits"
// is taken to be an array.
std::string catalogueWithEntry (const std::string& existing, const CutOptions& options, const CutKit& kit)
{
    auto document = existing.empty() ? Json{{"format", 2}, {"store", partsStore}, {"kits", Json::array()}}
                                     : Json::parse (existing);
    Json parts = Json::array();
    for (const auto& part : kit.parts)
        parts.push_back ({{"id", part.id}, {"bytes", part.bytes}});
    Json entry{{"name", options.name}, {"file", options.name + ".hkit"}, {"edition", "full"},
               {"label", kit.label},   {"version", options.version},     {"parts", std::move (parts)}};

    auto& kits = document["kits"];
    // An entry lacking one of the keys yields null, which equals none of the values, so it is left
    // alone. A version 25 entry stays beside a new version 26 one. is_object comes first because
    // value() throws on anything else.
    const auto same = std::find_if (kits.begin(), kits.end(),
                                    [&] (const Json& other)
                                    {
                                        return other.is_object() &&
                                               other.value ("name", Json()) == options.name &&
                                               other.value ("edition", Json()) == "full" &&
                                               other.value ("version", Json()) == options.version;
                                    });
    if (same != kits.end())
        *same = std::move (entry);
    else
        kits.push_back (std::move (entry));
    return document.dump (2) + "\n";
}
} // namespace halvek::drums::content
