// Reads a kit description ("halvek-kit", plain or inside a packed kit container, possibly sealed)
// into the kit record; dispatches "halvek-custom-kit" files to the custom kit reader.
#pragma once

#include "kit/reader/KitResolver.h"
#include "kit/record/KitDescription.h"
#include "kit/record/JsonValues.h"

#include <string>
#include <vector>

namespace halvek::sampler
{
class SampleLocator;

// Far above any real kit: a description with more pieces or triggers is refused before its
// records are built (each piece costs tables of its own in the engine, and triggers are found by
// id, so their cost grows with their square).
inline constexpr std::size_t maxKitPieces = 1024;
inline constexpr std::size_t maxKitTriggers = 8192;

// The kit at `kitPath` of any format. `locator` may be null. Throws std::runtime_error whose
// text is the path, ": " and the problem.
KitDescription readKitDescription (const std::string& kitPath, const KitResolver& resolver,
                                   const SampleLocator* locator);

// readKitDescription of the text already read for `kitPath` (by readKitTextOrThrow): the text is
// parsed once, whatever its format.
KitDescription readKitDescriptionFromText (const std::string& kitPath, const std::string& text,
                                           const KitResolver& resolver, const SampleLocator* locator);

// The text at `kitPath` (plain file or container entry). Throws std::runtime_error
// "<kitPath>: <read error>".
std::string readKitTextOrThrow (const std::string& kitPath);

// The parsed text at `path` (plain file or container entry). Throws std::runtime_error
// "<path>: <read error>" or "<path>: parse error: <library message>".
Json parseKitJson (const std::string& path);

// A "halvek-kit" version 1 description. Throws std::runtime_error "<kitPath>: <problem>".
KitDescription readKit (const std::string& kitPath, const SampleLocator* locator);

// readKit from text already read for `kitPath` (which still places the edits file, the samples
// and the natural facts).
KitDescription readKitFromText (const std::string& kitPath, const std::string& text, const SampleLocator* locator);

// The returns of a "returns" value, visited as a list. Throws the JSON library's errors.
std::vector<KitReturn> readReturns (const Json& returns);

// Appends a "reverb" chain (mode 1 long, 0 short) for each "reverb_long" or "reverb_short"
// return that has no chain yet.
void addDefaultReverbChains (KitDescription& kit);

// Turns an exception of the JSON library or a std::runtime_error into "<path>: <text>".
[[noreturn]] void rethrowWithPath (const std::string& path);
} // namespace halvek::sampler
