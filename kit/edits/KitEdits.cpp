// Reading and merging kit edits files.
#include "kit/edits/KitEdits.h"

#include "kit/files/RegularFile.h"
#include "kit/text/JsonNesting.h"

#include <algorithm>

namespace halvek::sampler
{
namespace
{
    // Edits files are small; anything beyond the cap of kit texts is not read at all.
    constexpr std::uint64_t maxEditsBytes = 64ull * 1024 * 1024;

    // Loads a JSON edits document and merges its changes into a kit description. readKitEdits
    // checks size, nesting and format before handing out the edits; applyKitEdits then walks both
    // trees together, and it and mergeArrays call each other for nested values. The merge changes
    // the description in place and leaves the edits untouched.
    std::optional<std::string> readPlainFile (const std::string& path)
    {
        auto file = openRegularFile (path);
        if (file == nullptr)
            return std::nullopt;
        const auto size = openFileSize (file.get());
        if (! size || *size > maxEditsBytes)
            return std::nullopt;
        std::string text ((std::size_t) *size, '\0');
        if (! text.empty() && std::fread (text.data(), 1, text.size(), file.get()) != text.size())
            return std::nullopt;
        return text;
    }

    bool allObjects (const nlohmann::json& array)
    {
        return std::all_of (array.begin(), array.end(), [] (const auto& e) { return e.is_object(); });
    }

    bool allHaveStringId (const nlohmann::json& array)
    {
        return std::all_of (array.begin(), array.end(), [] (const auto& e) {
            const auto id = e.find ("id");
            return id != e.end() && id->is_string();
        });
    }

    void mergeArrays (nlohmann::json& target, const nlohmann::json& edits)
    {
        const bool idKeyed = ! target.empty() && allHaveStringId (target);
        if (idKeyed && edits.empty())
            return;
        // Falls through to matching by position when an edit lacks a string id.
        if (idKeyed && allHaveStringId (edits))
        {
            for (const auto& edit : edits)
            {
                // With ids a and b in the target, edits for b and c change b and append c. The
                // search runs afresh for each edit because push_back can invalidate iterators; it
                // also finds elements appended by earlier edits.
                const auto match = std::find_if (target.begin(), target.end(), [&] (const auto& t) {
                    return t.at ("id") == edit.at ("id");
                });
                if (match != target.end())
                    applyKitEdits (*match, edit);
                else
                    target.push_back (edit);
            }
            return;
        }
        if (target.size() != edits.size())
            return;
        for (std::size_t i = 0; i < target.size(); ++i)
            applyKitEdits (target[i], edits[i]);
    }
} // namespace

nlohmann::json readKitEdits (const std::string& editsPath)
{
    // A text nested too deep counts as malformed: merging recurses once per level.
    const auto text = readPlainFile (editsPath);
    if (! text || ! jsonNestsWithin (*text, maxKitJsonNesting))
        return nullptr;
    try
    {
        // Malformed text throws here, as does a "format" that is not a string in the value call
        // below; the catch turns both into null.
        const auto document = nlohmann::json::parse (*text, nullptr, true, false);
        if (! document.is_object())
            return nullptr;
        if (document.value ("format", std::string()) != "halvek-kit-edits")
            return nullptr;
        const auto edits = document.find ("edits");
        if (edits == document.end())
            return nullptr;
        return *edits;
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
}

// A null passed as the edits themselves replaces the whole description, so callers must sort out
// the null that readKitEdits returns on failure before calling this.
void applyKitEdits (nlohmann::json& description, const nlohmann::json& edits)
{
    if (description.is_array())
    {
        if (edits.is_array() && allObjects (edits) && allObjects (description))
            mergeArrays (description, edits);
        else
            description = edits;
        return;
    }
    if (description.is_object() && edits.is_object())
    {
        // Merging {"a": null, "b": {"c": 5}} into {"a": 1, "b": {"c": 2, "d": 3}} leaves {"b":
        // {"c": 5, "d": 3}}. Erasing during the loop is allowed because it iterates over the
        // edits, and erasing an absent key does nothing.
        for (const auto& member : edits.items())
        {
            if (member.value().is_null())
                description.erase (member.key());
            else if (const auto existing = description.find (member.key()); existing != description.end())
                applyKitEdits (*existing, member.value());
            else
                description[member.key()] = member.value();
        }
        return;
    }
    description = edits;
}
} // namespace halvek::sampler
