// Reading the favourites and recent grooves files.
#include "grooves/library/UserGrooveFiles.h"

#include "core/files/FileFacts.h"
#include "core/platform/SafeFileWrite.h"
#include "core/platform/TextFile.h"

namespace halvek::drums
{
namespace
{
// Converts the favourites and recent lists between text and memory and moves them to and from
// disk. Both parsers go through forEachKeyedLine and both formatters through hexKey, so a written
// key reads back as the same number. The caller keeps seenTime between calls of
// readChangedListFile; writeListFile leaves it alone.
constexpr std::int64_t maxListFileSize = 4 * 1024 * 1024;

// Calls `take` (key, rest of the line) for every line with a key.
template <typename Take> void forEachKeyedLine (const juce::String& text, bool untabbedIsKey, Take&& take)
{
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        int tab = line.indexOfChar ('\t');
        if (tab < 0 && !untabbedIsKey)
            continue;
        // With the tab placed at the line's end the whole line is the key, and the substring taken
        // after it is empty.
        if (tab < 0)
            tab = line.length();
        const auto key = line.substring (0, tab).trim();
        if (key.isEmpty())
            continue;
        // getHexValue64 passes over characters that are not hexadecimal digits, so a key part of
        // "zz" arrives as key 0 and is not skipped.
        take ((std::uint64_t)key.getHexValue64(), line.substring (tab + 1).toStdString());
    }
}

// Lowercase hexadecimal without leading zeros ("0" for 0).
juce::String hexKey (std::uint64_t key)
{
    // Room for the 16 digits of a 64-bit key and the closing zero. Digits are filled from the
    // back: 0x2f puts "f" at 15 and "2" at 14, and the text starts at 14.
    char digits[17];
    int at = 16;
    digits[at] = 0;
    do
    {
        digits[--at] = "0123456789abcdef"[key & 15];
        key >>= 4;
    } while (key != 0);
    return juce::String (digits + at);
}
} // namespace

std::map<std::uint64_t, std::string> parseFavouriteGrooves (const juce::String& text)
{
    std::map<std::uint64_t, std::string> favourites;
    forEachKeyedLine (text, true,
                      [&] (std::uint64_t key, std::string name) { favourites[key] = std::move (name); });
    return favourites;
}

std::vector<RecentGroove> parseRecentGrooves (const juce::String& text)
{
    std::vector<RecentGroove> recent;
    forEachKeyedLine (text, true,
                      [&] (std::uint64_t key, std::string id) {
                          // File order and repeated keys are kept, unlike in the favourites map.
                          recent.push_back ({key, std::move (id)});
                      });
    return recent;
}

juce::String formatFavouriteGrooves (const std::map<std::uint64_t, std::string>& favourites)
{
    juce::String text;
    for (const auto& [key, name] : favourites)
        text << hexKey (key) << "\t" << juce::String::fromUTF8 (name.c_str()) << "\r\n";
    // The parser skips this blank line, so an empty list reads back empty.
    return text.isEmpty() ? juce::String ("\r\n") : text;
}

juce::String formatRecentGrooves (const std::vector<RecentGroove>& recent)
{
    juce::String text;
    for (const auto& entry : recent)
        text << hexKey (entry.key) << "\t"
             << juce::String::fromUTF8 (entry.id.c_str()) << "\r\n";
    return text;
}

juce::Result writeListFile (const juce::File& file, const juce::String& text)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + made.getErrorMessage());
    return platform::replaceFileSafely (file, text);
}

std::optional<juce::String> readChangedListFile (const juce::File& file, std::int64_t& seenTime)
{
    if (file == juce::File())
        return std::nullopt;
    const auto time = FileFacts::of (file.getFullPathName().toStdString());
    if (time == seenTime)
        return std::nullopt;
    // Noted before the read, so a file that cannot be read gives the empty text once, then nullopt
    // until its time changes. The empty text means an empty list; nullopt means nothing new.
    seenTime = time;
    // Only a regular file is read: a device or a pipe in its place never ends.
    const auto read = platform::readWholeFile (file, maxListFileSize);
    const auto text = read.bytes.has_value() ? platform::utf8Text (*read.bytes) : std::nullopt;
    return text.value_or (juce::String());
}
} // namespace halvek::drums
