// Reading the source-map table and looking ids up through their folders.
#include "grooves/library/SourceMaps.h"

#include "core/files/FileFacts.h"
#include "core/platform/TextFile.h"
#include "grooves/library/GrooveIds.h"

namespace halvek::drums
{
namespace
{
constexpr std::int64_t maxSourceMapFileSize = 4 * 1024 * 1024;
}

void SourceMaps::setFile (const juce::File& next)
{
    file = next;
    table.clear();
    seenTime = -1;
}

bool SourceMaps::reload()
{
    if (file == juce::File())
        return false;
    const auto time = FileFacts::of (file.getFullPathName().toStdString());
    if (time == seenTime)
        return false;
    seenTime = time;
    ++changeCount;
    table.clear();
    const auto read = platform::readWholeFile (file, maxSourceMapFileSize);
    const auto text = read.bytes.has_value() ? platform::utf8Text (*read.bytes) : std::nullopt;
    if (!text.has_value())
        return true;
    for (const auto& line : juce::StringArray::fromLines (*text))
    {
        const int tab = line.indexOfChar ('\t');
        if (tab <= 0)
            continue;
        table[line.substring (0, tab).toStdString()] = line.substring (tab + 1).toStdString();
    }
    return true;
}

std::string SourceMaps::sourceMapOf (const std::string& id)
{
    if (!isLibraryGrooveId (id))
        return {};
    reload();
    for (std::string key = id;;)
    {
        if (const auto found = table.find (key); found != table.end())
            return found->second;
        const auto slash = key.find_last_of ('/');
        if (slash == std::string::npos)
            return {};
        key.resize (slash);
    }
}

int SourceMaps::replaceReference (const std::string& from, const std::string& to)
{
    int replaced = 0;
    for (auto& [id, reference] : table)
        if (reference == from)
        {
            reference = to;
            ++replaced;
        }
    return replaced;
}

bool SourceMaps::save()
{
    if (file == juce::File() || !file.getParentDirectory().createDirectory())
        return false;
    juce::String text;
    for (const auto& [id, reference] : table)
        text << juce::String (id) << "\t" << juce::String (reference) << "\n";
    if (!file.replaceWithText (text, false, false, "\n"))
        return false;
    // Our own write is no change to read back.
    seenTime = FileFacts::of (file.getFullPathName().toStdString());
    return true;
}
} // namespace halvek::drums
