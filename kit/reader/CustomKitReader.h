// Reads a "halvek-custom-kit" file: a kit composed of pieces of installed kits, with their
// triggers, mappings, rule sets, returns and chains taken over and adapted.
#pragma once

#include "kit/reader/KitResolver.h"
#include "kit/record/JsonValues.h"
#include "kit/record/KitDescription.h"

#include <string>

namespace halvek::sampler
{
class SampleLocator;

// Pieces that cannot be taken are listed in `skipped`; the read fails only on a malformed file
// ("<path>: <problem>") or when no piece at all can be taken ("no piece of the kit was found").
// Source kits are read with readKit, handing `locator` on.
KitDescription readCustomKit (const std::string& path, const KitResolver& resolver, const SampleLocator* locator);

// readCustomKit of the file's document, already parsed.
KitDescription readCustomKitDocument (const std::string& path, const Json& document, const KitResolver& resolver,
                                      const SampleLocator* locator);

// Index of the first piece with that id, or -1.
int findPieceIndex (const KitDescription& kit, const std::string& pieceId);
} // namespace halvek::sampler
