// Fuzzes the catalogue reader and the Content-Range parser with the bytes as the server's answer:
// every entry that comes out must hold what the reader promises to keep.
#include "content/downloads/CatalogParse.h"
#include "content/net/Request.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::drums::content;
    const std::string text (reinterpret_cast<const char*> (data), size);
    static const juce::URL manifest ("https://content.example/kiru-drums/content-v26.json");
    const auto entries = parseCatalog (text, manifest);
    if (entries.size() > (std::size_t)maxCatalogEntries)
        std::abort();
    for (const auto& entry : entries)
    {
        juce::int64 total = 0;
        for (const auto& part : entry.parts)
        {
            if (part.bytes <= 0 || part.bytes > maxCatalogPartBytes || part.id.length() != 64)
                std::abort();
            total += part.bytes;
        }
        if (total != entry.totalBytes || !isKitName (entry.name) || !isPlainKitFileName (entry.file) ||
            !entry.store.startsWith ("https://content.example/"))
            std::abort();
    }
    (void)isKitListDocument (text);
    (void)newerOffer (text, 26);
    if (const auto range = halvek::net::parseContentRange (text); range && range->last < range->first)
        std::abort();
    return 0;
}
