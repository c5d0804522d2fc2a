// The content server's side of kit downloads: a packed kit (a sample pack that is its own kit
// container, or a container of files only) cut into plain parts, and the format-2 catalogue that
// lists them. What kitparts does; the program's own download then assembles the parts into a
// sealed kit file holding exactly the samples and files of the kit it was cut from. A sealed kit
// is read with the keys of the key ring. The same kit always gives the same parts, so the parts of
// an update that it shares with the kit before it keep their ids and are not fetched again.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace halvek::drums::content
{
inline constexpr std::uint64_t defaultPartSize = 64ull * 1024 * 1024;
inline constexpr int catalogueContentVersion = 26;
inline constexpr std::uint64_t maxCatalogueBytes = 4ull * 1024 * 1024;

struct CutOptions
{
    std::string name;  // the kit's catalogue name
    std::string label; // empty: the kit's own "content.json" label, else "1.0"
    int version = catalogueContentVersion;
    std::uint64_t partSize = defaultPartSize; // at most this per part, unless one sample is larger
};

struct CutPart
{
    std::string id; // the SHA-256 of the part file
    std::uint64_t bytes = 0;
};

struct CutKit
{
    std::string label;
    std::vector<CutPart> parts; // in the order the download assembles them
};

// Catalogue names: 1 to 64 of A-Z, a-z, 0-9, "_" and "-".
bool isCatalogueName (const std::string& name);

// Reads the kit, plans its parts and only then writes them into the folder as "<id>.hpart",
// through the safe file replacement; onPart hears of each one written. The files come first (the
// kit's "content.json" carrying the label and version), then the samples, so that an update that
// changes only those fetches one small part. Throws std::runtime_error "path: problem"; nothing is
// written when the kit cannot be cut.
CutKit cutKit (const std::string& kitPath, const juce::File& partsFolder, const CutOptions& options,
               const std::function<void (const CutPart&)>& onPart = {});

// The text of the catalogue file, or "" when there is none; throws "path: problem" when it is
// not a format-2 catalogue whose parts are kept in "parts/", or is larger than a catalogue may be.
std::string readCatalogueFile (const juce::File& file);

// The catalogue text with the kit's entry: it replaces an entry of the same name, edition and
// version, else joins the end; everything else the document holds is kept.
std::string catalogueWithEntry (const std::string& existing, const CutOptions& options, const CutKit& kit);
} // namespace halvek::drums::content
