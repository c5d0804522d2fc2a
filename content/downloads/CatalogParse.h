// Reading the content server's kit catalogue (format 2), which comes from outside: entries whose
// names, files, parts or sizes do not check out are dropped, and the parts folder always stays on
// the catalogue's own server.
//
//   {"format": 2, "store": "parts/", "newer": {"version": 27, "label": "1.3", "url": "https://..."},
//    "kits": [{"name": "TeskGrande", "file": "TeskGrande.hkit", "edition": "full", "label": "1.2",
//              "version": 26, "parts": [{"id": "<sha-256 hex>", "bytes": 1048576}, ...]}, ...]}
#pragma once

#include "content/downloads/Catalog.h"

#include <optional>
#include <string>

namespace halvek::drums::content
{
inline constexpr std::int64_t maxCatalogBytes = 4 * 1024 * 1024;
inline constexpr int maxCatalogEntries = 64;
inline constexpr std::int64_t maxCatalogPartBytes = 512LL * 1024 * 1024;

// The usable entries in document order; empty when the text is not a format-2 kit list. Only the
// first 64 kits of the list are read. An entry is kept when its name is 1 to 64 of A-Z a-z 0-9 _ -,
// its file a plain ".hkit" name in the kits folder, and it has parts whose ids are 64 hexadecimal
// digits (kept in lower case) and whose sizes are 1 byte to 512 MiB. The parts folder ("store",
// default "parts/") resolves against the catalogue's address like a relative web address and must
// stay on its scheme, host and port, else "parts/" beside the catalogue is used.
std::vector<CatalogEntry> parseCatalog (const std::string& text, const juce::URL& manifest);

// The text is a JSON object whose "format" is 2 and whose "kits" is an array.
bool isKitListDocument (const std::string& text);

// The "newer" offer of a format-2 kit list: its version when it is an integer above
// contentVersion, with its label and address.
struct NewerOffer
{
    int version = 0;
    juce::String label, url;
};
std::optional<NewerOffer> newerOffer (const std::string& text, int contentVersion);

// Whether the name is a catalogue kit name: 1 to 64 of A-Z a-z 0-9 _ -.
bool isKitName (const juce::String& name);
// Whether the file name is a plain ".hkit" name that stays in its folder.
bool isPlainKitFileName (const juce::String& file);
} // namespace halvek::drums::content
