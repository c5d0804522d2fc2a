// Bounded reading and contained paths for skin files.
#include "skin/model/SkinFiles.h"

#include "core/platform/Folders.h"
#include "core/platform/TextFile.h"
#include "kit/container/FileOrEntry.h"
#include "kit/container/KitText.h"
#include "kit/text/JsonIntegers.h"
#include "kit/text/JsonKeys.h"
#include "kit/text/JsonNesting.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace halvek::drums::skin
{
namespace
{
std::optional<std::string> realPath (const juce::File& file)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (::realpath (file.getFullPathName().toRawUTF8(), nullptr),
                                                           &std::free);
    if (resolved == nullptr)
        return std::nullopt;
    return std::string (resolved.get());
}
} // namespace

SkinText readSkinText (const juce::File& file)
{
    std::string error;
    const auto bytes = sampler::readKitText (file.getFullPathName().toStdString(), &error);
    if (! bytes)
        return { std::nullopt, error.empty() ? std::string ("cannot open") : error };
    if (bytes->size() > maxSkinTextBytes)
        return { std::nullopt, "larger than " + std::to_string (maxSkinTextBytes) + " bytes" };
    auto text = platform::utf8Text (*bytes);
    if (! text)
        return { std::nullopt, "not UTF-8 text" };
    return { std::move (text), {} };
}

std::string parseSkinJson (const juce::String& text, juce::var& parsed)
{
    // juce::JSON steps through UTF-8 without bounds, parses recursively, gathers integer digits
    // into an unbounded sum and searches each object's keys on every insert: texts that would
    // take it past those limits are refused before it sees them.
    const auto* raw = text.toRawUTF8();
    const auto length = std::strlen (raw);
    if (length > maxSkinTextBytes || ! juce::CharPointer_UTF8::isValidString (raw, static_cast<int> (length)))
        return "not UTF-8 text";
    const auto projected = platform::asciiProjection (text);
    if (! sampler::jsonNestsWithin (projected, maxSkinJsonNesting))
        return "nested deeper than " + std::to_string (maxSkinJsonNesting) + " levels";
    if (! sampler::jsonIntegersFit (projected))
        return "a number with too many digits";
    if (! sampler::jsonKeysWithin (projected))
        return "too many keys";
    const auto outcome = juce::JSON::parse (text, parsed);
    if (outcome.failed())
        return outcome.getErrorMessage().toStdString();
    return {};
}

std::optional<juce::File> resolveInside (const juce::File& root, const juce::File& base, const std::string& relative)
{
    if (relative.empty() || relative.find ('\0') != std::string::npos)
        return std::nullopt;
    const auto file = platform::childFile (base, juce::String::fromUTF8 (relative.data(), static_cast<int> (relative.size())));
    if (! file.isAChildOf (root))
        return std::nullopt;
    // A link inside the folder may still lead out of it, also one to a container whose entry is
    // named: the nearest part of the path that exists on disk must resolve inside the folder.
    const auto realRoot = realPath (root);
    if (! realRoot)
        return file;
    for (auto part = file; part != root && part.isAChildOf (root); part = part.getParentDirectory())
        if (const auto realPart = realPath (part))
            return realPart->starts_with (*realRoot + "/") ? std::optional (file) : std::nullopt;
    return file;
}

bool skinFileExists (const juce::File& file)
{
    return fileOrEntryExists (file.getFullPathName().toStdString());
}
} // namespace halvek::drums::skin
