// Reads whole files that came from outside (configuration, notices, maps, tables, MIDI files,
// audio files named on a command line): only a regular file, opened without blocking, only up to
// a size cap, and, for text, only valid UTF-8, since JUCE's strings trust their bytes.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <string>

namespace halvek::platform
{
// What a whole-file read gave: the bytes, or the problem ("no such file", "not a regular file",
// "larger than N bytes", "cannot be read: ...").
struct WholeFile
{
    enum class Problem
    {
        none,
        missing,
        notRegular,
        tooLarge,
        unreadable
    };

    std::optional<std::string> bytes;
    std::string path;
    Problem kind = Problem::none;
    std::string problem;

    // "path: problem", the text a caller reports.
    std::string error() const { return path + ": " + problem; }
};

// The whole of the file at `path` (taken as bytes, so a name that is not UTF-8 opens too), when it
// is a regular file of at most maxBytes. A FIFO or a device is refused without waiting or reading,
// and no more than maxBytes + 1 bytes are ever read, whatever the file's size says.
WholeFile readWholeFile (const std::string& path, std::uint64_t maxBytes);
WholeFile readWholeFile (const juce::File& file, juce::int64 maxBytes);

// The file's text, or nothing when it is missing, not a regular file, larger than maxBytes,
// unreadable or not UTF-8.
std::optional<juce::String> readTextFile (const juce::File& file, juce::int64 maxBytes);

// The bytes as JUCE text, or nothing when they are not UTF-8; a leading byte-order mark is dropped.
std::optional<juce::String> utf8Text (const std::string& bytes);

// The characters of the text as JUCE's parsers read them, one byte each: ASCII as it is, any
// other character as 0x80. JUCE decodes overlong UTF-8 forms ("\xc0\xbc" is '<'), so a scan for
// syntax characters in front of its parsers must look at these, not at the stored bytes.
std::string asciiProjection (const juce::String& text);
} // namespace halvek::platform
