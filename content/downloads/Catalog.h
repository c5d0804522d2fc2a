// One kit of the content server's catalogue: its parts, where they are kept and what they sum to,
// and the record of one request to the server, kept for the support text.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace halvek::drums::content
{
struct CatalogPart
{
    juce::String id;       // the SHA-256 of the part file, 64 lower-case hexadecimal digits
    juce::int64 bytes = 0; // greater than 0
};

struct CatalogEntry
{
    juce::String name;    // the kit's catalogue name, the key every other operation uses
    juce::String file;    // a plain file name in the kits folder
    juce::String edition; // "free" when the catalogue gives none; only "full" entries are used
    juce::String label;   // the release's version text
    juce::int64 totalBytes = 0;
    int version = 0;
    std::vector<CatalogPart> parts; // in catalogue order
    // The address of the server folder that holds the part files, ending in "/". Kept as text:
    // JUCE 7 copies a juce::URL by copying an empty block through a null pointer.
    juce::String store;
};

struct NetAttempt
{
    juce::int64 time = 0; // milliseconds since 1970 when the attempt ended
    juce::String what;    // "kit list" for the catalogue
    juce::String url;     // without query parameters
    juce::String cfRay;
    int kind = 0; // error kind 0..13
    int httpStatus = 0;
    juce::String errorDomain; // empty when the network layer reported no error
    int errorCode = 0;
    juce::String errorText;
    int underlyingCode = 0;
    juce::int64 bytes = 0;
};
} // namespace halvek::drums::content
