// How many keys a JSON text's objects hold, found by a byte scan before any parser sees the text.
// juce::JSON interns every key in JUCE's identifier pool and stores each object's members in a
// list searched on every insert, and nlohmann's ordered objects search theirs too: both cost time
// by the square of the keys, so texts with more keys than any real file are refused up front.
#pragma once

#include <cstddef>
#include <string_view>

namespace halvek::sampler
{
// Far above any description, mix, map or settings text.
inline constexpr std::size_t maxJsonKeysPerObject = 4096;
inline constexpr std::size_t maxJsonDistinctKeys = 16384;

// Whether no object has more than maxPerObject keys and the whole text no more than maxDistinct
// different keys (keys compared as written, escapes kept). Strings and the characters outside them
// are taken as jsonNestsWithin takes them: pass the characters as JUCE reads them for juce::JSON.
bool jsonKeysWithin (std::string_view text, std::size_t maxPerObject = maxJsonKeysPerObject,
                     std::size_t maxDistinct = maxJsonDistinctKeys);
} // namespace halvek::sampler
