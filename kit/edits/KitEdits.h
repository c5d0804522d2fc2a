// The optional edits file beside a kit description ("<kit path>.edits.json"): a partial kit
// description merged into the parsed description before any of its sections is read.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace halvek::sampler
{
// The "edits" value of a "halvek-kit-edits" file; JSON null when the file is missing, no regular
// file, larger than the text cap, nested deeper than maxKitJsonNesting, malformed, of another
// format, or without "edits". Never throws for bad input.
nlohmann::json readKitEdits (const std::string& editsPath);

// Merges `edits` into `description` in place: objects key by key (null deletes a key), arrays of
// objects with string ids by id (unmatched edits are appended), other arrays of objects element by
// element when the lengths agree, and anything else replaced by the edit.
void applyKitEdits (nlohmann::json& description, const nlohmann::json& edits);
} // namespace halvek::sampler
