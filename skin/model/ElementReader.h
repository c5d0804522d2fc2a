// Reading element arrays and single elements of a skin description, with the checks that decide
// whether an element is accepted.
#pragma once

#include "skin/model/Skin.h"

#include <juce_core/juce_core.h>

#include <set>
#include <string>
#include <vector>

namespace halvek::drums::skin
{
// The 13 element types, the text sources and the lists a repeat may repeat over.
extern const std::set<std::string> elementTypes;
extern const std::set<std::string> textSources;
extern const std::set<std::string> repeatSources;

// The accepted elements of an array of element objects (anything else is an empty list); the
// element at index i reports problems at where + "[i]". Nested is set inside repeat templates.
std::vector<Element> readElements (LoadResult& result, const juce::var& value, const std::string& where,
                                   bool nested);

// Fills the element (which starts with its defaults) from the item; true when it passes every
// check. A failed check adds one message and answers false. Image names are checked against the
// result's image table, so images must be read first.
bool readElement (LoadResult& result, const juce::var& item, const std::string& where, bool nested,
                  Element& element);
} // namespace halvek::drums::skin
