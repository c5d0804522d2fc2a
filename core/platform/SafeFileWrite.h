// The one way this program replaces a file: the new bytes go to a temporary file beside the target,
// every write is checked, the file is synced and its size verified, and only then is it renamed
// over the target. A failure at any step leaves the target as it was and says what went wrong.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace halvek::platform
{
// Where a failed replacement stopped: no file could be made beside the target, the new content
// could not be written whole, or it could not take the target's place.
enum class WriteStep
{
    create,
    write,
    replace,
};

// Replaces the target's content with the bytes. The parent folder must exist. A symbolic link at
// the target is replaced, never written through. `mode` is the new file's permission bits before
// the process's umask. On failure the message is the target's path, ": " and the problem, and
// `failedStep` (when given) tells the step.
juce::Result replaceFileSafely (const juce::File& target, const void* data, std::size_t size, int mode = 0666,
                                WriteStep* failedStep = nullptr);

// The text as UTF-8 bytes, without a byte-order mark.
juce::Result replaceFileSafely (const juce::File& target, const juce::String& text, int mode = 0666,
                                WriteStep* failedStep = nullptr);

// The same with every line ending (LF, CR LF or a lone CR) written as CR LF, converted in one pass
// (JUCE's String::replace copies the whole text at each match, which takes seconds on a long log).
juce::Result replaceFileSafelyWithCrLf (const juce::File& target, const juce::String& text, int mode = 0666,
                                        WriteStep* failedStep = nullptr);

// The temporary files a replacement leaves beside its target when its process ends mid-write
// (".<target name>.<process id>-<number>.tmp"). The target's name of such a file name; empty for
// any other name.
juce::String temporaryFileTarget (const juce::String& name);
// Stale: the process that wrote it no longer runs, or the file is more than an hour old.
bool isStaleTemporaryFile (const juce::File& file);
// Deletes the stale temporary files of replacements directly in `folder` (and in its subfolders
// when `recursive`): regular files only, links neither followed nor deleted. Answers how many went.
int removeStaleTemporaryFiles (const juce::File& folder, bool recursive);
} // namespace halvek::platform
