/*
 * Turns the text of a kit list into CatalogEntry values, and answers two smaller questions about
 * the same text. Every public function that takes the text goes through parseDocument first, so a
 * wrong document gives an empty list, false or no offer rather than an exception. parseCatalog
 * then settles one parts folder for the whole list and hands each kit to readEntry, where a fault
 * costs that kit alone. The functions share no state, and their results depend on their arguments
 * only.
 */
#include "content/downloads/CatalogParse.h"

#include "content/net/Address.h"
#include "kit/text/JsonNesting.h"

#include <nlohmann/json.hpp>

namespace halvek::drums::content
{
namespace
{
using Json = nlohmann::json;

// A kit list nests five levels (list, kits, entry, parts, part); anything far deeper is not one.
constexpr int maxCatalogNesting = 16;

std::optional<Json> parseDocument (const std::string& text)
{
    // Size and nesting are checked on the raw text, before the parser builds a tree in memory from
    // it.
    if ((std::int64_t)text.size() > maxCatalogBytes || !sampler::jsonNestsWithin (text, maxCatalogNesting))
        return std::nullopt;
    // With the last argument false, nlohmann reports a syntax error as a discarded value instead
    // of throwing.
    auto document = Json::parse (text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    // The format must be an integer in the JSON itself: 2 passes, while 2.0 and "2" are refused.
    const auto format = document.find ("format");
    const auto kits = document.find ("kits");
    if (format == document.end() || !format->is_number_integer() || format->get<std::int64_t>() != 2 ||
        kits == document.end() || !kits->is_array())
        return std::nullopt;
    return document;
}

// The fallback stands in for a missing key only. A value of another type reads as empty text, so a
// kit without "edition" is "free", but one with "edition": 5 has an empty edition.
juce::String textOf (const Json& object, const char* key, const char* fallback = "")
{
    const auto found = object.find (key);
    if (found == object.end())
        return fallback;
    return found->is_string() ? juce::String::fromUTF8 (found->get_ref<const std::string&>().c_str())
                              : juce::String();
}

std::optional<std::int64_t> integerOf (const Json& object, const char* key)
{
    const auto found = object.find (key);
    if (found == object.end())
        return std::nullopt;
    // Unsigned is tested first because nlohmann counts unsigned values as integers too, and
    // reading 9223372036854775808 as signed would wrap to a negative number. Here it gives
    // nullopt.
    if (found->is_number_unsigned())
    {
        const auto value = found->get<std::uint64_t>();
        return value <= (std::uint64_t)std::numeric_limits<std::int64_t>::max()
                   ? std::optional ((std::int64_t)value)
                   : std::nullopt;
    }
    if (found->is_number_integer())
        return found->get<std::int64_t>();
    return std::nullopt;
}

bool isPartId (const juce::String& id)
{
    // containsOnly accepts any length, even empty text, so the length test is needed beside it.
    return id.length() == 64 && id.containsOnly ("0123456789abcdef");
}

// The parts folder: the store text resolved against the catalogue's address, on the same server.
juce::String storeFolder (const juce::URL& manifest, const juce::String& store)
{
    const auto base = net::parseAddress (net::forLog (manifest.toString (false).toStdString()));
    if (!base)
        return {};
    const auto resolve = [&base] (const juce::String& reference) -> std::optional<net::Address>
    {
        auto folder = net::resolveReference (*base, reference.toStdString());
        // Comparing the address after resolving covers a store given as a full address as well as
        // a relative one; a change of scheme, host or port rejects it.
        if (!folder || folder->scheme != base->scheme || folder->host != base->host ||
            folder->port != base->port)
            return std::nullopt;
        return folder;
    };
    auto folder = resolve (store);
    if (!folder)
        folder = resolve ("parts/");
    if (!folder)
        return {};
    auto text = juce::String (net::forLog (folder->text));
    // Download::partUrl joins the part id straight onto this text, so "parts" has to become
    // "parts/".
    if (!text.endsWithChar ('/'))
        text << "/";
    return text;
}

std::optional<CatalogEntry> readEntry (const Json& kit, const juce::String& store)
{
    if (!kit.is_object())
        return std::nullopt;
    CatalogEntry entry;
    entry.name = textOf (kit, "name");
    entry.file = textOf (kit, "file");
    entry.edition = textOf (kit, "edition", "free");
    entry.label = textOf (kit, "label");
    // A missing or non-integer version counts as 0 and keeps the kit; only an integer that doesn't
    // fit an int drops it.
    const auto version = integerOf (kit, "version").value_or (0);
    if (version < std::numeric_limits<int>::min() || version > std::numeric_limits<int>::max())
        return std::nullopt;
    entry.version = (int)version;
    entry.store = store;
    if (!isKitName (entry.name) || !isPlainKitFileName (entry.file))
        return std::nullopt;
    const auto parts = kit.find ("parts");
    if (parts == kit.end() || !parts->is_array() || parts->empty())
        return std::nullopt;
    // One bad part drops the whole kit, since a kit file can't be completed without all its parts.
    for (const auto& part : *parts)
    {
        if (!part.is_object())
            return std::nullopt;
        // Lower-cased before the check, which takes lower-case digits only; Download::fetchPart
        // later compares the id with the computed digest case by case.
        const auto id = textOf (part, "id").toLowerCase();
        const auto bytes = integerOf (part, "bytes");
        if (!isPartId (id) || !bytes || *bytes <= 0 || *bytes > maxCatalogPartBytes)
            return std::nullopt;
        if (__builtin_add_overflow (entry.totalBytes, *bytes, &entry.totalBytes))
            return std::nullopt;
        entry.parts.push_back ({id, *bytes});
    }
    return entry;
}
} // namespace

bool isKitName (const juce::String& name)
{
    return name.length() >= 1 && name.length() <= 64 &&
           name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
}

// The lower limit counts characters (one before ".hkit"), the upper one UTF-8 bytes: 100
// three-byte characters plus ".hkit" make 305 bytes and are refused.
bool isPlainKitFileName (const juce::String& file)
{
    // The kit's side files are named after it (".part", ".part.request", ".part.paused") and the
    // queue file is ".download-queue": a kit file is a visible ".hkit" name of its own.
    if (file.length() < 6 || file.getNumBytesAsUTF8() > 255 || file.startsWithChar ('.') ||
        !file.endsWithIgnoreCase (".hkit") || file.containsAnyOf ("/\\:"))
        return false;
    for (auto c : file)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

std::vector<CatalogEntry> parseCatalog (const std::string& text, const juce::URL& manifest)
{
    std::vector<CatalogEntry> entries;
    const auto document = parseDocument (text);
    if (!document)
        return entries;
    const auto store = storeFolder (manifest, textOf (*document, "store", "parts/"));
    if (store.isEmpty())
        return entries;
    int read = 0;
    for (const auto& kit : (*document)["kits"])
    {
        // Counts kits looked at, not kits kept: if 10 of the first 64 are dropped, 54 entries
        // result and the 65th is still not read.
        if (read++ >= maxCatalogEntries)
            break;
        if (auto entry = readEntry (kit, store))
            entries.push_back (std::move (*entry));
    }
    return entries;
}

bool isKitListDocument (const std::string& text)
{
    return parseDocument (text).has_value();
}

std::optional<NewerOffer> newerOffer (const std::string& text, int contentVersion)
{
    const auto document = parseDocument (text);
    if (!document)
        return std::nullopt;
    const auto newer = document->find ("newer");
    if (newer == document->end() || !newer->is_object())
        return std::nullopt;
    const auto version = integerOf (*newer, "version");
    // Equal versions are no offer: with contentVersion 26, 26 gives nullopt and 27 an offer. The
    // upper bound keeps the cast to int exact.
    if (!version || *version <= contentVersion || *version > std::numeric_limits<int>::max())
        return std::nullopt;
    return NewerOffer{(int)*version, textOf (*newer, "label"), textOf (*newer, "url")};
}
} // namespace halvek::drums::content
