// User preset and folder names on disk: the characters that file systems reject are stored as
// look-alike characters, one for one, and turned back when a name is shown.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
// Replaces / \ : * ? " < > | by their look-alikes; with colonAsSlash set ":" is stored as the
// division slash (the look-alike of "/"), else as the modifier letter colon. Malformed UTF-8
// becomes U+FFFD.
juce::String encodeFileName (const juce::String& text, bool colonAsSlash);
// The inverse: every look-alike back to its plain character; with colonAsSlash set, a plain ":"
// also becomes "/".
juce::String decodeFileName (const juce::String& text, bool colonAsSlash);
// The same for raw bytes that may not be valid UTF-8.
juce::String encodeFileName (const char* utf8, size_t size, bool colonAsSlash);
} // namespace halvek
