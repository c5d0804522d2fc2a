// What the terms of "visibleWhen" expressions read: the state texts, or, while the page was built
// for another kit, "?" for every piece term so that elements of the old kit's pieces hide.
#pragma once

#include <functional>
#include <string>

namespace halvek::drums::skin
{
using TermText = std::function<std::string (const std::string& id)>;

/** The term's state text. */
std::string visibleLookup (const TermText& stateText, const std::string& id);
/** "?" for ids that begin with "piece:", else the term's state text. */
std::string staleVisibleLookup (const TermText& stateText, const std::string& id);
} // namespace halvek::drums::skin
